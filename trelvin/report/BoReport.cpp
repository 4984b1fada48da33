// BoReport: the report's facts, gathered in one pass over the inputs. The run's readers
// give the joints, their corrections and what they skipped; BoMotionConvert converts the
// recording into an anonymous temporary file (tmpfile: never in the inputs' directory),
// which is then both the take's converted side for the plots and what the motion file on
// disk is compared with, byte for byte. Every message goes to standard output.
#include "BoReport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BoMotion.h"
#include "BoReportJson.h"
#include "BoReportPage.h"
#include "GbTransform.h"

namespace {

// Rotation columns traced for the plots, at most; the memory of the trace is fixed by
// this and the bin count.
constexpr size_t kMaxTracedColumns = 1000;

bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Edits that turn a into b (insertions, deletions, substitutions), or limit + 1 when
// there are more than `limit`.
size_t EditDistance(const std::string &a, const std::string &b, size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit)
    return limit + 1;
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    size_t best = row[0];
    for (size_t j = 1; j <= b.size(); j++) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    if (best > limit) return limit + 1;
  }
  return row[b.size()];
}

// The joint name closest to `name`, when one is close: at most two edits away and fewer
// edits than the name has characters. Empty when none is.
std::string ClosestJoint(const BoHierarchy *hierarchy, const std::string &name) {
  if (name.size() > 256) return "";
  const size_t limit = std::min<size_t>(2, name.size() > 0 ? name.size() - 1 : 0);
  std::string closest;
  size_t best = limit + 1;
  for (int j = 0; j < BoHierarchyGetNumJoints(hierarchy); j++) {
    const char *candidate = BoHierarchyGetJoint(hierarchy, j)->name;
    const size_t distance = EditDistance(name, candidate, limit);
    if (distance < best) {
      best = distance;
      closest = candidate;
    }
  }
  return closest;
}

std::string RowList(const BoReportTakeRows &rows) {
  std::string text;
  for (size_t i = 0; i < rows.first.size(); i++) {
    text += (i == 0 ? "" : ", ") + std::to_string(rows.first[i]);
  }
  if (rows.count > static_cast<long long>(rows.first.size())) {
    text += " and " +
            std::to_string(rows.count - static_cast<long long>(rows.first.size())) +
            " more";
  }
  return text;
}

std::string Range(int first, int last) {
  return first == last ? std::to_string(first)
                       : std::to_string(first) + " to " + std::to_string(last);
}

void AddNotes(BoReport *self) {
  for (const BoRunNote &note : self->run.notes) {
    const std::string at = note.file + " line " + std::to_string(note.line) + ": ";
    std::string line;
    switch (note.kind) {
      case BoRunUnknownJoint: {
        line = at + "the capture entry names the joint '" + note.name +
               "', which the old body lacks";
        const std::string hint = ClosestJoint(self->run.hierarchy, note.name);
        if (!hint.empty()) line += " (did you mean '" + hint + "'?)";
        line += ": its channels are not converted.";
        break;
      }
      case BoRunNewOnlySite:
        line = at + "the site '" + note.name +
               "' names no joint of the old body: it is ignored.";
        break;
      case BoRunRepeatedOldSite:
      case BoRunRepeatedNewSite:
        line = at + "a repeated site '" + note.name + "': the first one stands.";
        break;
      case BoRunExtraChannel:
        line = at + "a channel line beyond the 12 slots of '" + note.name +
               "': it is ignored.";
        break;
      case BoRunLaterFilename:
        line = at + "a later filename line ('" + note.name +
               "'): only the first one counts.";
        break;
    }
    self->ignored.push_back({note.file, note.line, line});
    if (note.kind == BoRunNewOnlySite) self->noMotion.push_back(note.name);
  }
  if (self->run.notesDropped > 0) {
    self->ignored.push_back({"", 0,
                             "and " + std::to_string(self->run.notesDropped) +
                                 " more ignored lines of the bodies and the capture "
                                 "file, not listed."});
  }
}

