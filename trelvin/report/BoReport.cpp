// BoReport: the report's facts, gathered in one pass over the inputs. The run's readers
// give the joints, their corrections and what they skipped; BoReportTakeConvert converts
// the recording row by row with the conversion's own plan as it traces it, and, where
// the motion file on disk may be trelvin's conversion, writes that conversion to an
// anonymous temporary file (tmpfile: never in the inputs' directory) to compare the two
// byte for byte. Every message goes to standard output.
#include "BoReport.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "BoMotion.h"
#include "BoMotionAdjust.h"
#include "BoMotionPlan.h"
#include "BoRecord.h"
#include "BoReportJson.h"
#include "BoReportPage.h"
#include "BoStop.h"
#include "GbTransform.h"

namespace {

// Rotation columns traced for the plots, at most; the memory of the trace is fixed by
// this and the bin count.
constexpr size_t kMaxTracedColumns = 1000;

// A path counts as present whenever stat succeeds on it, whatever kind of file it is; any stat
// failure, not only a missing file, reads as absent.
bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Edits that turn a into b (insertions, deletions, substitutions), or limit + 1 when
// there are more than `limit`.
size_t EditDistance(const std::string &a, const std::string &b, size_t limit) {
  // Each edit changes the length by at most one, so a length gap above the limit already proves
  // the answer. For example, a 10-character name against a 4-character one with limit 2 returns 3
  // at once.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit)
    return limit + 1;
  // A single-row Levenshtein table: after pass i, row[j] holds the edits between a's first i
  // characters and b's first j. It starts as j insertions.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    // diagonal keeps the previous pass's row[j-1] before that slot is overwritten, which is the
    // cell the substitution step needs.
    size_t diagonal = row[0];
    row[0] = i;
    size_t best = row[0];
    for (size_t j = 1; j <= b.size(); j++) {
      const size_t above = row[j];
      // This takes the cheapest of three moves: a deletion from the cell above, an insertion from
      // the left, or a substitution that costs 0 when the characters match.
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    // A row's minimum never falls in later rows, so once every cell of a row is above the limit,
    // the final distance must be too and the rest of the table is skipped.
    if (best > limit) return limit + 1;
  }
  // This value can still exceed limit + 1 when no row minimum crossed the limit. ClosestJoint only
  // compares it against limit + 1, so that is harmless there.
  return row[b.size()];
}

// The joint name closest to `name`, when one is close: at most two edits away and fewer
// edits than the name has characters. Empty when none is.
std::string ClosestJoint(const BoHierarchy *hierarchy, const std::string &name) {
  // Very long names get no hint, which keeps the table work bounded.
  if (name.size() > 256) return "";
  // The limit is the smaller of 2 and one less than the name's length. A 2-character name may be
  // one edit off, and a 1-character or empty name only an exact match.
  const size_t limit = std::min<size_t>(2, name.size() > 0 ? name.size() - 1 : 0);
  std::string closest;
  size_t best = limit + 1;
  for (int j = 0; j < BoHierarchyGetNumJoints(hierarchy); j++) {
    const char *candidate = BoHierarchyGetJoint(hierarchy, j)->name;
    const size_t distance = EditDistance(name, candidate, limit);
    // The test is strictly less, so on a tie the joint earlier in hierarchy order is kept.
    if (distance < best) {
      best = distance;
      closest = candidate;
    }
  }
  return closest;
}

// This spells out the listed rows in rows.first, then counts the rest of rows.count. For example,
// first {3, 7} with count 5 gives "3, 7 and 3 more".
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

// A single column reads "4", and a span reads "4 to 9".
std::string Range(int first, int last) {
  return first == last ? std::to_string(first)
                       : std::to_string(first) + " to " + std::to_string(last);
}

// Each note kept by the readers becomes one ignored entry, with its file, its line and a sentence
// chosen by its kind.
void AddNotes(BoReport *self) {
  for (const BoRunNote &note : self->inputs.notes) {
    const std::string at = note.file + " line " + std::to_string(note.line) + ": ";
    std::string line;
    switch (note.kind) {
      case BoRunUnknownJoint: {
        line = at + "the capture entry names the joint '" + note.name +
               "', which the old body lacks";
        // The hint comes from the old body's joint names, since the capture entry was matched
        // against those.
        const std::string hint = ClosestJoint(self->inputs.hierarchy, note.name);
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
    // New-only site names also go to noMotion. AddNoMotion later merges them after the new-body
    // joints that lack columns.
    if (note.kind == BoRunNewOnlySite) self->noMotion.push_back(note.name);
  }
  if (self->inputs.notesDropped > 0) {
    self->ignored.push_back({"", 0,
                             "and " + std::to_string(self->inputs.notesDropped) +
                                 " more ignored lines of the bodies and the capture "
                                 "file, not listed."});
  }
}

// Columns of the row that no joint's slots reach, and joint slots outside the row.
void AddLayoutNotes(BoReport *self) {
  // owned is indexed by column number 1..width, and slot 0 is unused. A negative width still
  // leaves one slot, so the loops below simply do not run.
  const int width = self->inputs.totalChannels;
  std::vector<unsigned char> owned(static_cast<size_t>(width > 0 ? width : 0) + 1, 0);
  for (int j = 0; j < BoHierarchyGetNumJoints(self->inputs.hierarchy); j++) {
    const BoJoint *joint = BoHierarchyGetJoint(self->inputs.hierarchy, j);
    // The range 0..0 is BoJointCreate's default, which means no capture line gave this joint any
    // channels.
    if (joint->firstChannel == 0 && joint->lastChannel == 0) continue;  // no capture line
    long long outFirst = 0, outLast = 0;
    BoJointSlot slots[BO_JOINT_SLOTS];
    const int nslots = BoJointGetSlots(joint, slots);
    for (int i = 0; i < nslots; i++) {
      const int chn = slots[i].column;
      if (chn >= 1 && chn <= width) {
        owned[static_cast<size_t>(chn)] = 1;
      } else {
        // outFirst and outLast hold the first and last out-of-row column met in slot order. Both
        // staying zero means every slot fell inside the row.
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
  // This walks runs of columns that no joint owns. For example, with width 10 and columns 1..3 and
  // 6..10 owned, it reports "4 to 5".
  for (int chn = 1; chn <= width; chn++) {
    if (owned[static_cast<size_t>(chn)]) continue;
    int last = chn;
    while (last < width && !owned[static_cast<size_t>(last) + 1]) last++;
    // Only the first eight runs are spelled out; the rest are only counted.
    if (listed < 8) {
      ranges += (listed == 0 ? "" : ", ") + Range(chn, last);
      listed++;
    } else {
      more++;
    }
    // Jumping to the run's end lets the loop's increment resume at the first column past it.
    chn = last;
  }
  if (listed > 0) {
    if (more > 0)
      ranges +=
          " and " + std::to_string(more) + (more == 1 ? " more range" : " more ranges");
    self->ignored.push_back({self->inputs.fileName, 0,
                             self->inputs.fileName +
                                 ": columns that belong to no joint pass "
                                 "through unchanged: " +
                                 ranges + "."});
  }
}

// The sentence about rows longer than the row width, without the file's name.
std::string DroppedText(const BoReportTake &take) {
  // droppedLast is the highest column found beyond the row width. With width 60, a droppedLast of
  // 61 reads "column 61", and 63 reads "columns 61 to 63". droppedMore appends "and more".
  const long long n = take.longRows.count;
  const int width = take.totalChannels;
  return std::to_string(n) + (n == 1 ? " row holds" : " rows hold") +
         " more numbers than the row width of " + std::to_string(width) + " (row" +
         (n == 1 ? " " : "s ") + RowList(take.longRows) + "): the conversion drops " +
         (take.droppedLast == width + 1 ? "column " : "columns ") +
         Range(width + 1, take.droppedLast) + (take.droppedMore ? " and more" : "") + ".";
}

void AddRowNotes(BoReport *self) {
  const BoReportTake &take = self->take;
  // before marks where this function's entries start, so lostRows can pick the first of them.
  const size_t before = self->ignored.size();
  if (take.shortRows.count > 0) {
    self->ignored.push_back(
        {self->recording, 0,
         self->recording + ": " + std::to_string(take.shortRows.count) +
             (take.shortRows.count == 1 ? " row is" : " rows are") +
             " shorter than the row width of " + std::to_string(take.totalChannels) +
             " (row" + (take.shortRows.count == 1 ? " " : "s ") +
             RowList(take.shortRows) + "): the missing channels are read as 0."});
  }
  if (take.wordRows.count > 0) {
    self->ignored.push_back(
        {self->recording, 0,
         self->recording + ": " + std::to_string(take.wordRows.count) +
             (take.wordRows.count == 1 ? " row holds" : " rows hold") +
             " a word in place of a number (row" +
             (take.wordRows.count == 1 ? " " : "s ") + RowList(take.wordRows) +
             "): the rest of the row is read as 0."});
  }
  // lostRows takes the short-rows sentence when there is one, otherwise the word-rows sentence.
  // Rows longer than the width do not set it.
  if (take.shortRows.count > 0 || take.wordRows.count > 0)
    self->lostRows = self->ignored[before].text;
  if (take.longRows.count > 0)
    self->ignored.push_back(
        {self->recording, 0, self->recording + ": " + DroppedText(take)});
}

// The comparison is exact, with no tolerance. Written as !(a == b), it also treats a NaN entry as
// not the identity.
bool IsIdentity(const BbMatrix &mx) {
  const BbMatrix identity = BbMxIdent();
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      if (!(mx.mx[r][c] == identity.mx[r][c])) return false;
  return true;
}

// The joints' table entries and the rotation columns to trace.
void SetUpJoints(BoReport *self, long long rows) {
  const BoHierarchy *hierarchy = self->inputs.hierarchy;
  const int width = self->inputs.totalChannels;
  const int njoints = BoHierarchyGetNumJoints(hierarchy);
  // The trace is sized for the row count, bins, width and joint count before any columns are
  // registered below.
  BoReportTakeSetUp(&self->take, rows, BO_REPORT_BINS, width, njoints);
  for (int j = 0; j < njoints; j++) {
    const BoJoint *joint = BoHierarchyGetJoint(hierarchy, j);
    BoReportJoint entry;
    entry.joint = joint;
    // done is set once a new rest rotation is stored, so it marks the joints that the new body
    // matched.
    entry.inNewBody = joint->done != 0;
    const BbMatrix mx = BoJointGetMatrix(joint);
    // The correction is shown in the table as Z-Y-X angles taken from the joint's matrix.
    BbXfChangeRotOrder(&entry.correction, "ZYX", mx.mx);
    // Correction steps are only asked for joints with a new rest rotation; other joints keep the
    // entry's defaults.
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
      // A joint counts as in the row only when it has a capture range and at least one slot lands
      // on a column of the row.
      if (inRow && !(joint->firstChannel == 0 && joint->lastChannel == 0))
        entry.inRow = true;
      if (!inRow || !BoChannelIsRotation(code)) continue;
      if (code >= lastCode) zyxOrder = false;
      lastCode = code;
      entry.rotations++;
      BoReportTakeJoint &trace = self->take.joints[static_cast<size_t>(j)];
      trace.slotColumns.push_back(chn);
      trace.slotAxes.push_back(BoChannelAxis(code));
      // Only the first column seen for each axis is kept as that axis's column.
      const int zyx = 'z' - BoChannelAxis(code);  // 0 for z, 1 for y, 2 for x
      if (trace.zyxColumns[zyx] == 0) trace.zyxColumns[zyx] = chn;
      if (code == BoChannelYRot && self->take.joints[static_cast<size_t>(j)].yColumn == 0)
        self->take.joints[static_cast<size_t>(j)].yColumn = chn;
      // Once kMaxTracedColumns columns are registered, later rotation columns are not traced.
      // Their joints cannot be shown unchanged, so they are flagged changed.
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
    // The class is chosen in this order. No in-row rotation slot means not converted. A
    // non-identity correction means corrected. An identity correction with rotations out of z, y,
    // x order means re-expressed. Anything else is rounded only.
    entry.kind = entry.rotations == 0 ? BoReportNotConverted
                 : !IsIdentity(mx)    ? BoReportCorrected
                 : !zyxOrder          ? BoReportReExpressed
                                      : BoReportRoundedOnly;
    self->classes[entry.kind]++;
    self->joints.push_back(entry);
  }
}

std::string Quoted(const std::string &name) {
  return "'" + name + "'";
}

// Runs of rows as a person lists them: "586, 700, 810", "586-590 (5)".
std::string RangeList(const std::vector<BoReportTakeRange> &ranges, long long count) {
  std::string text;
  for (size_t i = 0; i < ranges.size(); i++) {
    const BoReportTakeRange &range = ranges[i];
    text += i == 0 ? "" : ", ";
    // A run of one row is written as its number, and a longer run as "first-last (count)". For
    // example, 586 to 590 gives "586-590 (5)".
    text += range.first == range.last
                ? std::to_string(range.first)
                : std::to_string(range.first) + "-" + std::to_string(range.last) + " (" +
                      std::to_string(range.last - range.first + 1) + ")";
  }
  // count covers every run, while ranges holds only the listed ones, so the difference is the
  // unlisted remainder.
  const long long more = count - static_cast<long long>(ranges.size());
  if (more > 0)
    text += " and " + std::to_string(more) + (more == 1 ? " more run" : " more runs");
  return text;
}

// A channel's jumps of one origin, when it has any.
void AddJumps(BoReport *self, size_t j, size_t c, bool recorded) {
  // c indexes take.columns and j indexes the report's joints. recorded picks which of the column's
  // two jump lists is read.
  const BoReportTakeColumn &column = self->take.columns[c];
  const BoReportTakeRows &rows = recorded ? column.recordedJumps : column.madeJumps;
  if (rows.count == 0) return;
  const long long n = rows.count;
  self->findings.push_back(
      {recorded ? BoReportRecordedJumps : BoReportJumps, static_cast<int>(j),
       static_cast<int>(c),
       "Joint " + Quoted(self->joints[j].joint->name) + ", column " +
           std::to_string(column.column) + " (rotation about " +
           std::string(1, column.axis) + "), " +
           (recorded ? "already in the recording: " : "made by the conversion: ") +
           (n == 1 ? "a jump of more than 180 degrees at row "
                   : std::to_string(n) + " jumps of more than 180 degrees, at rows ") +
           RowList(rows) + "."});
  // The total counts jumps, not findings, summed over every column and joint.
  self->counts[recorded ? BoReportRecordedJumps : BoReportJumps] += n;
}

void AddGimbal(BoReport *self, size_t j) {
  const BoReportTakeJoint &trace = self->take.joints[j];
  // A joint with no rows near gimbal lock adds no finding.
  if (trace.gimbalRows == 0) return;
  const long long n = trace.gimbalRows;
  self->findings.push_back(
      {BoReportGimbal, static_cast<int>(j), -1,
       "Joint " + Quoted(self->joints[j].joint->name) + ": " + std::to_string(n) +
           (n == 1 ? " row" : " rows") +
           " near gimbal lock (y within 1 degree of 90): " + (n == 1 ? "row " : "rows ") +
           RangeList(trace.gimbalRanges, trace.gimbalRangeCount) + "."});
  self->counts[BoReportGimbal] += n;
}

// Per joint, channel by channel, its jumps made by the conversion, then those already in
// the recording; then its rows near gimbal lock. A joint with a finding is plotted.
void AddJointFindings(BoReport *self) {
  for (size_t j = 0; j < self->joints.size(); j++) {
    const size_t before = self->findings.size();
    // The scan covers every traced column for each joint, so a joint's findings stay together and
    // in column order.
    for (size_t c = 0; c < self->take.columns.size(); c++) {
      if (self->take.columns[c].joint != static_cast<int>(j)) continue;
      AddJumps(self, j, c, false);
      AddJumps(self, j, c, true);
    }
    AddGimbal(self, j);
    BoReportJoint &entry = self->joints[j];
    // Any finding added since before, from jumps or from gimbal rows, counts as found.
    const bool found = self->findings.size() > before;
    // A joint is only plotted when it has traced columns, and only when it has findings or its
    // correction changes the angles.
    entry.plotted = entry.traced > 0 && (found || entry.kind == BoReportCorrected ||
                                         entry.kind == BoReportReExpressed);
  }
}

void AddNoMotion(BoReport *self) {
  std::vector<std::string> names;
  // Joints present in the new body with no column in the row come first. The new-only site names
  // that AddNotes put in noMotion follow them, and the merged list replaces noMotion.
  for (const BoReportJoint &entry : self->joints) {
    if (entry.inNewBody && !entry.inRow) names.push_back(entry.joint->name);
  }
  names.insert(names.end(), self->noMotion.begin(), self->noMotion.end());
  self->noMotion = names;
  if (names.empty()) return;
  std::string list;
  // At most BO_REPORT_TAKE_LISTED_ROWS names are quoted, and the rest are summarised by count.
  for (size_t i = 0; i < names.size() && i < BO_REPORT_TAKE_LISTED_ROWS; i++)
    list += (i == 0 ? "" : ", ") + Quoted(names[i]);
  if (names.size() > BO_REPORT_TAKE_LISTED_ROWS)
    list += " and " + std::to_string(names.size() - BO_REPORT_TAKE_LISTED_ROWS) + " more";
  self->findings.push_back({BoReportNoMotion, -1, -1,
                            std::to_string(names.size()) +
                                (names.size() == 1 ? " joint of the new body receives"
                                                   : " joints of the new body receive") +
                                " no motion (no column of the row is theirs): " + list +
                                "."});
  // The count covers every name, listed or not.
  self->counts[BoReportNoMotion] = static_cast<long long>(names.size());
}

// What needs an animator's eye, in the order the page lists it: per joint its jumps and
// its rows near gimbal lock; then the ignored lines, the rows longer than the row width
// and the joints of the new body that receive no motion.
void AddFindings(BoReport *self) {
  AddJointFindings(self);
  // A single summary finding stands for all the ignored entries; BoReportPrint and the writers
  // list the entries themselves.
  if (!self->ignored.empty()) {
    const size_t n = self->ignored.size();
    self->findings.push_back({BoReportIgnoredLines, -1, -1,
                              "Ignored without a word: " + std::to_string(n) +
                                  (n == 1 ? " item" : " items") + ", listed below."});
    self->counts[BoReportIgnoredLines] = static_cast<long long>(n);
  }
  if (self->take.longRows.count > 0) {
    self->findings.push_back({BoReportDroppedColumns, -1, -1, DroppedText(self->take)});
    self->counts[BoReportDroppedColumns] = self->take.longRows.count;
  }
  AddNoMotion(self);
}

// Compares the motion file on disk with the conversion in `converted`, from its start.
// Returns false when the motion file cannot be read.
bool CompareWithDisk(BoReport *self, FILE *converted) {
  // Both files are read as raw bytes, so line endings are compared exactly as written.
  FILE *disk = std::fopen(self->inputs.fileName.c_str(), "rb");
  if (disk == nullptr) return false;
  // The conversion has just been written, so it is read back from its start. The caller closes
  // this file, not this function.
  std::rewind(converted);
  std::vector<char> a(1 << 16), b(1 << 16);
  long long row = 1;
  bool same = true, failed = false;
  for (;;) {
    const size_t got = std::fread(a.data(), 1, a.size(), converted);
    // The disk side reads as many bytes as the conversion gave, and at least one. That makes a
    // motion file longer than the conversion show up: when got is 0, a diskGot of 1 differs.
    const size_t diskGot = std::fread(b.data(), 1, got > 0 ? got : 1, disk);
    const size_t common = std::min(got, diskGot);
    size_t i = 0;
    while (i < common && a[i] == b[i]) i++;
    // Counting newlines before the first differing byte makes row the 1-based line where the files
    // part. A file that differs on its first byte gives row 1.
    row += std::count(a.begin(), a.begin() + static_cast<long>(i), '\n');
    // A differing byte, or one file ending before the other, ends the comparison.
    if (i < common || got != diskGot) {
      same = false;
      break;
    }
    // Both files ran out together with no difference, so they are the same.
    if (got == 0) break;
  }
  // A read error on either file overrides the result. Nothing in the report is changed and the
  // caller reports the failure.
  failed = std::ferror(disk) != 0 || std::ferror(converted) != 0;
  std::fclose(disk);
  if (failed) return false;
  self->state = same ? BoReportConverted : BoReportEdited;
  self->differingRow = same ? 0 : row;
  return true;
}

// Whether trelvin's rerun takes the motion file on disk for a conversion of the
// recording (and so refuses it), by trelvin's own check.
bool TakenForAConversion(const BoReport *self) {
  FILE *recording = std::fopen(self->recording.c_str(), "rb");
  FILE *motion = std::fopen(self->inputs.fileName.c_str(), "rb");
  // If either file cannot be opened, the answer is false.
  const bool converted =
      recording != nullptr && motion != nullptr &&
      BoMotionIsConversion(self->inputs.hierarchy, self->inputs.totalChannels, recording,
                           motion, &self->inputs.settings) == BoMotionConverted;
  if (recording != nullptr) std::fclose(recording);
  if (motion != nullptr) std::fclose(motion);
  return converted;
}

// The number a rerun would keep the moved-aside file under: the next free
// ",walk.dat.~N~".
int NextKeptNumber(const BoReport *self) {
  // This takes the first N from 1 whose ".~N~" name does not exist. With ~1~ and ~2~ present, the
  // result is 3.
  int number = 1;
  while (Exists(self->inputs.newMove + ".~" + std::to_string(number) + "~")) number++;
  return number;
}

// Where there is a record of trelvin's conversion that describes the moved-aside file,
// the take's state is the record's judgement, as trelvin's rerun makes it; otherwise the
// state stays as the content says.
void JudgeByRecord(BoReport *self) {
  BoRecord record;
  // Without a readable record, the state stays the one that FindRecording set.
  if (!BoRecordRead(&record, self->inputs.fileName)) return;
  BoRecordDigest motion, aside;
  // The motion file is digested with the text and format options and the moved-aside file without
  // options. If either digest fails, the state stays as it is.
  if (!BoRecordDigestFile(&motion, self->inputs.fileName,
                          BO_RECORD_TEXT | BO_RECORD_FORMAT, 0) ||
      !BoRecordDigestFile(&aside, self->inputs.newMove, 0, 0))
    return;
  // These are the current inputs' hashes and the settings text, which BoRecordJudge compares with
  // what the record holds.
  BoRecord now;
  now.oldBodyHash = BoRecordHashFile(self->oldBody);
  now.newBodyHash = BoRecordHashFile(self->newBody);
  now.captureHash = BoRecordHashFile(self->capture);
  now.settings = BoSettingsText(&self->inputs.settings);
  // An untouched record leaves the state as converted but sets recorded, which makes
  // BoReportStateLine use its refusal sentence. BoRecordNone changes nothing.
  switch (BoRecordJudge(&record, &motion, &aside, &now)) {
    case BoRecordUntouched:
      self->recorded = true;
      break;
    case BoRecordOtherInputs:
      self->state = BoReportOtherBodies;
      break;
    case BoRecordChanged:
      self->state = BoReportChangedSince;
      break;
    case BoRecordRecording:
    case BoRecordNewRecording:
      self->state = BoReportNewRecording;
      break;
    case BoRecordNone:
      break;
  }
}

// This prints the line and returns 1, so callers can write return Fail(...).
int Fail(const std::string &line) {
  std::printf("%s\n", line.c_str());
  return 1;
}

// The line, then the system's reason why `path` cannot be opened, as trelvin gives it.
int FailWithReason(const std::string &line, const char *path) {
  // The open error is found before anything is printed, then the line is printed and the reason
  // follows it.
  const int error = BoRunOpenError(path);
  std::printf("%s\n", line.c_str());
  BoRunPrintReason(path, error);
  return 1;
}

// Where the take stands, and which file is the recording.
void FindRecording(BoReport *self) {
  const std::string &motion = self->inputs.fileName, &aside = self->inputs.newMove;
  // With no moved-aside file, the motion file itself is the recording, and the run is only a
  // preview of its conversion.
  if (!Exists(aside)) {
    self->state = BoReportPreview;
    self->recording = motion;
  } else {
    // Converted is provisional here: Trace refines it by the record or by comparing with the disk.
    self->state = Exists(motion) ? BoReportConverted : BoReportMovedAsideOnly;
    self->recording = aside;
  }
}

// The report's path may name no input, nor the moved-aside path, which decides what
// trelvin's next run converts, nor any input of the other takes of the call.
bool NamesAnInput(const BoReport *self, const std::string &path) {
  const std::string inputs[] = {self->oldBody, self->newBody, self->capture,
                                self->inputs.fileName, self->inputs.newMove};
  for (const std::string &input : inputs) {
    // Equal text or the same file on disk both count as the same input.
    if (input == path || BoRunSameFile(input, path)) return true;
  }
  // Other takes of the call are matched through the same keys that BoReportPathKeys gives their
  // inputs.
  for (const std::string &key : BoReportPathKeys(path)) {
    if (self->callInputs.count(key) > 0) return true;
  }
  return false;
}

}  // namespace

// This gives one sentence per take state. A preview gets an empty string, and BoReportPrint skips
// it.
std::string BoReportStateLine(const BoReport *self) {
  const std::string &motion = self->inputs.fileName, &aside = self->inputs.newMove;
  // Without a record, the content cannot tell a conversion from a re-recording in the
  // row format: the ways forward remove no file.
  const std::string ways = " Running trelvin again leaves it alone: rename " + aside +
                           " to convert it as a new recording, or rename " + motion +
                           " to convert again from " + aside + ".";
  // Only when a record vouches for the conversion does the sentence say that a rerun refuses it.
  const std::string refused =
      self->recorded ? " Running trelvin again refuses to convert it: remove " + motion +
                           " to convert again from " + aside + "."
                     : ways;
  switch (self->state) {
    case BoReportConverted:
      return motion + " is trelvin's conversion of " + aside + "." + refused;
    case BoReportEdited:
      // rotationsOnly is set in Trace when trelvin's own check still takes the motion file for a
      // conversion of the recording.
      if (self->rotationsOnly) {
        return motion + " is not trelvin's conversion of " + aside +
               " with these bodies: they differ from row " +
               std::to_string(self->differingRow) +
               " on, in rotation channels only (converted with other bodies, or "
               "edited)." +
               ways;
      }
      // rowFormat is set in Trace when the motion file's format digest looks like a conversion.
      if (self->rowFormat) {
        return motion + " is not trelvin's conversion of " + aside +
               ": they differ from row " + std::to_string(self->differingRow) +
               " on, and it is in trelvin's row format (edited, or a re-recording in "
               "that format)." +
               ways;
      }
      // keptNumber here is the number that NextKeptNumber found in Trace.
      return motion + " is not trelvin's conversion of " + aside +
             ": they differ from row " + std::to_string(self->differingRow) +
             " on. Running trelvin again takes it for a new recording: it keeps " +
             aside + " as " + aside + ".~" + std::to_string(self->keptNumber) +
             "~ and converts " + motion + ".";
    case BoReportMovedAsideOnly:
      return "Only " + aside + " exists: trelvin's next run converts it again into " +
             motion + ".";
    case BoReportOtherBodies:
      return motion + " is trelvin's conversion of " + aside +
             ", made with other bodies or settings. Running trelvin again leaves it "
             "alone; trelvin --reconvert converts it again from " +
             aside + ".";
    case BoReportChangedSince:
      return motion + " changed since trelvin converted " + aside + "." + ways;
    case BoReportNewRecording:
      return motion + " is a new recording since trelvin converted " + aside +
             ". Running trelvin again keeps " + aside + " as " + aside + ".~" +
             std::to_string(self->keptNumber) + "~ and converts " + motion + ".";
    case BoReportPreview:
      break;
  }
  return "";
}

namespace {

int WriteOutput(const BoReport *self, const std::string &path, bool json) {
  // Missing folders are only created when an output directory is in use.
  if (!self->outDir.empty()) BoReportMakeFolders(path);
  FILE *out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return Fail("Could not write the report '" + path + "'.");
  const bool written = json ? BoReportJsonWrite(self, out) : BoReportPageWrite(self, out);
  // A failed close or a failed writer removes the file, so no report cut short stays on disk.
  if (std::fclose(out) != 0 || !written) {
    std::remove(path.c_str());
    return Fail("Could not write the report '" + path + "'.");
  }
  return 0;
}

// The outputs' paths, and whether one of them names an input.
int SetOutputs(BoReport *self, const char *page, const char *json, bool besideMotion) {
  const std::string stem = BoReportOutputStem(self->inputs.fileName, self->outDir);
  // The page path is the given one if any. Otherwise it is the stem plus ".html" when besideMotion
  // is set or no JSON path was given. Given only a JSON path with besideMotion false, there is no
  // page.
  self->pagePath = page != nullptr                   ? page
                   : besideMotion || json == nullptr ? stem + ".html"
                                                     : "";
  // The JSON path is the given one if any. Otherwise it is the stem plus ".json" only when
  // besideMotion is set.
  self->jsonPath = json != nullptr ? json : besideMotion ? stem + ".json" : "";
  // Both paths are checked before anything is read or written, so a path that would overwrite an
  // input stops the report early.
  for (const std::string &path : {self->pagePath, self->jsonPath}) {
    if (!path.empty() && NamesAnInput(self, path))
      return Fail("The report '" + path + "' would overwrite an input.");
  }
  return 0;
}

// The recording could not be read: the warning that names its line, and the reason.
int ReadFailure(const BoReport *self, BbFileInfo *recording, long long line) {
  // errno is taken before the warning is printed, since printing may change it.
  const int error = errno;
  // The warning names the line at which reading failed.
  recording->line = static_cast<int>(line);
  BoFileWarnReadError(recording);
  BoRunPrintReason(self->recording, error);
  return 1;
}

// Converts the recording as trelvin would and traces the two side by side, in one
// pass; then compares the conversion with the motion file on disk, when that may be
// trelvin's. Only then is the conversion written, to an anonymous temporary file
// (tmpfile: never in the inputs' directory).
int Trace(BoReport *self, BbFileInfo *recording) {
  const int width = self->inputs.totalChannels;
  // Rows are counted first so the trace can be sized; a negative count means the read failed.
  const long long rows = BoReportTakeCountRows(recording->stream);
  if (rows < 0) return ReadFailure(self, recording, 0);
  // The count consumed the stream, so the conversion pass starts again from the top.
  std::rewind(recording->stream);
  // The record decides where there is one; only without one is the conversion compared
  // with the motion file on disk, written for that to an anonymous temporary file.
  if (self->state == BoReportConverted) {
    JudgeByRecord(self);
    // A new recording needs the number under which a rerun would keep the moved-aside file.
    if (self->state == BoReportNewRecording) self->keptNumber = NextKeptNumber(self);
  }
  // The comparison runs only for a provisional conversion that no record has already vouched for.
  const bool compare = self->state == BoReportConverted && !self->recorded;
  const BoSettings *settings = &self->inputs.settings;
  // A row wider than BO_MOTION_MAX_CHANNELS gets no plan, which is reported like a failed
  // allocation. A negative width is planned as 0.
  BoMotionPlan *plan = width <= BO_MOTION_MAX_CHANNELS
                           ? BoMotionPlanCreate(self->inputs.hierarchy,
                                                width < 0 ? 0 : width, BoKernelBest())
                           : nullptr;
  // The settings' pass over each corrected row, as trelvin's conversion makes it.
  BoMotionAdjust *adjust =
      plan != nullptr ? BoMotionAdjustCreate(self->inputs.hierarchy, width, settings)
                      : nullptr;
  // A null adjust is only an error when the settings want an adjustment.
  if (plan == nullptr || (adjust == nullptr && BoMotionAdjustWanted(settings))) {
    BoMotionPlanDelete(plan);
    return Fail("Could not allocate a row of " + std::to_string(width) + " channels.");
  }
  // The plan keeps the readings that the adjustment pass needs.
  if (adjust != nullptr) BoMotionPlanKeepReadings(plan, BoMotionAdjustReadings(adjust));
  FILE *converted = nullptr;
  // Without a comparison, converted stays null and the conversion is traced but not written.
  if (compare && (converted = std::tmpfile()) == nullptr) {
    BoMotionPlanDelete(plan);
    BoMotionAdjustDelete(adjust);
    return Fail("Could not create a temporary file for the conversion.");
  }
  // SetUpJoints must run before the conversion, since it sizes the trace and registers the columns
  // that BoReportTakeConvert fills.
  SetUpJoints(self, rows);
  const BoReportTakeResult result =
      BoReportTakeConvert(&self->take, recording->stream, plan, adjust, converted);
  // The plan and adjustment are released whatever the result.
  BoMotionPlanDelete(plan);
  BoMotionAdjustDelete(adjust);
  int status = 0;
  if (result == BoReportTakeReadError) {
    status = ReadFailure(self, recording, self->take.rowsRead);
  } else if (result == BoReportTakeNoMemory) {
    status = Fail("Could not allocate a row of " + std::to_string(width) + " channels.");
  } else if (result == BoReportTakeWriteError) {
    status = Fail("Could not write the conversion of '" + self->recording +
                  "' to a temporary file.");
  } else if (converted != nullptr && !CompareWithDisk(self, converted)) {
    // errno from the failed read is saved before Fail prints anything.
    const int error = errno;
    Fail("Could not read the motion file '" + self->inputs.fileName + "'.");
    BoRunPrintReason(self->inputs.fileName, error);
    status = 1;
  }
  // A tmpfile file is removed when it is closed.
  if (converted != nullptr) std::fclose(converted);
  // An edited motion file needs three further facts for its state sentence: trelvin's own check,
  // the kept number and the row format.
  if (status == 0 && self->state == BoReportEdited) {
    self->rotationsOnly = TakenForAConversion(self);
    self->keptNumber = NextKeptNumber(self);
    BoRecordDigest motion;
    self->rowFormat =
        BoRecordDigestFile(&motion, self->inputs.fileName, BO_RECORD_FORMAT, 0) &&
        BoRecordLooksConverted(&motion);
  }
  return status;
}

std::string NameList(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names) text += (text.empty() ? "" : ", ") + Quoted(name);
  return text;
}

// What the settings did: the joints the map matched, those matched by name and those
// left without a partner on either side; the root's ratio; the continuity.
void AddSettings(BoReport *self) {
  const BoSettings &settings = self->inputs.settings;
  const BoHierarchy *hierarchy = self->inputs.hierarchy;
  // The map, name-match and partner lines only appear when a name map was given.
  if (!settings.mapPath.empty()) {
    std::string pairs;
    for (const BoMapPair &pair : settings.map)
      pairs += (pairs.empty() ? "" : ", ") + Quoted(pair.oldName) + " by " +
               Quoted(pair.newName);
    self->settings.push_back(
        {"Name map", settings.mapPath + ": " + std::to_string(settings.map.size()) +
                         (settings.map.size() == 1 ? " joint" : " joints") +
                         " matched by the map" + (pairs.empty() ? "" : ": " + pairs) +
                         "."});
    std::vector<std::string> byName, oldAlone, newAlone;
    for (int j = 0; j < BoHierarchyGetNumJoints(hierarchy); j++) {
      const BoJoint *joint = BoHierarchyGetJoint(hierarchy, j);
      bool mapped = false;
      for (const BoMapPair &pair : settings.map)
        mapped = mapped || pair.oldName == joint->name;
      // A joint without a new rest rotation found no partner in the new body. One that has a
      // partner but no map entry was matched by name.
      if (!joint->done) {
        oldAlone.push_back(joint->name);
      } else if (!mapped) {
        byName.push_back(joint->name);
      }
    }
    // New-body joints without a partner are the new-only site names that the readers noted.
    for (const BoRunNote &note : self->inputs.notes)
      if (note.kind == BoRunNewOnlySite) newAlone.push_back(note.name);
    self->settings.push_back(
        {"Matched by name", std::to_string(byName.size()) +
                                (byName.size() == 1 ? " joint" : " joints") +
                                (byName.empty() ? "." : ": " + NameList(byName) + ".")});
    self->settings.push_back(
        {"Without a partner",
         std::to_string(oldAlone.size()) + " in the old body" +
             (oldAlone.empty() ? "" : " (" + NameList(oldAlone) + ")") + ", " +
             std::to_string(newAlone.size()) + " in the new body" +
             (newAlone.empty() ? "" : " (" + NameList(newAlone) + ")") + "."});
  }
  if (settings.scaleRoot)
    self->settings.push_back({"Root scaled", BoSettingsScaleLine(&settings)});
  if (settings.continuous)
    self->settings.push_back(
        {"Continuous angles",
         "each joint's Z-Y-X angles are the triple nearest the row before."});
}

// The joints' largest changes and pose changes from the trace.
void GatherChanges(BoReport *self) {
  for (const BoReportTakeColumn &column : self->take.columns) {
    // Each column's facts are folded into its joint: changed sticks once set, and largestChange
    // keeps the maximum over the joint's columns.
    BoReportJoint &entry = self->joints[static_cast<size_t>(column.joint)];
    if (column.changed) entry.changed = true;
    entry.largestChange = std::max(entry.largestChange, column.largestChange);
  }
  for (size_t j = 0; j < self->joints.size(); j++)
    self->joints[j].poseChange = self->take.joints[j].poseChange;
}

}  // namespace

int BoReportReadBodies(BoReport *self, const char *oldBody, const char *newBody) {
  self->oldBody = oldBody;
  self->newBody = newBody;
  // With keepNotes set, the readers keep notes of the lines they skip, which AddNotes and
  // AddSettings later read.
  self->inputs.keepNotes = true;
  const BoRunResult bodies = BoRunReadBodies(&self->inputs, oldBody, newBody);
  // A missing map or bad settings are reported by the run's own printer. Open failures give a line
  // plus the reason, and read errors give the failing path's reason.
  if (bodies == BoRunNoMap || bodies == BoRunBadSettings) {
    BoRunPrintSettingsFailure(&self->inputs, bodies);
    return 1;
  }
  if (bodies == BoRunNoOldBody || bodies == BoRunNoNewBody) {
    const char *path = bodies == BoRunNoOldBody ? oldBody : newBody;
    return FailWithReason(BoRunOpenFailureLine(bodies, path), path);
  }
  if (bodies == BoRunReadError) {
    BoRunPrintReason(self->inputs.failedPath, self->inputs.failedError);
    return 1;
  }
  return 0;
}

int BoReportReadTake(BoReport *self, const char *capture, const char *page,
                     const char *json, bool besideMotion) {
  self->capture = capture;
  const BoRunResult captured = BoRunReadCapture(&self->inputs, capture);
  if (captured == BoRunNoCapture)
    return FailWithReason(BoRunOpenFailureLine(captured, capture), capture);
  if (captured == BoRunReadError) {
    BoRunPrintReason(self->inputs.failedPath, self->inputs.failedError);
    return 1;
  }
  // Without a motion file named in the capture file, there is nothing to compare or convert.
  if (!self->inputs.motionNamed)
    return Fail("The capture file '" + self->capture + "' names no motion file.");
  // Output paths are fixed and checked before any input is read, so a clash fails early.
  if (SetOutputs(self, page, json, besideMotion) != 0) return 1;

  FindRecording(self);
  // A FIFO or a device would block the report or never end; neither is a recording.
  for (const std::string &path : {self->inputs.fileName, self->inputs.newMove}) {
    // BoRunNotRegular returns the reason text for a path that is not a regular file; both
    // candidate paths are checked.
    if (const char *why = BoRunNotRegular(path)) {
      std::printf("The file '%s' is not a regular file; it is left alone.\n",
                  path.c_str());
      BoRunPrintReasonText(path, why);
      return 1;
    }
  }
  BbFileInfo *recording = BoFileCreateInfo(self->recording.c_str(), "r");
  if (recording == nullptr) {
    return FailWithReason("Could not open the motion file '" + self->recording + "'.",
                          self->recording.c_str());
  }
  const int status = Trace(self, recording);
  // The file info is released before the status is checked, so every return path frees it.
  BoFileDeleteInfo(recording);
  if (status != 0) return status;

  // The order matters. GatherChanges needs the finished trace. AddNotes fills noMotion, which
  // AddNoMotion reads inside AddFindings. AddFindings counts the ignored entries that the three
  // Add...Notes calls made.
  GatherChanges(self);
  AddSettings(self);
  AddNotes(self);
  AddLayoutNotes(self);
  AddRowNotes(self);
  AddFindings(self);
  return 0;
}

int BoReportWriteOutputs(const BoReport *self) {
  // The stopping signals wait until the outputs are whole (or removed): a report
  // stopped by one leaves no page cut short.
  sigset_t stops, saved;
  // Blocked signals stay pending and are delivered when the saved mask is restored below.
  sigemptyset(&stops);
  BoStopAddSignals(&stops);
  sigprocmask(SIG_BLOCK, &stops, &saved);
  int status = 0;
  // The page is written first, and the JSON is not tried if the page fails.
  if (!self->pagePath.empty() && WriteOutput(self, self->pagePath, false) != 0) {
    status = 1;
  } else if (!self->jsonPath.empty() && WriteOutput(self, self->jsonPath, true) != 0) {
    // If the JSON fails, the page already written is removed too, so either both outputs stand or
    // neither does.
    if (!self->pagePath.empty()) std::remove(self->pagePath.c_str());
    status = 1;
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return status;
}

void BoReportPrint(const BoReport *self) {
  for (const std::string &path : {self->pagePath, self->jsonPath}) {
    if (!path.empty()) std::printf("Wrote the report '%s'.\n", path.c_str());
  }
  std::printf(
      "Joints: %d corrected, %d re-expressed, %d rounded only, %d not converted.\n",
      self->classes[BoReportCorrected], self->classes[BoReportReExpressed],
      self->classes[BoReportRoundedOnly], self->classes[BoReportNotConverted]);
  for (const BoReportSetting &setting : self->settings)
    std::printf("%s: %s\n", setting.label.c_str(), setting.text.c_str());
  // A preview has no state sentence.
  if (self->state != BoReportPreview)
    std::printf("%s\n", BoReportStateLine(self).c_str());
  if (self->findings.empty()) std::printf("%s\n", BO_REPORT_NOTHING_FOUND);
  for (const BoReportFinding &finding : self->findings)
    std::printf("%s\n", finding.text.c_str());
  for (const BoReportIgnored &line : self->ignored)
    std::printf("%s\n", line.text.c_str());
}

int BoReportWrite(BoReport *self, const char *oldBody, const char *newBody,
                  const char *capture, const char *page, const char *json) {
  // The steps run in order: bodies, then the take, then the outputs, and printing only after both
  // outputs are written.
  if (BoReportReadBodies(self, oldBody, newBody) != 0) return 1;
  if (BoReportReadTake(self, capture, page, json, false) != 0) return 1;
  if (BoReportWriteOutputs(self) != 0) return 1;
  BoReportPrint(self);
  return 0;
}

std::string BoReportOutputStem(const std::string &motion, const std::string &outDir) {
  namespace fs = std::filesystem;
  // With no output directory, the stem is the motion path itself, so the outputs land beside the
  // motion file.
  if (outDir.empty()) return motion;
  fs::path relative = fs::path(motion).lexically_normal();
  // An absolute path, or one that climbs out of the current directory, is re-rooted under outDir.
  // With outDir "out" and a current directory /home/x, "takes/walk.dat" becomes
  // "out/takes/walk.dat" and "../walk.dat" becomes "out/home/walk.dat".
  if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") {
    std::error_code error;
    relative = fs::absolute(fs::path(motion), error).lexically_normal().relative_path();
  }
  return (fs::path(outDir) / relative).string();
}

bool BoReportMakeFolders(const std::string &path) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no folder to create.
  if (folder.empty()) return true;
  std::filesystem::create_directories(folder, error);
  // This reports false when any folder could not be created.
  return !error;
}

std::string BoReportRecordingOf(const BoRunInputs *inputs) {
  // This uses the same rule as FindRecording: the moved-aside file when it exists, otherwise the
  // motion file.
  return Exists(inputs->newMove) ? inputs->newMove : inputs->fileName;
}

std::vector<std::string> BoReportPathKeys(const std::string &path) {
  namespace fs = std::filesystem;
  std::vector<std::string> keys;
  struct stat st;
  // For an existing path, a device:inode key catches the same file reached under another name or
  // through a hard link.
  if (stat(path.c_str(), &st) == 0)
    keys.push_back(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
  std::error_code error;
  // The absolute, normalised path with its folder resolved by weakly_canonical also covers files
  // that do not exist yet. If resolving fails, the folder is used lexically.
  const fs::path absolute = fs::absolute(fs::path(path), error).lexically_normal();
  const fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
  keys.push_back((error ? absolute.parent_path() : folder) / absolute.filename());
  return keys;
}

std::string BoReportFixed(double value, int decimals) {
  char text[512];
  // The buffer is large enough for any finite double at modest precision; snprintf truncates
  // anything longer.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  // A negative value that rounds to all zeros loses its sign: -0.004 at two decimals gives
  // "-0.00", then "0.00". isfinite keeps the sign on "-inf" and "-nan".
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
  // BoReportNotConverted, and any int outside the enum, both read "not converted".
  return "not converted";
}

void BoReportRelease(BoReport *self) {
  // The inputs go through BoRunReleaseInputs. Every list is cleared and the take is reset to a
  // fresh BoReportTake.
  BoRunReleaseInputs(&self->inputs);
  self->joints.clear();
  self->ignored.clear();
  self->findings.clear();
  self->noMotion.clear();
  self->settings.clear();
  self->callInputs.clear();
  self->lostRows.clear();
  self->take = BoReportTake();
}
