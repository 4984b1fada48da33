// The plain conversion: the same run written the straightforward way, as the yardstick
// for the streamed one. getline per row, sscanf "%f%n" per value, fprintf "% 4.2f\t" per
// value, and the library's rotation and extraction calls per joint and channel. Linked in
// place of the streamed conversion into the reference program trelvin_plain.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BoMotion.h"
#include "GbTransform.h"

namespace {

// channels[1..totalChannels] of one row, corrected joint by joint with the library's
// calls.
void CorrectRow(const BoHierarchy *hierarchy, int totalChannels, float *channels) {
  // Each joint starts from its own matrix and gets its rotation slots applied in slot order, at
  // most 12 slots and never past lastChannel. The angles are written straight back into channels,
  // so when two joints name the same column, the later joint reads the value the earlier one has
  // already rewritten.
  for (int jnt = 0; jnt < BoHierarchyGetNumJoints(hierarchy); jnt++) {
    const BoJoint *joint = BoHierarchyGetJoint(hierarchy, jnt);
    BbMatrix mx = BoJointGetMatrix(joint);
    long long first = joint->firstChannel;
    for (int i = 0; i < 12 && first + i <= joint->lastChannel; i++) {
      long long c = first + i;
      int code = joint->Channels[i];
      // Columns outside 1..totalChannels and slots that are not rotations are skipped. The axis
      // letter counts from 'x', so XRot gives 'x' and each later code gives the next letter.
      if (c < 1 || c > totalChannels || code < BoChannelXRot || code > BoChannelZRot)
        continue;
      GbXformRotateDeg(&mx, channels[c], static_cast<char>('x' + code - BoChannelXRot));
    }
    BbVector rotate;
    // The accumulated matrix is read back as Z-Y-X angles. rotate.vec holds them with the Z angle
    // first, hence the index ZRot - code, so ZRot reads vec[0].
    BbXfChangeRotOrder(&rotate, "ZYX", mx.mx);
    for (int i = 0; i < 12 && first + i <= joint->lastChannel; i++) {
      long long c = first + i;
      int code = joint->Channels[i];
      if (c < 1 || c > totalChannels || code < BoChannelXRot || code > BoChannelZRot)
        continue;
      channels[c] = rotate.vec[BoChannelZRot - code];
    }
  }
}

// Reads channels 1 to totalChannels of `line` with sscanf "%f%n"; those it lacks are 0.
void ReadRow(const char *line, int totalChannels, float *channels) {
  // chn counts the 1-based columns, and index is the offset in line past the values read so far,
  // advanced by the %n count.
  int index = 0, chn = 1;
  for (; chn <= totalChannels; chn++) {
    int characters = 0;
    // The first value sscanf cannot read ends the row: a short or malformed row keeps what it has
    // read, the rest is filled with 0 below, and no value after the bad one is read.
    if (std::sscanf(line + index, "%f%n", &channels[chn], &characters) != 1) break;
    index += characters;
  }
  for (; chn <= totalChannels; chn++) channels[chn] = 0.0f;
}

// The columns some joint's slot turns into a rotation.
bool IsRotationColumn(const BoHierarchy *hierarchy, int totalChannels, int column) {
  // All joints are searched, so a column counts as a rotation column as soon as any joint's slot
  // names it with a rotation code, whatever the other joints' slots say.
  for (int jnt = 0; jnt < BoHierarchyGetNumJoints(hierarchy); jnt++) {
    const BoJoint *joint = BoHierarchyGetJoint(hierarchy, jnt);
    long long first = joint->firstChannel;
    for (int i = 0; i < 12 && first + i <= joint->lastChannel; i++) {
      int code = joint->Channels[i];
      if (first + i == column && column >= 1 && column <= totalChannels &&
          code >= BoChannelXRot && code <= BoChannelZRot)
        return true;
    }
  }
  return false;
}

// The settings' work on a corrected row, the straightforward way: every row, each joint
// whose rotation columns are its own is built again from the recorded row with the
// library's calls and read with GbXfNearestZYX against its previous row; the root's
// position columns (no joint's rotation) are scaled with GbXfScaleAboutRest.
struct PlainAdjust {
  // previous holds each joint's last chosen Z-Y-X angles and started says whether it has any yet.
  // Both are indexed by joint and must live across the rows of one run.
  std::vector<BbVector> previous;  // per joint
  std::vector<bool> started;
};

// True only when the joint has at least one rotation slot on a column in range and no other joint
// has a rotation slot on any of those columns; a joint without rotation slots gives false.
bool OwnsRotations(const BoHierarchy *hierarchy, int totalChannels, int jnt) {
  const BoJoint *joint = BoHierarchyGetJoint(hierarchy, jnt);
  bool any = false;
  for (int i = 0; i < 12 && joint->firstChannel + i <= joint->lastChannel; i++) {
    const long long c = (long long)joint->firstChannel + i;
    if (c < 1 || c > totalChannels || !BoChannelIsRotation(joint->Channels[i])) continue;
    any = true;
    for (int other = 0; other < BoHierarchyGetNumJoints(hierarchy); other++) {
      const BoJoint *o = BoHierarchyGetJoint(hierarchy, other);
      for (int k = 0; other != jnt && k < 12 && o->firstChannel + k <= o->lastChannel;
           k++) {
        if ((long long)o->firstChannel + k == c && BoChannelIsRotation(o->Channels[k]))
          return false;
      }
    }
  }
  return any;
}

void AdjustRow(const BoHierarchy *hierarchy, int totalChannels,
               const BoSettings *settings, const float *recorded, float *channels,
               PlainAdjust *state) {
  const int njoints = BoHierarchyGetNumJoints(hierarchy);
  // resize keeps the entries already present, so the angles carry over from row to row, and joints
  // added here start as not started.
  state->previous.resize(static_cast<size_t>(njoints));
  state->started.resize(static_cast<size_t>(njoints));
  for (int jnt = 0; jnt < njoints; jnt++) {
    const BoJoint *joint = BoHierarchyGetJoint(hierarchy, jnt);
    for (int i = 0; i < 12 && joint->firstChannel + i <= joint->lastChannel; i++) {
      const long long c = (long long)joint->firstChannel + i;
      const int code = joint->Channels[i];
      // Only the settings' root joint has its position slots scaled, only with scaleRoot set and
      // only where no joint reads the column as a rotation; the scaled value replaces the
      // corrected one in place.
      if (jnt == settings->rootJoint && settings->scaleRoot && c >= 1 &&
          c <= totalChannels && code >= BoChannelXPos && code <= BoChannelZPos &&
          !IsRotationColumn(hierarchy, totalChannels, (int)c))
        channels[c] = GbXfScaleAboutRest(channels[c], joint->oldPos.vec[code],
                                         joint->newPos.vec[code], settings->ratio);
    }
    // Rotations are rebuilt only in continuous mode and only for joints that own their rotation
    // columns, from the recorded values and not from the corrected ones in channels.
    if (!settings->continuous || !OwnsRotations(hierarchy, totalChannels, jnt)) continue;
    BbMatrix mx = BoJointGetMatrix(joint);
    int axes = 0;
    for (int i = 0; i < 12 && joint->firstChannel + i <= joint->lastChannel; i++) {
      const long long c = (long long)joint->firstChannel + i;
      const int code = joint->Channels[i];
      if (c < 1 || c > totalChannels || !BoChannelIsRotation(code)) continue;
      GbXformRotateDeg(&mx, recorded[c], BoChannelAxis(code));
      // One bit per rotation axis present, with the same ZRot - code mapping: ZRot sets bit 0.
      axes |= 1 << (BoChannelZRot - code);
    }
    BbVector chosen;
    const size_t j = static_cast<size_t>(jnt);
    // A joint's first row passes no previous angles. After that, its last chosen angles are
    // passed, and the newly chosen ones replace them.
    GbXfNearestZYX(&chosen, mx.mx, state->started[j] ? &state->previous[j] : nullptr,
                   axes);
    state->previous[j] = chosen;
    state->started[j] = true;
    for (int i = 0; i < 12 && joint->firstChannel + i <= joint->lastChannel; i++) {
      const long long c = (long long)joint->firstChannel + i;
      const int code = joint->Channels[i];
      if (c >= 1 && c <= totalChannels && BoChannelIsRotation(code))
        channels[c] = chosen.vec[BoChannelZRot - code];
    }
  }
}

// Whether `field` is one value as "% 4.2f\t" writes some value, tab included.
bool InRowFormat(const std::string &field) {
  char sign = 0, tab = 0;
  int end = 0;
  // The four spellings "% 4.2f" gives for infinities and NaN are accepted as they stand.
  if (field == " inf\t" || field == "-inf\t" || field == " nan\t" || field == "-nan\t")
    return true;
  // sscanf returns 2 only when both the sign character and the tab are assigned, which needs at
  // least one digit, a point, exactly two digits and a tab. The %n end must reach the field's end,
  // so nothing may follow the tab: " 12.34\t" passes, "12.34\t" fails because '1' is neither a
  // blank nor a minus.
  if (std::sscanf(field.c_str(), "%c%*[0-9].%*1[0-9]%*1[0-9]%c%n", &sign, &tab, &end) !=
      2)
    return false;
  return (sign == ' ' || sign == '-') && tab == '\t' && end == (int)field.size() &&
         field[1] != '.';
}

}  // namespace