// Columns of the row that no joint's slots reach, and joint slots outside the row.
void AddLayoutNotes(BoReport *self) {
  const int width = self->run.totalChannels;
  std::vector<unsigned char> owned(static_cast<size_t>(width > 0 ? width : 0) + 1, 0);
  for (int j = 0; j < BoHierarchyGetNumJoints(self->run.hierarchy); j++) {
    const BoJoint *joint = BoHierarchyGetJoint(self->run.hierarchy, j);
    if (joint->firstChannel == 0 && joint->lastChannel == 0) continue;  // no capture line
    long long outFirst = 0, outLast = 0;
    BoJointSlot slots[BO_JOINT_SLOTS];
    const int nslots = BoJointGetSlots(joint, slots);
    for (int i = 0; i < nslots; i++) {
      const int chn = slots[i].column;
      if (chn >= 1 && chn <= width) {
        owned[static_cast<size_t>(chn)] = 1;
      } else {
        if (outFirst == 0 && outLast == 0) outFirst = chn;
        outLast = chn;
      }
    }
    if (outFirst != 0 || outLast != 0) {
      self->ignored.push_back(
          {self->capture, 0,
           "the joint '" + std::string(joint->name) +
          "' has channels outside the row of " + std::to_string(width) +
          " columns (columns " +
          Range(static_cast<int>(outFirst), static_cast<int>(outLast)) +
          "): they are ignored."});
    }
  }
  std::string ranges;
  int listed = 0, more = 0;
  for (int chn = 1; chn <= width; chn++) {
    if (owned[static_cast<size_t>(chn)]) continue;
    int last = chn;
    while (last < width && !owned[static_cast<size_t>(last) + 1]) last++;
    if (listed < 8) {
      ranges += (listed == 0 ? "" : ", ") + Range(chn, last);
      listed++;
    } else {
      more++;
    }
    chn = last;
  }
  if (listed > 0) {
    if (more > 0) ranges += " and " + std::to_string(more) + " more ranges";
    self->ignored.push_back({self->run.fileName, 0,
                             self->run.fileName +
                                 ": columns that belong to no joint pass "
                                 "through unchanged: " +
                                 ranges + "."});
  }
}

void AddRowNotes(BoReport *self) {
  const BoReportTake &take = self->take;
  if (take.shortRows.count > 0) {
    self->ignored.push_back(
        {self->recording, 0,
         self->recording + ": " + std::to_string(take.shortRows.count) +
        (take.shortRows.count == 1 ? " row is" : " rows are") +
        " shorter than the row width of " + std::to_string(take.totalChannels) + " (row" +
        (take.shortRows.count == 1 ? " " : "s ") + RowList(take.shortRows) +
        "): the missing channels are read as 0."});
  }
  if (take.wordRows.count > 0) {
    self->ignored.push_back(
        {self->recording, 0,
         self->recording + ": " + std::to_string(take.wordRows.count) +
        (take.wordRows.count == 1 ? " row holds" : " rows hold") +
        " a word in place of a number (row" + (take.wordRows.count == 1 ? " " : "s ") +
        RowList(take.wordRows) + "): the rest of the row is read as 0."});
  }
}

bool IsIdentity(const BbMatrix &mx) {
  const BbMatrix identity = BbMxIdent();
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      if (!(mx.mx[r][c] == identity.mx[r][c])) return false;
  return true;
}

// The joints' table entries and the rotation columns to trace.
void SetUpJoints(BoReport *self, long long rows) {
  const BoHierarchy *hierarchy = self->run.hierarchy;
  const int width = self->run.totalChannels;
  const int njoints = BoHierarchyGetNumJoints(hierarchy);
  BoReportTakeSetUp(&self->take, rows, BO_REPORT_BINS, width, njoints);
  for (int j = 0; j < njoints; j++) {
    const BoJoint *joint = BoHierarchyGetJoint(hierarchy, j);
    BoReportJoint entry;
    entry.joint = joint;
    entry.inNewBody = joint->done != 0;
    const BbMatrix mx = BoJointGetMatrix(joint);
    BbXfChangeRotOrder(&entry.correction, "ZYX", mx.mx);
    if (joint->done) {
      int directionTurn, twistLimit;
      BoJointGetCorrectionSteps(joint, &directionTurn, &twistLimit);
      entry.directionTurn = directionTurn != 0;
      entry.twistLimit = twistLimit != 0;
    }
    // Rotation codes in slot order fall strictly for z, y, x.
    int lastCode = BoChannelZRot + 1;
    bool zyxOrder = true;
    BoJointSlot slots[BO_JOINT_SLOTS];
    const int nslots = BoJointGetSlots(joint, slots);
    for (int i = 0; i < nslots; i++) {
      const int chn = slots[i].column;
      const int code = slots[i].code;
      const bool inRow = chn >= 1 && chn <= width;
      if (inRow && !(joint->firstChannel == 0 && joint->lastChannel == 0))
        entry.inRow = true;
      if (!inRow || !BoChannelIsRotation(code)) continue;
      if (code >= lastCode) zyxOrder = false;
      lastCode = code;
      entry.rotations++;
      if (code == BoChannelYRot && self->take.joints[static_cast<size_t>(j)].yColumn == 0)
        self->take.joints[static_cast<size_t>(j)].yColumn = chn;
      if (self->take.columns.size() < kMaxTracedColumns) {
        BoReportTakeColumn column;
        column.column = chn;
        column.joint = j;
        column.axis = BoChannelAxis(code);
        self->take.columns.push_back(column);
        entry.traced++;
      } else {
        entry.changed = true;  // not traced: counted as changed
      }
    }
    entry.kind = entry.rotations == 0      ? BoReportNotConverted
                 : !IsIdentity(mx)         ? BoReportCorrected
                 : !zyxOrder               ? BoReportReExpressed
                                           : BoReportRoundedOnly;
    self->classes[entry.kind]++;
    self->joints.push_back(entry);
  }
}

