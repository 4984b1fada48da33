// BoMotion: the motion file conversion, streamed: the moved-aside file is read row by
// row (BoMotionRows), each row is corrected (BoMotionPlan) and written in blocks
// (BoMotionRows). The row, the plan and the blocks are made once, before the first row,
// and never grow: memory stays flat whatever the file holds.
#include "BoMotion.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "BoMotionAdjust.h"
#include "BoMotionPlan.h"
#include "BoMotionRows.h"
#include "BoMotionText.h"
#include "BoProgress.h"

namespace {

// Gives back what a conversion made; each may be null.
void Release(float *channels, BoMotionPlan *plan, BoMotionRows *rows,
             BoMotionRowWriter *writer, BoMotionAdjust *adjust) {
  std::free(channels);
  BoMotionAdjustDelete(adjust);
  BoMotionPlanDelete(plan);
  BoMotionRowsDelete(rows);
  BoMotionRowWriterDelete(writer);
}

}  // namespace

BoMotionResult BoMotionConvert(const BoHierarchy *hierarchy, int totalChannels,
                               BbFileInfo *in, BbFileInfo *out,
                               const BoSettings *settings, BoMotionLoss *loss) {
  return BoMotionConvertUsing(hierarchy, totalChannels, BoKernelBest(), in, out, settings,
                              loss);
}

BoMotionResult BoMotionConvertUsing(const BoHierarchy *hierarchy, int totalChannels,
                                    BoKernelPath path, BbFileInfo *in, BbFileInfo *out,
                                    const BoSettings *settings, BoMotionLoss *loss) {
  if (totalChannels < 0) totalChannels = 0;
  if (totalChannels > BO_MOTION_MAX_CHANNELS) return BoMotionNoRow;

  // The row, channels[1..totalChannels], and what reads, corrects and writes it; to
  // count what the rows lose, one channel more is read, which nothing uses.
  const int readWidth = totalChannels + (loss != nullptr ? 1 : 0);
  float *channels = static_cast<float *>(
      std::calloc(static_cast<size_t>(readWidth) + 1, sizeof(float)));
  BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, totalChannels, path);
  BoMotionRows *rows = BoMotionRowsCreate(in->stream, readWidth);
  BoMotionRowWriter *writer = BoMotionRowWriterCreate(out->stream);
  // The settings' pass, when they change rows; none otherwise.
  BoMotionAdjust *adjust = BoMotionAdjustCreate(hierarchy, totalChannels, settings);
  if (channels == nullptr || plan == nullptr || rows == nullptr || writer == nullptr ||
      (adjust == nullptr && BoMotionAdjustWanted(settings))) {
    Release(channels, plan, rows, writer, adjust);
    return BoMotionNoRow;
  }
  // The continuity shifts angles from the readings the plan keeps for it.
  if (adjust != nullptr) BoMotionPlanKeepReadings(plan, BoMotionAdjustReadings(adjust));

  // Every row: read, corrected, written; on a terminal, how far the reading is, now and
  // then.
  BoMotionResult result = BoMotionDone;
  BoMotionRowResult read;
  BoProgress progress;
  BoProgressStart(&progress);
  struct stat input;
  const long long size = fstat(fileno(in->stream), &input) == 0 && S_ISREG(input.st_mode)
                             ? input.st_size
                             : 0;
  unsigned rowCount = 0;
  BoMotionRowInfo info;
  BoMotionRowInfo *counting = loss != nullptr ? &info : nullptr;
  while ((read = BoMotionRowsNext(rows, channels, counting)) == BoMotionRowRead) {
    if (counting != nullptr) BoMotionLossCount(loss, counting, totalChannels);
    BoMotionPlanCorrect(plan, channels);
    if (adjust != nullptr) BoMotionAdjustApply(adjust, channels);
    BoMotionRowWriterPut(writer, channels, totalChannels);
    if ((++rowCount & 1023) == 0 && BoProgressDue(&progress)) {
      // The share of the file read, or the rows where its size is not known (a pipe).
      char line[64];
      const long long at = ftello(in->stream);
      if (size > 0) {
        std::snprintf(line, sizeof line, "trelvin: %d%%", BoProgressPercent(at, size));
      } else {
        std::snprintf(line, sizeof line, "trelvin: %u rows", rowCount);
      }
      BoProgressDraw(&progress, line);
    }
  }
  BoProgressEnd(&progress);
  if (loss != nullptr) loss->counted = read == BoMotionRowEnd;
  in->line = BoMotionRowsCount(rows);
  if (read == BoMotionRowError) {
    BoFileWarnReadError(in);
    result = BoMotionReadError;
  }

  // The rows before a read error are written too; a failed write shows only when the
  // reading succeeded.
  const bool written = BoMotionRowWriterFlush(writer);
  if (result == BoMotionDone &&
      (!written || std::fflush(out->stream) != 0 || std::ferror(out->stream))) {
    result = BoMotionWriteError;
  }
  Release(channels, plan, rows, writer, adjust);
  return result;
}