// The plain conversion counts no loss: the run finds it by reading the recording again.
BoMotionResult BoMotionConvert(const BoHierarchy *hierarchy, int totalChannels,
                               BbFileInfo *in, BbFileInfo *out,
                               const BoSettings *settings, BoMotionLoss *) {
  // A negative count is taken as no channels. A count over BO_MOTION_MAX_CHANNELS returns before
  // any row is read.
  if (totalChannels < 0) totalChannels = 0;
  if (totalChannels > BO_MOTION_MAX_CHANNELS) return BoMotionNoRow;
  // One slot more than the count, since columns are numbered from 1 and slot 0 stays unused.
  float *channels = static_cast<float *>(
      std::calloc(static_cast<size_t>(totalChannels) + 1, sizeof(float)));
  if (channels == nullptr) return BoMotionNoRow;

  char *line = nullptr;
  size_t capacity = 0;
  BoMotionResult result = BoMotionDone;
  int rows = 0;
  // Keeps each row as read, before correction, because AdjustRow rebuilds rotations from these
  // values.
  std::vector<float> recorded(static_cast<size_t>(totalChannels) + 1);
  PlainAdjust adjust;
  const bool adjusting = settings != nullptr && BoSettingsAny(settings);
  // The buffer getline grows is reused for every row and freed once at the end.
  while (getline(&line, &capacity, in->stream) != -1) {
    ReadRow(line, totalChannels, channels);
    for (int chn = 0; chn <= totalChannels; chn++) recorded[chn] = channels[chn];

    CorrectRow(hierarchy, totalChannels, channels);
    if (adjusting)
      AdjustRow(hierarchy, totalChannels, settings, recorded.data(), channels, &adjust);

    for (int chn = 1; chn <= totalChannels; chn++) {
      // Every value, the last included, is followed by a tab before the newline; a run with no
      // channels writes just "\n" per row.
      std::fprintf(out->stream, "% 4.2f\t", (double)channels[chn]);
    }
    std::fprintf(out->stream, "\n");
    rows++;
  }
  // Set to the number of rows read, whatever the result.
  in->line = rows;
  // A read error wins over a write error. The output is flushed only when reading ended without
  // error.
  if (std::ferror(in->stream)) {
    BoFileWarnReadError(in);
    result = BoMotionReadError;
  } else if (std::fflush(out->stream) != 0 || std::ferror(out->stream)) {
    result = BoMotionWriteError;
  }
  std::free(line);
  std::free(channels);
  return result;
}