std::string Quoted(const std::string &name) {
  return "'" + name + "'";
}

// What needs an animator's eye, in the order the page lists it: per joint its jumps,
// channel by channel, and its rows near gimbal lock; then the ignored lines and the
// joints of the new body that receive no motion.
void AddFindings(BoReport *self) {
  const BoReportTake &take = self->take;
  for (size_t j = 0; j < self->joints.size(); j++) {
    const std::string name = Quoted(self->joints[j].joint->name);
    bool found = false;
    for (size_t c = 0; c < take.columns.size(); c++) {
      const BoReportTakeColumn &column = take.columns[c];
      if (column.joint != static_cast<int>(j) || column.jumps.count == 0) continue;
      const long long n = column.jumps.count;
      self->findings.push_back(
          {BoReportJumps, static_cast<int>(j), static_cast<int>(c),
           "Joint " + name + ", column " + std::to_string(column.column) +
               " (rotation about " + std::string(1, column.axis) + "): " +
               (n == 1 ? "a jump of more than 180 degrees at row "
                       : std::to_string(n) + " jumps of more than 180 degrees, at rows ") +
               RowList(column.jumps) + "."});
      found = true;
    }
    const BoReportTakeJoint &trace = take.joints[j];
    if (trace.gimbalRows > 0) {
      self->findings.push_back(
          {BoReportGimbal, static_cast<int>(j), -1,
           "Joint " + name + ": " +
               (trace.gimbalRows == 1
                    ? "1 row near gimbal lock (y within 1 degree of 90), row " +
                          std::to_string(trace.gimbalFirst)
                    : std::to_string(trace.gimbalRows) +
                          " rows near gimbal lock (y within 1 degree of 90), rows " +
                          std::to_string(trace.gimbalFirst) + " to " +
                          std::to_string(trace.gimbalLast)) +
               "."});
      found = true;
    }
    BoReportJoint &entry = self->joints[j];
    entry.plotted = entry.traced > 0 && (found || entry.kind == BoReportCorrected ||
                                         entry.kind == BoReportReExpressed);
  }
  if (!self->ignored.empty()) {
    const size_t n = self->ignored.size();
    self->findings.push_back(
        {BoReportIgnoredLines, -1, -1,
         "Ignored without a word: " + std::to_string(n) + (n == 1 ? " item" : " items") +
             ", listed below."});
  }
  std::vector<std::string> names;
  for (const BoReportJoint &entry : self->joints) {
    if (entry.inNewBody && !entry.inRow) names.push_back(entry.joint->name);
  }
  names.insert(names.end(), self->noMotion.begin(), self->noMotion.end());
  self->noMotion = names;
  if (!names.empty()) {
    std::string list;
    for (size_t i = 0; i < names.size() && i < BO_REPORT_TAKE_LISTED_ROWS; i++)
      list += (i == 0 ? "" : ", ") + Quoted(names[i]);
    if (names.size() > BO_REPORT_TAKE_LISTED_ROWS)
      list += " and " + std::to_string(names.size() - BO_REPORT_TAKE_LISTED_ROWS) + " more";
    self->findings.push_back(
        {BoReportNoMotion, -1, -1,
         std::to_string(names.size()) +
             (names.size() == 1 ? " joint of the new body receives"
                                : " joints of the new body receive") +
             " no motion (no column of the row is theirs): " + list + "."});
  }
}