namespace {

// The next character of `motion`, or -1 at its end or on an error.
inline int Next(FILE *motion) {
  return getc_unlocked(motion);
}

// Whether `motion` goes on with exactly the bytes [text, text + length).
bool Matches(FILE *motion, const char *text, int length) {
  for (int i = 0; i < length; i++)
    if (Next(motion) != static_cast<unsigned char>(text[i])) return false;
  return true;
}

// Whether `motion` goes on with one value as "% 4.2f\t" writes some value: a blank or a
// minus sign, then digits, a point and two digits, or "inf" or "nan", then a tab.
bool MatchesFormat(FILE *motion) {
  int c = Next(motion);
  if (c != ' ' && c != '-') return false;
  c = Next(motion);
  if (c == 'i' || c == 'n') {
    const char *rest = c == 'i' ? "nf\t" : "an\t";
    return Matches(motion, rest, 3);
  }
  // A float's integer part has at most 39 digits (3.4e38).
  int digits = 0;
  while (c >= '0' && c <= '9' && digits <= 39) {
    digits++;
    c = Next(motion);
  }
  if (digits == 0 || digits > 39 || c != '.') return false;
  for (int i = 0; i < 2; i++) {
    c = Next(motion);
    if (c < '0' || c > '9') return false;
  }
  return Next(motion) == '\t';
}

}  // namespace

BoMotionCheck BoMotionIsConversion(const BoHierarchy *hierarchy, int totalChannels,
                                   FILE *recording, FILE *motion,
                                   const BoSettings *settings) {
  if (totalChannels < 0) totalChannels = 0;
  if (totalChannels > BO_MOTION_MAX_CHANNELS) return BoMotionOther;

  // The columns the conversion rewrites as rotations; the rest pass through.
  bool *rotation = static_cast<bool *>(
      std::calloc(static_cast<size_t>(totalChannels) + 1, sizeof(bool)));
  float *channels = static_cast<float *>(
      std::calloc(static_cast<size_t>(totalChannels) + 1, sizeof(float)));
  BoMotionRows *rows = BoMotionRowsCreate(recording, totalChannels);
  BoMotionPlan *plan = nullptr;
  BoMotionAdjust *adjust = BoMotionAdjustCreate(hierarchy, totalChannels, settings);
  BoMotionCheck result = BoMotionOther;
  if (rotation != nullptr && channels != nullptr && rows != nullptr &&
      (adjust != nullptr || !BoMotionAdjustWanted(settings))) {
    int passed = totalChannels;
    for (int jnt = 0; jnt < BoHierarchyGetNumJoints(hierarchy); jnt++) {
      BoJointSlot slots[BO_JOINT_SLOTS];
      const int count = BoJointGetSlots(BoHierarchyGetJoint(hierarchy, jnt), slots);
      for (int i = 0; i < count; i++) {
        const int column = slots[i].column;
        if (column < 1 || column > totalChannels || !BoChannelIsRotation(slots[i].code) ||
            rotation[column])
          continue;
        rotation[column] = true;
        passed--;
      }
    }
    // Nothing passes through: the whole row must be this run's.
    if (passed == 0) plan = BoMotionPlanCreate(hierarchy, totalChannels, BoKernelBest());
    const bool whole = passed == 0;
    if (plan != nullptr && adjust != nullptr)
      BoMotionPlanKeepReadings(plan, BoMotionAdjustReadings(adjust));
    if (!whole || plan != nullptr) {
      flockfile(motion);
      bool same = true;
      BoMotionRowResult read = BoMotionRowError;
      char text[BO_MOTION_FORMAT_MAX];
      while (same &&
             (read = BoMotionRowsNext(rows, channels, nullptr)) == BoMotionRowRead) {
        if (whole) BoMotionPlanCorrect(plan, channels);
        // Where the row is not corrected, its rotation columns need only the format
        // (and the continuity, without the plan's readings then, shifts nothing).
        if (adjust != nullptr) BoMotionAdjustApply(adjust, channels);
        for (int chn = 1; chn <= totalChannels && same; chn++) {
          if (rotation[chn] && !whole) {
            same = MatchesFormat(motion);
          } else {
            same = Matches(motion, text, BoMotionFormatFloat(text, channels[chn]));
          }
        }
        same = same && Next(motion) == '\n';
      }
      // Both at their end together, with no error on either.
      if (same && read == BoMotionRowEnd && Next(motion) == EOF && !std::ferror(motion))
        result = BoMotionConverted;
      funlockfile(motion);
    }
  }
  std::free(rotation);
  std::free(channels);
  BoMotionRowsDelete(rows);
  BoMotionPlanDelete(plan);
  BoMotionAdjustDelete(adjust);
  return result;
}