BoMotionCheck BoMotionIsConversion(const BoHierarchy *hierarchy, int totalChannels,
                                   FILE *recording, FILE *motion,
                                   const BoSettings *settings) {
  if (totalChannels < 0) totalChannels = 0;
  if (totalChannels > BO_MOTION_MAX_CHANNELS) return BoMotionOther;
  std::vector<float> channels(static_cast<size_t>(totalChannels) + 1);
  std::vector<bool> rotation(static_cast<size_t>(totalChannels) + 1);
  int passed = 0;
  for (int chn = 1; chn <= totalChannels; chn++) {
    rotation[chn] = IsRotationColumn(hierarchy, totalChannels, chn);
    // passed counts the columns no joint reads as a rotation.
    passed += !rotation[chn];
  }
  char *line = nullptr, *written = nullptr;
  size_t capacity = 0, writtenCapacity = 0;
  bool same = true;
  PlainAdjust adjust;
  while (same && getline(&line, &capacity, recording) != -1) {
    ReadRow(line, totalChannels, channels.data());
    const std::vector<float> recorded = channels;
    // Rows are corrected, and rotation fields compared exactly, only when every column is a
    // rotation column. Otherwise rotation fields are only checked for form, and the other fields
    // are compared with the uncorrected values after any adjustment.
    if (passed == 0) CorrectRow(hierarchy, totalChannels, channels.data());
    if (settings != nullptr && BoSettingsAny(settings))
      AdjustRow(hierarchy, totalChannels, settings, recorded.data(), channels.data(),
                &adjust);
    // A motion file with fewer rows than the recording is no conversion.
    if (getline(&written, &writtenCapacity, motion) == -1) {
      same = false;
      break;
    }
    std::string text = written;
    size_t at = 0;
    for (int chn = 1; chn <= totalChannels && same; chn++) {
      const size_t tab = text.find('\t', at);
      if (tab == std::string::npos) {
        same = false;
        break;
      }
      // The field runs from at through its tab, matching the written "% 4.2f\t".
      const std::string field = text.substr(at, tab + 1 - at);
      at = tab + 1;
      if (rotation[chn] && passed > 0) {
        same = InRowFormat(field);
      } else {
        char expected[64];
        std::snprintf(expected, sizeof expected, "% 4.2f\t", (double)channels[chn]);
        same = field == expected;
      }
    }
    // After the last expected field only the newline may remain, so an extra field or a missing
    // final newline counts as a difference.
    same = same && text.substr(at) == "\n";
  }
  // Both files must also be free of read errors, and the motion must have no rows left over; this
  // last getline runs only while every row has matched.
  same = same && !std::ferror(recording) &&
         getline(&written, &writtenCapacity, motion) == -1 && !std::ferror(motion);
  std::free(line);
  std::free(written);
  return same ? BoMotionConverted : BoMotionOther;
}