// Compares the motion file on disk with the conversion in `converted`, from its start.
// Returns false when the motion file cannot be read.
bool CompareWithDisk(BoReport *self, FILE *converted) {
  FILE *disk = std::fopen(self->run.fileName.c_str(), "rb");
  if (disk == nullptr) return false;
  std::rewind(converted);
  std::vector<char> a(1 << 16), b(1 << 16);
  long long row = 1;
  bool same = true, failed = false;
  for (;;) {
    const size_t got = std::fread(a.data(), 1, a.size(), converted);
    const size_t diskGot = std::fread(b.data(), 1, got > 0 ? got : 1, disk);
    const size_t common = std::min(got, diskGot);
    size_t i = 0;
    while (i < common && a[i] == b[i]) i++;
    row += std::count(a.begin(), a.begin() + static_cast<long>(i), '\n');
    if (i < common || got != diskGot) {
      same = false;
      break;
    }
    if (got == 0) break;
  }
  failed = std::ferror(disk) != 0 || std::ferror(converted) != 0;
  std::fclose(disk);
  if (failed) return false;
  self->state = same ? BoReportConverted : BoReportEdited;
  self->differingRow = same ? 0 : row;
  return true;
}

int Fail(const std::string &line) {
  std::printf("%s\n", line.c_str());
  return 1;
}

// Where the take stands, and which file is the recording.
void FindRecording(BoReport *self) {
  const std::string &motion = self->run.fileName, &aside = self->run.newMove;
  if (!Exists(aside)) {
    self->state = BoReportPreview;
    self->recording = motion;
  } else {
    self->state = Exists(motion) ? BoReportConverted : BoReportMovedAsideOnly;
    self->recording = aside;
  }
}

// The report's path may name no input, nor the moved-aside path, which decides what
// trelvin's next run converts.
bool NamesAnInput(const BoReport *self) {
  const std::string inputs[] = {self->oldBody, self->newBody, self->capture,
                                self->run.fileName, self->run.newMove};
  for (const std::string &input : inputs) {
    if (input == self->reportPath || SameFile(input, self->reportPath)) return true;
  }
  return false;
}

}  // namespace

std::string BoReportStateLine(const BoReport *self) {
  const std::string &motion = self->run.fileName, &aside = self->run.newMove;
  switch (self->state) {
    case BoReportConverted:
      return motion + " is trelvin's conversion of " + aside +
             ". Running trelvin again would convert the converted take and replace the "
             "recording under " +
             aside + ".";
    case BoReportEdited:
      return motion + " is not trelvin's conversion of " + aside +
             ": they differ from row " + std::to_string(self->differingRow) +
             " on. Running trelvin again would convert it and replace the recording "
             "under " +
             aside + ".";
    case BoReportMovedAsideOnly:
      return "Only " + aside + " exists: trelvin's next run converts it again into " +
             motion + ".";
    case BoReportPreview:
      break;
  }
  return "";
}

namespace {

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int WritePage(BoReport *self) {
  FILE *out = std::fopen(self->reportPath.c_str(), "w");
  if (out == nullptr)
    return Fail("Could not write the report '" + self->reportPath + "'.");
  const bool written = EndsWith(self->reportPath, ".json")
                           ? BoReportJsonWrite(self, out)
                           : BoReportPageWrite(self, out);
  if (std::fclose(out) != 0 || !written) {
    std::remove(self->reportPath.c_str());
    return Fail("Could not write the report '" + self->reportPath + "'.");
  }
  return 0;
}

}  // namespace

int BoReportWrite(BoReport *self, const char *oldBody, const char *newBody,
                  const char *capture, const char *report) {
  self->oldBody = oldBody;
  self->newBody = newBody;
  self->capture = capture;
  self->run.keepNotes = true;
  const BoRunResult bodies = BoRunReadBodies(&self->run, oldBody, newBody);
  if (bodies == BoRunNoOldBody) return Fail(BoRunOpenFailureLine(bodies, oldBody));
  if (bodies == BoRunNoNewBody) return Fail(BoRunOpenFailureLine(bodies, newBody));
  if (bodies == BoRunReadError) return 1;
  const BoRunResult captured = BoRunReadCapture(&self->run, capture);
  if (captured == BoRunNoCapture) return Fail(BoRunOpenFailureLine(captured, capture));
  if (captured == BoRunReadError) return 1;
  if (!self->run.motionNamed) {
    return Fail("The capture file '" + self->capture + "' names no motion file.");
  }
  self->reportPath = report != nullptr ? report : self->run.fileName + ".html";
  if (NamesAnInput(self)) {
    return Fail("The report '" + self->reportPath + "' would overwrite an input.");
  }

  // Convert the recording, as trelvin would, into a temporary file.
  FindRecording(self);
  BbFileInfo *recording = BoFileCreateInfo(self->recording.c_str(), "r");
  if (recording == nullptr) {
    return Fail("Could not open the motion file '" + self->recording + "'.");
  }
  BbFileInfo converted = {};
  converted.stream = std::tmpfile();
  if (converted.stream == nullptr) {
    BoFileDeleteInfo(recording);
    return Fail("Could not create a temporary file for the conversion.");
  }
  const BoMotionResult result = BoMotionConvert(
      self->run.hierarchy, self->run.totalChannels, recording, &converted);
  int status = 0;
  if (result == BoMotionReadError) {
    status = 1;
  } else if (result == BoMotionNoRow) {
    status = Fail("Could not allocate a row of " +
                  std::to_string(self->run.totalChannels) + " channels.");
  } else if (result == BoMotionWriteError) {
    status = Fail("Could not write the conversion of '" + self->recording +
                  "' to a temporary file.");
  }

  // Read the take and its conversion side by side, then compare with the disk.
  if (status == 0) {
    SetUpJoints(self, recording->line);
    std::rewind(recording->stream);
    std::rewind(converted.stream);
    if (!BoReportTakeRead(&self->take, recording->stream, converted.stream)) {
      status = Fail("Could not read the motion file '" + self->recording + "'.");
    }
  }
  if (status == 0 && self->state == BoReportConverted &&
      !CompareWithDisk(self, converted.stream)) {
    status = Fail("Could not read the motion file '" + self->run.fileName + "'.");
  }
  std::fclose(converted.stream);
  BoFileDeleteInfo(recording);
  if (status != 0) return status;

  for (const BoReportTakeColumn &column : self->take.columns) {
    BoReportJoint &entry = self->joints[static_cast<size_t>(column.joint)];
    if (column.changed) entry.changed = true;
    entry.largestChange = std::max(entry.largestChange, column.largestChange);
  }
  AddNotes(self);
  AddLayoutNotes(self);
  AddRowNotes(self);
  AddFindings(self);

  status = WritePage(self);
  if (status != 0) return status;
  std::printf("Wrote the report '%s'.\n", self->reportPath.c_str());
  std::printf("Joints: %d corrected, %d re-expressed, %d rounded only, %d not converted.\n",
              self->classes[BoReportCorrected], self->classes[BoReportReExpressed],
              self->classes[BoReportRoundedOnly], self->classes[BoReportNotConverted]);
  if (self->state != BoReportPreview)
    std::printf("%s\n", BoReportStateLine(self).c_str());
  if (self->findings.empty()) std::printf("%s\n", BO_REPORT_NOTHING_FOUND);
  for (const BoReportFinding &finding : self->findings)
    std::printf("%s\n", finding.text.c_str());
  for (const BoReportIgnored &line : self->ignored) std::printf("%s\n", line.text.c_str());
  return 0;
}

std::string BoReportFixed(double value, int decimals) {
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out[0] == '-' && out.find_first_of("123456789") == std::string::npos &&
      std::isfinite(value))
    out.erase(0, 1);
  return out;
}

const char *BoReportClassName(BoReportClass kind) {
  switch (kind) {
    case BoReportCorrected:
      return "corrected";
    case BoReportReExpressed:
      return "re-expressed";
    case BoReportRoundedOnly:
      return "rounded only";
    case BoReportNotConverted:
      break;
  }
  return "not converted";
}

void BoReportRelease(BoReport *self) {
  BoRunRelease(&self->run);
  self->joints.clear();
  self->ignored.clear();
  self->findings.clear();
  self->noMotion.clear();
  self->take = BoReportTake();
}
