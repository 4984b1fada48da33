// BoReportCompare: the two conversions of a take made in step from one reading of the
// recording (BoMotionRows, BoMotionPlan), their values as their text reads back
// (BoReportTakeAsWritten), each joint's two rotations composed from the kernel's sines
// and cosines (BoReportRotation) and their angle taken from the rotation between them.
// Every message goes to standard output.
#include "BoReportCompare.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "BoBatch.h"
#include "BoKernel.h"
#include "BoMotion.h"
#include "BoMotionPlan.h"
#include "BoMotionRows.h"
#include "BoReport.h"
#include "BoReportHtml.h"
#include "BoReportIndex.h"
#include "BoReportJson.h"
#include "BoReportTake.h"
#include "BoStop.h"

namespace {

// Prints the line on standard output and returns 1, so a caller can end with `return Fail(...)`
// and hand its status straight up.
int Fail(const std::string &line) {
  std::printf("%s\n", line.c_str());
  return 1;
}

// The line, then the system's reason why `path` cannot be opened.
int FailWithReason(const std::string &line, const std::string &path) {
  // The error code is obtained before anything is printed and handed to BoRunPrintReason, so the
  // reason line follows the message line.
  const int error = BoRunOpenError(path.c_str());
  std::printf("%s\n", line.c_str());
  BoRunPrintReason(path, error);
  return 1;
}

// Two decimals through BoReportFixed, so a value that rounds to zero never shows a minus sign,
// followed by a fixed suffix; 12.345 gives "12.35" plus the suffix.
std::string Degrees(double value) {
  return BoReportFixed(value, 2) + "\xC2\xB0";
}

std::string Number(long long value) {
  return std::to_string(value);
}

// A joint with no compared rows gives 0.0 instead of a division by zero; the page and JSON show a
// placeholder or null for such joints anyway.
double Mean(const BoReportCompareJoint &joint) {
  return joint.rows > 0 ? joint.sum / static_cast<double>(joint.rows) : 0.0;
}

// Strictly greater than the threshold: a joint whose largest angle equals BO_REPORT_COMPARE_NONE
// counts as unchanged, both in the counts and in where the figures stop.
bool Changes(const BoReportCompareJoint &joint) {
  return joint.largest > BO_REPORT_COMPARE_NONE;
}

// Compares all 16 entries exactly, with no tolerance; written as !(a == b), so a NaN in either
// matrix makes the two differ.
bool SameMatrix(const BbMatrix &a, const BbMatrix &b) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      if (!(a.mx[r][c] == b.mx[r][c])) return false;
  return true;
}

// The joints, each with the columns its angles are written back to (the first rotation
// slot of each axis inside the row) and whether its correction changed.
void SetUpJoints(BoReportComparison *self) {
  // Both conversions share the first one's row width, and joint j of the first hierarchy is paired
  // with joint j of the second by index alone.
  const int width = self->first.totalChannels;
  const int njoints = BoHierarchyGetNumJoints(self->first.hierarchy);
  self->joints.assign(static_cast<size_t>(njoints), BoReportCompareJoint());
  for (int j = 0; j < njoints; j++) {
    const BoJoint *joint = BoHierarchyGetJoint(self->first.hierarchy, j);
    const BoJoint *other = BoHierarchyGetJoint(self->second.hierarchy, j);
    BoReportCompareJoint &entry = self->joints[static_cast<size_t>(j)];
    entry.joint = joint;
    entry.correctionChanged =
        !SameMatrix(BoJointGetMatrix(joint), BoJointGetMatrix(other));
    BoJointSlot slots[BO_JOINT_SLOTS];
    // Filled per joint, then filtered, so each BoReportCompareJoint ends with at most one column
    // per axis.
    const int count = BoJointGetSlots(joint, slots);
    for (int i = 0; i < count; i++) {
      const int chn = slots[i].column;
      // Skips slots outside columns 1..width (row buffers are indexed from 1, with slot 0 unused)
      // and every channel that is not a rotation.
      if (chn < 1 || chn > width || !BoChannelIsRotation(slots[i].code)) continue;
      // Maps the axis letter onto the z, y, x order of zyxColumns and kZyx: 'z' gives 0, 'y' gives
      // 1, 'x' gives 2.
      const int zyx = 'z' - BoChannelAxis(slots[i].code);
      // Only the first rotation slot of each axis is kept; a 0 entry means the joint has no
      // rotation on that axis inside the row.
      if (entry.zyxColumns[zyx] == 0) entry.zyxColumns[zyx] = chn;
    }
    // Every bin starts as NaN, meaning no compared row has fallen into it yet; Figure breaks its
    // line at such bins.
    entry.bins.assign(static_cast<size_t>(self->bins), NAN);
  }
}

// The reading state: the row, its two conversions, and the angles of the turns of both,
// per joint its three (or fewer) angles of the first conversion, then of the second.
struct Pass {
  // Row buffers indexed by column from 1: the recorded row as read, and the same row after each
  // body's conversion.
  std::vector<float> recorded, first, second;
  // Scratch space of up to six angles per joint (three axes, two conversions), with their sines
  // and cosines filled in one kernel call.
  std::vector<float> angles, sines, cosines;
  BoKernelPath path = BoKernelScalar;
};

// The axis letter each zyxColumns index stands for, in the order the turns are applied.
constexpr char kZyx[3] = {'z', 'y', 'x'};

// Per joint, the angle between its two converted rotations at this row.
void CompareRow(BoReportComparison *self, Pass *pass, long long row) {
  // Gathers, joint by joint, the present z, y, x angles of the first conversion and then of the
  // second into one flat buffer; joints without rotation columns add nothing.
  float *angle = pass->angles.data();
  for (const BoReportCompareJoint &joint : self->joints) {
    for (const std::vector<float> *conversion : {&pass->first, &pass->second}) {
      for (int column : joint.zyxColumns) {
        if (column > 0) *angle++ = (*conversion)[static_cast<size_t>(column)];
      }
    }
  }
  const int count = static_cast<int>(angle - pass->angles.data());
  // One kernel call for the whole row; a row of a take with no rotation columns at all skips it.
  if (count > 0)
    BoKernelSineCosine(pass->path, pass->angles.data(), count, pass->sines.data(),
                       pass->cosines.data());
  // Rows are counted from 1 but binned from 0, so row 1 lands in the first bin.
  const int bin = BoReportTakeBinOf(row - 1, self->rows, self->bins);
  // t walks the flat buffer in exactly the order the gathering loop filled it, which keeps each
  // sine and cosine paired with its joint, conversion and axis.
  size_t t = 0;
  for (BoReportCompareJoint &joint : self->joints) {
    BoReportRotation rotations[2];
    bool finite = true;
    for (BoReportRotation &rotation : rotations) {
      rotation = BoReportRotationIdentity();
      // Each rotation is built from the identity by turning about z, then y, then x, using only
      // the axes the joint has.
      for (int k = 0; k < 3; k++) {
        if (joint.zyxColumns[k] == 0) continue;
        // The sines of a non-finite angle are not used for the joint's statistics: such a row is
        // skipped for this joint below.
        finite = finite && std::isfinite(pass->angles[t]);
        BoReportRotationTurn(&rotation, pass->sines[t], pass->cosines[t], kZyx[k]);
        t++;
      }
    }
    // The continue comes after t has moved past this joint's angles, so skipping a joint never
    // shifts the pairing of the joints after it.
    if (!finite || (joint.zyxColumns[0] | joint.zyxColumns[1] | joint.zyxColumns[2]) == 0)
      continue;
    // The angle of the rotation that takes one result to the other, so two different angle triples
    // describing one rotation give no change.
    const double turn = BoReportRotationAngle(&rotations[0], &rotations[1]);
    joint.rows++;
    joint.sum = joint.sum + turn;
    // largestRow == 0 makes the first compared row set the largest even when its angle does not
    // exceed the starting value, so largestRow always names a compared row.
    if (turn > joint.largest || joint.largestRow == 0) {
      joint.largest = turn;
      joint.largestRow = row;
    }
    // Each bin keeps the largest angle of its rows; with 2000 rows and 800 bins, a bin covers two
    // or three rows and shows their maximum.
    float &most = joint.bins[static_cast<size_t>(bin)];
    if (std::isnan(most) || static_cast<float>(turn) > most)
      most = static_cast<float>(turn);
  }
}

// Reads the recording once and compares its two conversions row by row.
int Compare(BoReportComparison *self, FILE *recording) {
  const int width = self->first.totalChannels;
  BoMotionPlan *plans[2] = {nullptr, nullptr};
  BoMotionRows *rows = nullptr;
  // A row wider than BO_MOTION_MAX_CHANNELS leaves the plans and the reader unmade, so the take
  // fails with the allocation message below.
  if (width <= BO_MOTION_MAX_CHANNELS) {
    plans[0] =
        BoMotionPlanCreate(self->first.hierarchy, std::max(width, 0), BoKernelBest());
    plans[1] =
        BoMotionPlanCreate(self->second.hierarchy, std::max(width, 0), BoKernelBest());
    rows = BoMotionRowsCreate(recording, width);
  }
  int status = 0;
  if (plans[0] == nullptr || plans[1] == nullptr || rows == nullptr) {
    status = Fail("Could not allocate a row of " + Number(width) + " channels.");
  } else {
    Pass pass;
    // One more than the width because columns run from 1 to width and slot 0 stays unused.
    const size_t size = static_cast<size_t>(width) + 1;
    pass.recorded.assign(size, 0.0f);
    pass.first.assign(size, 0.0f);
    pass.second.assign(size, 0.0f);
    // Six angles per joint is the most CompareRow can gather: three axes for each of the two
    // conversions.
    pass.angles.assign(6 * self->joints.size(), 0.0f);
    pass.sines.assign(pass.angles.size(), 0.0f);
    pass.cosines.assign(pass.angles.size(), 0.0f);
    pass.path = BoKernelBest();
    BoMotionRowResult got;
    long long row = 0;
    while ((got = BoMotionRowsNext(rows, pass.recorded.data(), nullptr)) ==
           BoMotionRowRead) {
      row++;
      // Both copies start again from the recorded row every row, because BoMotionPlanCorrect
      // converts the buffer in place.
      pass.first = pass.recorded;
      pass.second = pass.recorded;
      BoMotionPlanCorrect(plans[0], pass.first.data());
      BoMotionPlanCorrect(plans[1], pass.second.data());
      // Each value is turned into what its written text would read back as, so the comparison sees
      // the values as they would be written rather than the unrounded floats.
      for (size_t c = 1; c < size; c++) {
        pass.first[c] = BoReportTakeAsWritten(pass.first[c]);
        pass.second[c] = BoReportTakeAsWritten(pass.second[c]);
      }
      CompareRow(self, &pass, row);
    }
    // errno is taken before Fail prints, so the reason describes the read failure and not the
    // printing.
    if (got == BoMotionRowError) {
      const int error = errno;
      Fail("Could not read the motion file '" + self->recording + "'.");
      BoRunPrintReason(self->recording, error);
      status = 1;
    }
  }
  // Reached on the failure path as well as after the loop, so the reader and both plans are
  // deleted on either outcome.
  BoMotionRowsDelete(rows);
  BoMotionPlanDelete(plans[0]);
  BoMotionPlanDelete(plans[1]);
  return status;
}

// Whether `path` names an input of the take (or of the call).
bool NamesAnInput(const BoReportComparison *self, const std::string &path) {
  // The take's own inputs: the three bodies, the capture file, the motion file and the moved-aside
  // file.
  const std::string inputs[] = {self->oldBody, self->newBody,        self->againstBody,
                                self->capture, self->first.fileName, self->first.newMove};
  std::vector<std::string> keys = BoReportPathKeys(path);
  for (const std::string &input : inputs) {
    // A literal match first, then a match on any path key, so another spelling of the same file (a
    // link, or "./" in front) is also caught.
    if (input == path) return true;
    for (const std::string &key : BoReportPathKeys(input))
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) return true;
  }
  // callInputs holds the keys of every input of a call of many takes; for a single take it is
  // empty, so this loop finds nothing.
  for (const std::string &key : keys)
    if (self->callInputs.count(key) > 0) return true;
  return false;
}

// The page: its parts top-down.
constexpr size_t kMaxShown = 300;
// The height of every plot's SVG coordinate space; the width is two units per bin.
constexpr int kPlotHeight = 1000;

// Section 1: one table row per fact, with the largest change and where it happens, or a
// placeholder when no joint was compared.
void Facts(BoHtml *page, const BoReportComparison *self) {
  int changed = 0, corrections = 0;
  for (const BoReportCompareJoint &joint : self->joints) {
    changed += Changes(joint);
    corrections += Changes(joint) && joint.correctionChanged;
  }
  // Ranked order puts the largest compared change first, so this is the joint the facts name; -1
  // means no joint has a compared row.
  const int largest = BoReportCompareLargestJoint(self);
  const std::string most =
      largest < 0
          ? "\xE2\x80\x93"
          : Degrees(self->joints[static_cast<size_t>(largest)].largest) + " (joint " +
                self->joints[static_cast<size_t>(largest)].joint->name + ", row " +
                Number(self->joints[static_cast<size_t>(largest)].largestRow) + ")";
  const std::pair<const char *, std::string> facts[] = {
      {"Old body", self->oldBody},
      {"New body", self->newBody},
      {"Compared with", self->againstBody},
      {"Capture file", self->capture},
      {"Motion file", self->first.fileName},
      {"Recording read", self->recording},
      {"Rows", Number(self->rows)},
      {"Joints that change", Number(changed)},
      {"Of them with another correction", Number(corrections)},
      {"Largest change", most}};
  BoHtmlOpen(page, "section", {{"id", "numbers"}});
  BoHtmlLeaf(page, "h2", {}, "1. The comparison in numbers");
  BoHtmlOpen(page, "div", {{"class", "scroll"}});
  BoHtmlOpen(page, "table", {{"class", "facts"}});
  for (const auto &[what, value] : facts) {
    BoHtmlOpen(page, "tr");
    BoHtmlLeaf(page, "th", {}, what);
    BoHtmlLeaf(page, "td", {}, value, kMaxShown);
    BoHtmlClose(page, "tr");
  }
  BoHtmlClose(page, "table");
  BoHtmlClose(page, "div");
  BoHtmlClose(page, "section");
}

// Section 2: every joint in ranked order, compared joints by largest change first, then the
// uncompared ones with placeholders in the three number columns.
void JointTable(BoHtml *page, const BoReportComparison *self) {
  BoHtmlOpen(page, "section", {{"id", "joints"}});
  BoHtmlLeaf(page, "h2", {}, "2. Joints by their largest change");
  BoHtmlLeaf(page, "p", {{"class", "note"}},
             "Change: the angle of the rotation that takes the joint's rotation as "
             "converted with the new body to its rotation as converted with the other "
             "one; two triples of angles of one rotation differ by none.");
  BoHtmlOpen(page, "div", {{"class", "scroll"}});
  BoHtmlOpen(page, "table", {{"class", "joints"}});
  BoHtmlOpen(page, "thead");
  BoHtmlOpen(page, "tr");
  for (const char *head :
       {"Joint", "Largest change", "Mean change", "Row of the largest", "Correction"})
    BoHtmlLeaf(page, "th", {}, head);
  BoHtmlClose(page, "tr");
  BoHtmlClose(page, "thead");
  BoHtmlOpen(page, "tbody");
  for (size_t j : BoReportCompareRanked(self)) {
    const BoReportCompareJoint &joint = self->joints[j];
    const bool compared = joint.rows > 0;
    BoHtmlOpen(page, "tr");
    BoHtmlOpen(page, "td");
    BoHtmlLeaf(page, "b", {}, joint.joint->name, kMaxShown);
    BoHtmlClose(page, "td");
    BoHtmlLeaf(page, "td", {{"class", "num"}},
               compared ? Degrees(joint.largest) : "\xE2\x80\x93");
    BoHtmlLeaf(page, "td", {{"class", "num"}},
               compared ? Degrees(Mean(joint)) : "\xE2\x80\x93");
    BoHtmlLeaf(page, "td", {{"class", "num"}},
               compared ? Number(joint.largestRow) : "\xE2\x80\x93");
    BoHtmlOpen(page, "td");
    BoHtmlLeaf(page, "span", {{"class", joint.correctionChanged ? "yes" : "no"}},
               joint.correctionChanged ? "changed" : "the same");
    BoHtmlClose(page, "td");
    BoHtmlClose(page, "tr");
  }
  BoHtmlClose(page, "tbody");
  BoHtmlClose(page, "table");
  BoHtmlClose(page, "div");
  BoHtmlClose(page, "section");
}

// A joint's largest angle per bin over the rows, from 0 at the bottom to `top`.
void Figure(BoHtml *page, const BoReportComparison *self,
            const BoReportCompareJoint &joint) {
  // The vertical scale runs to the largest change rounded up to a whole degree and is never below
  // 1: a largest of 37.2 gives a top of 38, one of 0.3 a top of 1.
  const double top = std::max(1.0, std::ceil(joint.largest));
  // At least one column so the viewBox never has zero width for a take with no rows.
  const int columns = std::max(self->bins, 1);
  BoHtmlOpen(page, "figure", {{"class", "plot"}});
  BoHtmlOpen(page, "figcaption");
  BoHtmlLeaf(page, "b", {}, joint.joint->name, kMaxShown);
  BoHtmlText(page, ": largest change " + Degrees(joint.largest) + " at row " +
                       Number(joint.largestRow) + ", mean " + Degrees(Mean(joint)));
  BoHtmlClose(page, "figcaption");
  BoHtmlOpen(page, "div", {{"class", "chan"}});
  BoHtmlOpen(page, "div", {{"class", "yl"}});
  BoHtmlLeaf(page, "span", {{"class", "tick"}, {"style", "top:0%"}},
             BoReportFixed(top, 0) + "\xC2\xB0");
  BoHtmlLeaf(page, "span", {{"class", "zero"}, {"style", "top:100%"}}, "0\xC2\xB0");
  BoHtmlClose(page, "div");
  BoHtmlOpen(
      page, "svg",
      {{"xmlns", "http://www.w3.org/2000/svg"},
       {"viewBox", "0 0 " + Number(2 * columns) + " " + Number(kPlotHeight)},
       {"preserveAspectRatio", "none"},
       {"role", "img"},
       {"aria-label", std::string("change of ") + joint.joint->name + " over the rows"}});
  std::string d;
  bool drawing = false;
  for (int b = 0; b < self->bins; b++) {
    const float value = joint.bins[static_cast<size_t>(b)];
    if (std::isnan(value)) {
      drawing = false;
      continue;
    }
    // Scaled to the plot height and flipped, since SVG y grows downwards: with top 38 a value of
    // 19 gives y 500, a value of 0 gives y 1000.
    const long long y = std::llround(kPlotHeight - value / top * kPlotHeight);
    // One level across the bin's width: from its left edge to its right one.
    for (int x : {2 * b, 2 * b + 2}) {
      // A bin's left edge starts a new subpath with 'M' only after a gap; otherwise it joins the
      // previous bin with a vertical step, and every right edge is an 'L'.
      d += drawing || x != 2 * b ? 'L' : 'M';
      d += Number(x);
      d += ' ';
      d += Number(y);
    }
    drawing = true;
  }
  BoHtmlEmpty(page, "line",
              {{"class", "grid zero"},
               {"x1", "0"},
               {"x2", Number(2 * columns)},
               {"y1", Number(kPlotHeight)},
               {"y2", Number(kPlotHeight)}});
  // With every bin NaN there is no path, only the zero line.
  if (!d.empty()) BoHtmlEmpty(page, "path", {{"class", "conv"}, {"d", d}});
  BoHtmlClose(page, "svg");
  BoHtmlClose(page, "div");
  BoHtmlOpen(page, "div", {{"class", "xl"}});
  BoHtmlLeaf(page, "span", {{"class", "axisname first"}}, "row");
  BoHtmlLeaf(page, "span", {{"class", "row first"}, {"style", "left:0%"}}, "1");
  // A take of one row labels only its first row, so the two labels never overlap.
  if (self->rows > 1)
    BoHtmlLeaf(page, "span", {{"class", "row last"}, {"style", "left:100%"}},
               Number(self->rows));
  BoHtmlClose(page, "div");
  BoHtmlClose(page, "figure");
}

// Section 3: joints in ranked order, at most BO_REPORT_COMPARE_FIGURES of them.
void Figures(BoHtml *page, const BoReportComparison *self) {
  BoHtmlOpen(page, "section", {{"id", "plots"}});
  BoHtmlLeaf(page, "h2", {}, "3. The joints that change most");
  int drawn = 0;
  for (size_t j : BoReportCompareRanked(self)) {
    // The ranking puts larger changes first, so the first joint that does not change ends the
    // figures.
    if (drawn == BO_REPORT_COMPARE_FIGURES || !Changes(self->joints[j])) break;
    Figure(page, self, self->joints[j]);
    drawn++;
  }
  if (drawn == 0) BoHtmlLeaf(page, "p", {}, "No joint changes.");
  BoHtmlClose(page, "section");
}

// The page is good only when the HTML writer reported no failure, the flush succeeded and the
// stream shows no error; WriteOutput removes it otherwise.
bool PageWrite(const BoReportComparison *self, FILE *out) {
  BoHtml page{out, {}};
  BoHtmlRaw(&page, "<!DOCTYPE html>\n<html lang=\"en\"><head>\n");
  BoHtmlRaw(&page, BoHtmlHead);
  BoHtmlLeaf(&page, "title", {}, "trelvin-report: " + self->first.fileName + " compared",
             kMaxShown);
  BoHtmlRaw(&page, "</head>");
  BoHtmlOpen(&page, "body");
  BoHtmlOpen(&page, "main");
  BoHtmlLeaf(&page, "h1", {},
             "What " + self->againstBody + " changes in " + self->first.fileName,
             kMaxShown);
  BoHtmlLeaf(&page, "p", {{"class", "state"}},
             "Every row converted with " + self->newBody + " and with " +
                 self->againstBody + ", and each joint's two results compared.",
             kMaxShown);
  Facts(&page, self);
  JointTable(&page, self);
  Figures(&page, self);
  BoHtmlClose(&page, "main");
  BoHtmlClose(&page, "body");
  BoHtmlRaw(&page, "</html>\n");
  BoHtmlFlush(&page);
  return page.ok && std::fflush(out) == 0 && !std::ferror(out);
}

// The same facts as the page as one JSON object: the inputs, the row count, the largest change and
// its joint (null when none was compared), then the joints in ranked order.
bool JsonWrite(const BoReportComparison *self, FILE *out) {
  BoJson json = BoJsonCreate(out);
  BoJsonOpenObject(&json, true);
  const std::pair<const char *, const std::string *> texts[] = {
      {"oldBody", &self->oldBody},           {"newBody", &self->newBody},
      {"againstBody", &self->againstBody},   {"capture", &self->capture},
      {"motionFile", &self->first.fileName}, {"recording", &self->recording}};
  for (const auto &[key, value] : texts) {
    BoJsonKey(&json, key);
    BoJsonString(&json, *value);
  }
  BoJsonKey(&json, "rows");
  BoJsonInteger(&json, self->rows);
  const int largest = BoReportCompareLargestJoint(self);
  BoJsonKey(&json, "largestChange");
  largest < 0 ? BoJsonNull(&json)
              : BoJsonFixed(&json, self->joints[static_cast<size_t>(largest)].largest);
  BoJsonKey(&json, "largestJoint");
  largest < 0
      ? BoJsonNull(&json)
      : BoJsonString(&json, self->joints[static_cast<size_t>(largest)].joint->name);
  BoJsonKey(&json, "joints");
  BoJsonOpenArray(&json, true);
  for (size_t j : BoReportCompareRanked(self)) {
    const BoReportCompareJoint &joint = self->joints[j];
    const bool compared = joint.rows > 0;
    BoJsonOpenObject(&json);
    BoJsonKey(&json, "name");
    BoJsonString(&json, joint.joint->name);
    BoJsonKey(&json, "correctionChanged");
    BoJsonBool(&json, joint.correctionChanged);
    BoJsonKey(&json, "changes");
    BoJsonBool(&json, Changes(joint));
    BoJsonKey(&json, "rows");
    BoJsonInteger(&json, joint.rows);
    BoJsonKey(&json, "largestChange");
    compared ? BoJsonFixed(&json, joint.largest) : BoJsonNull(&json);
    BoJsonKey(&json, "meanChange");
    compared ? BoJsonFixed(&json, Mean(joint)) : BoJsonNull(&json);
    BoJsonKey(&json, "largestRow");
    compared ? BoJsonInteger(&json, joint.largestRow) : BoJsonNull(&json);
    BoJsonClose(&json);
  }
  // The first close ends the joints array, the second the top-level object.
  BoJsonClose(&json);
  BoJsonClose(&json);
  return BoJsonEnd(&json);
}

// Folders are made only under --out; beside the motion file they already exist.
int WriteOutput(const BoReportComparison *self, const std::string &path, bool json) {
  if (!self->outDir.empty()) BoReportMakeFolders(path);
  FILE *out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return Fail("Could not write the report '" + path + "'.");
  const bool written = json ? JsonWrite(self, out) : PageWrite(self, out);
  // fclose runs and is checked even when writing failed, and a file that is not whole is removed
  // so no partial report is left.
  if (std::fclose(out) != 0 || !written) {
    std::remove(path.c_str());
    return Fail("Could not write the report '" + path + "'.");
  }
  return 0;
}

}  // namespace

// Reads the old body twice, once with each new body, into first and second, so the two conversions
// come from the same old body and differ only in the new one.
int BoReportCompareReadBodies(BoReportComparison *self, const char *oldBody,
                              const char *newBody, const char *againstBody) {
  self->oldBody = oldBody;
  self->newBody = newBody;
  self->againstBody = againstBody;
  BoRunInputs *pairs[2] = {&self->first, &self->second};
  const char *news[2] = {newBody, againstBody};
  for (int k = 0; k < 2; k++) {
    const BoRunResult bodies = BoRunReadBodies(pairs[k], oldBody, news[k]);
    // A body that could not be opened is named together with the system's reason.
    if (bodies == BoRunNoOldBody || bodies == BoRunNoNewBody) {
      const char *path = bodies == BoRunNoOldBody ? oldBody : news[k];
      return FailWithReason(BoRunOpenFailureLine(bodies, path), path);
    }
    // A body that opened but could not be read prints the reason for the file the reader recorded
    // as failing.
    if (bodies == BoRunReadError) {
      BoRunPrintReason(pairs[k]->failedPath, pairs[k]->failedError);
      return 1;
    }
  }
  return 0;
}

// Both inputs read the same capture file, so both share the motion file, its row width and its
// recording.
int BoReportCompareReadTake(BoReportComparison *self, const char *capture,
                            const char *page, const char *json, bool besideMotion) {
  self->capture = capture;
  for (BoRunInputs *inputs : {&self->first, &self->second}) {
    const BoRunResult captured = BoRunReadCapture(inputs, capture);
    if (captured == BoRunNoCapture)
      return FailWithReason(BoRunOpenFailureLine(captured, capture), capture);
    if (captured == BoRunReadError) {
      BoRunPrintReason(inputs->failedPath, inputs->failedError);
      return 1;
    }
  }
  // Only the first reading is checked, as both read the same capture file.
  if (!self->first.motionNamed)
    return Fail("The capture file '" + self->capture + "' names no motion file.");
  const std::string beside =
      BoReportOutputStem(self->first.fileName, self->outDir) + ".compared";
  // An explicit page wins; otherwise the page goes beside the motion file when besideMotion is set
  // or when no JSON path was given, so a single take given only a JSON path gets no page.
  self->pagePath = page != nullptr                   ? page
                   : besideMotion || json == nullptr ? beside + ".html"
                                                     : "";
  // JSON is written beside the motion file only for takes of a call of many (besideMotion); a
  // single take writes JSON only to an explicit path.
  self->jsonPath = json != nullptr ? json : besideMotion ? beside + ".json" : "";
  // The check runs before anything is read or written, so a refused take creates no file.
  for (const std::string &path : {self->pagePath, self->jsonPath}) {
    if (!path.empty() && NamesAnInput(self, path))
      return Fail("The report '" + path + "' would overwrite an input.");
  }
  // The moved-aside file when trelvin has run, else the motion file, so the comparison always
  // starts from the recording.
  self->recording = BoReportRecordingOf(&self->first);
  BbFileInfo *recording = BoFileCreateInfo(self->recording.c_str(), "r");
  if (recording == nullptr) {
    return FailWithReason("Could not open the motion file '" + self->recording + "'.",
                          self->recording);
  }
  // The rows are counted first so the bins can be sized before any row is compared; a negative
  // count means the read failed.
  self->rows = BoReportTakeCountRows(recording->stream);
  int status = 0;
  if (self->rows < 0) {
    const int error = errno;
    recording->line = 0;
    BoFileWarnReadError(recording);
    BoRunPrintReason(self->recording, error);
    status = 1;
  } else {
    // Counting consumed the stream, so it is rewound before Compare reads it again from the first
    // row.
    std::rewind(recording->stream);
    // At most BO_REPORT_BINS bins, one per row for short takes: 120 rows give 120 bins, 5000 rows
    // give 800; a take of no rows gets no bins.
    self->bins = static_cast<int>(std::min<long long>(self->rows, BO_REPORT_BINS));
    SetUpJoints(self);
    status = Compare(self, recording->stream);
  }
  BoFileDeleteInfo(recording);
  return status;
}

// The page is written first and then the JSON; the signals in BoStopAddSignals are held back for
// the whole writing.
int BoReportCompareWriteOutputs(const BoReportComparison *self) {
  sigset_t stops, saved;
  sigemptyset(&stops);
  BoStopAddSignals(&stops);
  sigprocmask(SIG_BLOCK, &stops, &saved);
  int status = 0;
  if (!self->pagePath.empty() && WriteOutput(self, self->pagePath, false) != 0) {
    status = 1;
  } else if (!self->jsonPath.empty() && WriteOutput(self, self->jsonPath, true) != 0) {
    // When the JSON fails, the page already written is removed too, so a take never ends with only
    // half of its outputs.
    if (!self->pagePath.empty()) std::remove(self->pagePath.c_str());
    status = 1;
  }
  // The earlier mask is restored; a signal that arrived while writing is delivered only now, once
  // the outputs are whole or removed.
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return status;
}

// The top-ranked joint is the one with the largest compared change; -1 when there are no joints or
// even the top one has no compared rows, which ranking means none has.
int BoReportCompareLargestJoint(const BoReportComparison *self) {
  const std::vector<size_t> ranked = BoReportCompareRanked(self);
  if (ranked.empty() || self->joints[ranked[0]].rows == 0) return -1;
  return static_cast<int>(ranked[0]);
}

// Compared joints come before uncompared ones, then larger changes first; the stable sort keeps
// hierarchy order among ties, so two joints of 5.00 keep their order.
std::vector<size_t> BoReportCompareRanked(const BoReportComparison *self) {
  std::vector<size_t> ranked(self->joints.size());
  for (size_t j = 0; j < ranked.size(); j++) ranked[j] = j;
  std::stable_sort(ranked.begin(), ranked.end(), [self](size_t a, size_t b) {
    const BoReportCompareJoint &x = self->joints[a], &y = self->joints[b];
    if ((x.rows > 0) != (y.rows > 0)) return x.rows > 0;
    return x.largest > y.largest;
  });
  return ranked;
}

// Prints a line per output written, then either "No joint changes." or the counts and the joint
// with the largest change.
void BoReportComparePrint(const BoReportComparison *self) {
  for (const std::string &path : {self->pagePath, self->jsonPath}) {
    if (!path.empty()) std::printf("Wrote the report '%s'.\n", path.c_str());
  }
  int changed = 0, corrections = 0;
  for (const BoReportCompareJoint &joint : self->joints) {
    changed += Changes(joint);
    corrections += Changes(joint) && joint.correctionChanged;
  }
  const int largest = BoReportCompareLargestJoint(self);
  // Returns before the largest joint is looked up, so that lookup is used only when some joint
  // changes.
  if (changed == 0) {
    std::printf("No joint changes.\n");
    return;
  }
  const BoReportCompareJoint &most = self->joints[static_cast<size_t>(largest)];
  std::printf("Joints that change: %d (%d of them with another correction).\n", changed,
              corrections);
  std::printf("Largest change: %s degrees, joint '%s', row %lld.\n",
              BoReportFixed(most.largest, 2).c_str(), most.joint->name, most.largestRow);
}

// Gives back both inputs and empties the joint list and the call's input keys; it is called after
// failed reads as well.
void BoReportCompareRelease(BoReportComparison *self) {
  BoRunReleaseInputs(&self->first);
  BoRunReleaseInputs(&self->second);
  self->joints.clear();
  self->callInputs.clear();
}

namespace {

// One take of a call of many, as the index shows it.
struct Summary {
  std::string capture, reason, page, json, joint;
  // Set only by a successful Decode; Group and Above treat a take without it as unreadable.
  bool read = false;
  double largest = 0.0;
  long long row = 0, rows = 0;
  int changed = 0, corrections = 0;
};

// One "key<TAB>value" line per field, values escaped with BoReportSummaryEscape, and a final "end"
// line so Decode can tell data cut short from whole data.
std::string Encode(const BoReportComparison *self) {
  const int largest = BoReportCompareLargestJoint(self);
  int changed = 0, corrections = 0;
  for (const BoReportCompareJoint &joint : self->joints) {
    changed += Changes(joint);
    corrections += Changes(joint) && joint.correctionChanged;
  }
  char value[64];
  // Seventeen significant digits let the parent read back the same double the worker computed, so
  // the index ranks and prints exactly the take's largest change.
  std::snprintf(value, sizeof value, "%.17g",
                largest < 0 ? 0.0 : self->joints[static_cast<size_t>(largest)].largest);
  const std::pair<const char *, std::string> fields[] = {
      {"page", self->pagePath},
      {"json", self->jsonPath},
      {"largest", value},
      {"joint",
       largest < 0 ? "" : self->joints[static_cast<size_t>(largest)].joint->name},
      {"row",
       Number(largest < 0 ? 0 : self->joints[static_cast<size_t>(largest)].largestRow)},
      {"rows", Number(self->rows)},
      {"changed", Number(changed)},
      {"corrections", Number(corrections)},
      {"end", ""}};
  std::string out;
  for (const auto &[key, text] : fields)
    out += std::string(key) + "\t" + BoReportSummaryEscape(text) + "\n";
  return out;
}

// Each line must hold a tab before its newline, and data whose last line has no newline fails; a
// key given twice keeps its last value.
bool Decode(const std::string &data, Summary *summary) {
  std::map<std::string, std::string> fields;
  size_t at = 0;
  while (at < data.size()) {
    const size_t end = data.find('\n', at);
    const size_t tab = data.find('\t', at);
    if (end == std::string::npos || tab == std::string::npos || tab > end) return false;
    fields[data.substr(at, tab - at)] =
        BoReportSummaryUnescape(data.substr(tab + 1, end - tab - 1));
    at = end + 1;
  }
  // Without the "end" field the data counts as cut short and the take is listed as unreadable.
  if (fields.count("end") == 0) return false;
  // Fields that are missing read as empty through the map's operator[], giving empty texts and
  // zero numbers.
  summary->page = fields["page"];
  summary->json = fields["json"];
  summary->largest = std::strtod(fields["largest"].c_str(), nullptr);
  summary->joint = fields["joint"];
  summary->row = std::strtoll(fields["row"].c_str(), nullptr, 10);
  summary->rows = std::strtoll(fields["rows"].c_str(), nullptr, 10);
  summary->changed = std::atoi(fields["changed"].c_str());
  summary->corrections = std::atoi(fields["corrections"].c_str());
  summary->read = true;
  return true;
}

// The reason of a take that sent no summary: how its worker ended, or its last lines.
std::string Reason(const BoBatchTake &take) {
  if (take.signal != 0)
    return "its worker was ended by signal " + Number(take.signal) + " (" +
           strsignal(take.signal) + ")";
  // Trailing newlines are dropped so the last line found is the last one with text.
  std::string output = take.output;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  size_t line = output.rfind('\n');
  // When the last line starts with "Reason:\t", the line before it is taken too, so a message and
  // its reason both reach the index, joined by a space once the newline and tab are replaced.
  if (output.compare(line == std::string::npos ? 0 : line + 1, 8, "Reason:\t") == 0 &&
      line != std::string::npos && line > 0)
    line = output.rfind('\n', line - 1);
  std::string last = line == std::string::npos ? output : output.substr(line + 1);
  if (last.empty()) return "its worker ended with status " + Number(take.status);
  std::replace(last.begin(), last.end(), '\n', ' ');
  std::replace(last.begin(), last.end(), '\t', ' ');
  return last;
}

// The facts of a call of many takes and every take's summary; a negative limit means no limit was
// given.
struct Index {
  std::string oldBody, newBody, againstBody, page, json;
  std::vector<Summary> takes;
  double limit = -1.0;
};

// The takes in the order of the index: could not be read; change, largest first; do
// not change.
std::vector<size_t> Group(const Index &index, int group) {
  std::vector<size_t> takes;
  for (size_t k = 0; k < index.takes.size(); k++) {
    const Summary &take = index.takes[k];
    const int of = !take.read ? 0 : take.largest > BO_REPORT_COMPARE_NONE ? 1 : 2;
    if (of == group) takes.push_back(k);
  }
  if (group == 1)
    std::stable_sort(takes.begin(), takes.end(), [&index](size_t a, size_t b) {
      return index.takes[a].largest > index.takes[b].largest;
    });
  return takes;
}

// Only read takes count, and only those strictly above the limit.
long long Above(const Index &index) {
  long long above = 0;
  for (const Summary &take : index.takes)
    above += take.read && take.largest > index.limit;
  return above;
}

// Singular or plural by each count: 1, 3 and 0 give "1 take could not be read, 3 change, 0 do not
// change."
std::string Sentence(const Index &index) {
  const size_t groups[3] = {Group(index, 0).size(), Group(index, 1).size(),
                            Group(index, 2).size()};
  std::string text = Number(static_cast<long long>(groups[0])) +
                     (groups[0] == 1 ? " take" : " takes") + " could not be read, " +
                     Number(static_cast<long long>(groups[1])) +
                     (groups[1] == 1 ? " changes" : " change") + ", " +
                     Number(static_cast<long long>(groups[2])) +
                     (groups[2] == 1 ? " does" : " do") + " not change.";
  return text;
}

// The limit is printed with two decimals; 2.5 with no take above gives "No take changes by more
// than 2.50 degrees."
std::string LimitLine(double limit, long long above) {
  const std::string degrees = BoReportFixed(limit, 2) + " degrees.";
  if (above == 0) return "No take changes by more than " + degrees;
  return Number(above) + (above == 1 ? " take changes" : " takes change") +
         " by more than " + degrees;
}

// A take's page as a path relative to the index page's folder, worked out lexically, so the link
// works when the index is opened from there: index out/all.html and page
// out/a/walk.dat.compared.html give a/walk.dat.compared.html.
std::string Link(const Index &index, const std::string &path) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::absolute(fs::path(index.page)).lexically_normal().parent_path();
  const fs::path target = fs::absolute(fs::path(path)).lexically_normal();
  const fs::path relative = target.lexically_relative(folder);
  // When no relative path can be formed, the absolute target is used instead.
  return relative.empty() ? target.string() : relative.string();
}

// The index page: the call's facts, the summary sentence, the limit line when a limit was given,
// then one section per group.
bool IndexPageWrite(const Index &index, FILE *out) {
  BoHtml page{out, {}};
  BoHtmlRaw(&page, "<!DOCTYPE html>\n<html lang=\"en\"><head>\n");
  BoHtmlRaw(&page, BoHtmlHead);
  BoHtmlLeaf(&page, "title", {},
             "trelvin-report: " + Number(static_cast<long long>(index.takes.size())) +
                 " takes compared");
  BoHtmlRaw(&page, "</head>");
  BoHtmlOpen(&page, "body");
  BoHtmlOpen(&page, "main", {{"class", "index"}});
  BoHtmlLeaf(&page, "h1", {},
             "What " + index.againstBody + " changes in " +
                 Number(static_cast<long long>(index.takes.size())) + " takes",
             kMaxShown);
  BoHtmlOpen(&page, "div", {{"class", "scroll"}});
  BoHtmlOpen(&page, "table", {{"class", "facts"}});
  const std::pair<const char *, std::string> facts[] = {
      {"Old body", index.oldBody},
      {"New body", index.newBody},
      {"Compared with", index.againstBody},
      {"Takes", Number(static_cast<long long>(index.takes.size()))}};
  for (const auto &[what, value] : facts) {
    BoHtmlOpen(&page, "tr");
    BoHtmlLeaf(&page, "th", {}, what);
    BoHtmlLeaf(&page, "td", {}, value, kMaxShown);
    BoHtmlClose(&page, "tr");
  }
  BoHtmlClose(&page, "table");
  BoHtmlClose(&page, "div");
  BoHtmlLeaf(&page, "p", {{"class", "state"}, {"id", "summary"}}, Sentence(index));
  if (index.limit >= 0)
    BoHtmlLeaf(&page, "p", {{"class", "state warn"}},
               LimitLine(index.limit, Above(index)));
  const char *const headings[3] = {"Could not be read", "Change, largest first",
                                   "No change"};
  const char *const ids[3] = {"unread", "look", "clean"};
  for (int group = 0; group < 3; group++) {
    const std::vector<size_t> takes = Group(index, group);
    BoHtmlOpen(&page, "section", {{"id", ids[group]}});
    BoHtmlLeaf(&page, "h2", {},
               std::string(headings[group]) + " (" +
                   Number(static_cast<long long>(takes.size())) + ")");
    BoHtmlOpen(&page, "ul", {{"class", std::string("takes ") + ids[group]}});
    for (size_t k : takes) {
      const Summary &take = index.takes[k];
      // Unreadable and changed takes carry the class "take"; takes that do not change get an empty
      // class.
      BoHtmlOpen(&page, "li", {{"class", group == 2 ? "" : "take"}});
      if (group == 0) {
        BoHtmlLeaf(&page, "b", {}, take.capture, kMaxShown);
        BoHtmlText(&page, ": " + take.reason, kMaxShown);
      } else {
        // Read takes link to their own page through the relative path from Link.
        BoHtmlLeaf(&page, "a", {{"href", BoHtmlPathHref(Link(index, take.page))}},
                   take.capture, kMaxShown);
        if (group == 1) {
          BoHtmlText(&page, " \xE2\x80\x94 largest change " + Degrees(take.largest) +
                                ", joint ");
          BoHtmlText(&page, take.joint, kMaxShown);
          BoHtmlText(&page, ", row " + Number(take.row) + ".");
          BoHtmlLeaf(&page, "span", {{"class", "meta"}},
                     Number(take.changed) + " joints change, " +
                         Number(take.corrections) + " of them with another correction; " +
                         Number(take.rows) + " rows.");
        }
      }
      BoHtmlClose(&page, "li");
    }
    BoHtmlClose(&page, "ul");
    BoHtmlClose(&page, "section");
  }
  BoHtmlClose(&page, "main");
  BoHtmlClose(&page, "body");
  BoHtmlRaw(&page, "</html>\n");
  BoHtmlFlush(&page);
  return page.ok && std::fflush(out) == 0 && !std::ferror(out);
}

// The index as JSON: the call's facts, the summary and limit, then an array per group; unreadable
// takes carry only capture and reason.
bool IndexJsonWrite(const Index &index, FILE *out) {
  BoJson json = BoJsonCreate(out);
  BoJsonOpenObject(&json, true);
  const std::pair<const char *, const std::string *> texts[] = {
      {"oldBody", &index.oldBody},
      {"newBody", &index.newBody},
      {"againstBody", &index.againstBody},
      {"page", &index.page}};
  for (const auto &[key, value] : texts) {
    BoJsonKey(&json, key);
    BoJsonString(&json, *value);
  }
  BoJsonKey(&json, "takes");
  BoJsonInteger(&json, static_cast<long long>(index.takes.size()));
  BoJsonKey(&json, "summary");
  BoJsonString(&json, Sentence(index));
  BoJsonKey(&json, "failAbove");
  index.limit >= 0 ? BoJsonFixed(&json, index.limit) : BoJsonNull(&json);
  BoJsonKey(&json, "above");
  index.limit >= 0 ? BoJsonInteger(&json, Above(index)) : BoJsonNull(&json);
  const char *const keys[3] = {"unread", "look", "clean"};
  for (int group = 0; group < 3; group++) {
    BoJsonKey(&json, keys[group]);
    BoJsonOpenArray(&json, true);
    for (size_t k : Group(index, group)) {
      const Summary &take = index.takes[k];
      BoJsonOpenObject(&json);
      BoJsonKey(&json, "capture");
      BoJsonString(&json, take.capture);
      if (!take.read) {
        BoJsonKey(&json, "reason");
        BoJsonString(&json, take.reason);
      } else {
        BoJsonKey(&json, "page");
        BoJsonString(&json, take.page);
        BoJsonKey(&json, "json");
        BoJsonString(&json, take.json);
        BoJsonKey(&json, "link");
        BoJsonString(&json, Link(index, take.page));
        BoJsonKey(&json, "rows");
        BoJsonInteger(&json, take.rows);
        BoJsonKey(&json, "largestChange");
        BoJsonFixed(&json, take.largest);
        BoJsonKey(&json, "largestJoint");
        // A take with no compared joint sends an empty joint name, which appears as null here.
        take.joint.empty() ? BoJsonNull(&json) : BoJsonString(&json, take.joint);
        BoJsonKey(&json, "largestRow");
        BoJsonInteger(&json, take.row);
        BoJsonKey(&json, "jointsChanged");
        BoJsonInteger(&json, take.changed);
        BoJsonKey(&json, "correctionsChanged");
        BoJsonInteger(&json, take.corrections);
      }
      BoJsonClose(&json);
    }
    BoJsonClose(&json);
  }
  BoJsonClose(&json);
  return BoJsonEnd(&json);
}

// Signals are held back from opening to closing, so an index file is either whole or removed
// before a stop can end the process.
int WriteIndexFile(const Index &index, const std::string &path, bool json) {
  sigset_t stops, saved;
  sigemptyset(&stops);
  BoStopAddSignals(&stops);
  sigprocmask(SIG_BLOCK, &stops, &saved);
  FILE *out = std::fopen(path.c_str(), "w");
  bool written = out != nullptr;
  if (written) {
    written = json ? IndexJsonWrite(index, out) : IndexPageWrite(index, out);
    written = std::fclose(out) == 0 && written;
    if (!written) std::remove(path.c_str());
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (!written) return Fail("Could not write the index '" + path + "'.");
  return 0;
}

// A call of many takes: the takes in workers, each writing its page and JSON beside its
// motion file, then the index.
int CompareMany(BoReportComparison *shared, const std::vector<std::string> &captures,
                const char *page, const char *json, double limit) {
  Index index;
  index.oldBody = shared->oldBody;
  index.newBody = shared->newBody;
  index.againstBody = shared->againstBody;
  index.limit = limit;
  // The default index goes to the current folder, or into --out when one is given.
  const std::string name = "trelvin-report-compared.html";
  index.page = page != nullptr ? page
               : shared->outDir.empty()
                   ? name
                   : (std::filesystem::path(shared->outDir) / name).string();
  // The JSON index follows the page: "all.html" gives "all.json", while a page not ending in
  // ".html", such as "all.htm", gives "all.htm.json".
  if (json != nullptr) {
    index.json = json;
  } else {
    index.json = index.page;
    if (index.json.size() >= 5 &&
        index.json.compare(index.json.size() - 5, 5, ".html") == 0)
      index.json.resize(index.json.size() - 5);
    index.json += ".json";
  }
  // Every input of the call, which no output may name; each motion file compared once
  // (a later capture file naming an earlier one's is listed with its reason); and each
  // take's outputs, told apart where two would be one file (walk.dat.compared.2.html).
  std::vector<std::string> inputs = {shared->oldBody, shared->newBody,
                                     shared->againstBody};
  // Each capture file is read here only to learn its motion file and moved-aside file; a capture
  // that cannot be read adds only itself and is left for its worker to report.
  std::vector<std::string> motions(captures.size());
  for (size_t k = 0; k < captures.size(); k++) {
    inputs.push_back(captures[k]);
    BoRunInputs layout;
    layout.hierarchy = BoHierarchyCreate();
    if (BoRunReadCapture(&layout, captures[k].c_str()) == BoRunDone &&
        layout.motionNamed) {
      motions[k] = layout.fileName;
      inputs.push_back(layout.fileName);
      inputs.push_back(layout.newMove);
    }
    BoRunReleaseInputs(&layout);
  }
  // Every key of every input goes into callInputs, which NamesAnInput checks for each take, so no
  // take's output can overwrite another take's input.
  for (const std::string &input : inputs)
    for (const std::string &key : BoReportPathKeys(input)) shared->callInputs.insert(key);
  index.takes.resize(captures.size());
  std::vector<std::string> run, pages, jsons;
  std::vector<size_t> runIndex;
  std::map<std::string, size_t> owner;
  std::set<std::string> used;
  for (size_t k = 0; k < captures.size(); k++) {
    index.takes[k].capture = captures[k];
    std::string page, json;
    if (!motions[k].empty()) {
      // Motion files are told apart by their first path key, which BoReportPathKeys always
      // returns; the first capture to name a motion file owns it.
      const auto [at, fresh] = owner.emplace(BoReportPathKeys(motions[k]).front(), k);
      // A later capture naming the same motion file is not run; with read false it is listed among
      // the unreadable takes and makes the call end with status 1.
      if (!fresh) {
        index.takes[k].reason = "it names the motion file '" + motions[k] + "', which '" +
                                captures[at->second] +
                                "' of this call names too: it is compared once, there";
        continue;
      }
      const std::string base =
          BoReportOutputStem(motions[k], shared->outDir) + ".compared";
      // Tries base, then base.2, base.3, ... until neither the HTML nor the JSON path is already
      // taken by an earlier take, so a second take that would share walk.dat.compared gets
      // walk.dat.compared.2.
      for (int n = 1;; n++) {
        const std::string stem = n == 1 ? base : base + "." + Number(n);
        std::vector<std::string> keys = BoReportPathKeys(stem + ".html");
        for (const std::string &key : BoReportPathKeys(stem + ".json"))
          keys.push_back(key);
        if (std::none_of(keys.begin(), keys.end(), [&used](const std::string &key) {
              return used.count(key) > 0;
            })) {
          used.insert(keys.begin(), keys.end());
          page = stem + ".html";
          json = stem + ".json";
          break;
        }
      }
    }
    // A take whose motion file was not learned still runs, with no output paths, so its worker
    // reports its own failure.
    run.push_back(captures[k]);
    runIndex.push_back(k);
    pages.push_back(page);
    jsons.push_back(json);
  }
  // The index may name neither an input of the call nor any take's page or JSON.
  for (const std::string &path : {index.page, index.json}) {
    for (const std::string &key : BoReportPathKeys(path)) {
      if (shared->callInputs.count(key) > 0 || used.count(key) > 0)
        return Fail("The index '" + path + "' would overwrite an input.");
    }
  }
  if (!shared->outDir.empty()) {
    BoReportMakeFolders(index.page);
    BoReportMakeFolders(index.json);
  }
  BoBatch batch;
  BoBatchStart(&batch, run, BoBatchProcessors(), "trelvin-report");
  int take;
  // Each value BoBatchNext returns is a take to compare here, indexing run, pages and jsons; the
  // loop ends when it returns a negative value.
  while ((take = BoBatchNext(&batch)) >= 0) {
    const size_t r = static_cast<size_t>(take);
    int status = BoReportCompareReadTake(
        shared, run[r].c_str(), pages[r].empty() ? nullptr : pages[r].c_str(),
        jsons[r].empty() ? nullptr : jsons[r].c_str(), true);
    // Outputs are written only when the take was read, and the summary is sent only when both were
    // written.
    if (status == 0) status = BoReportCompareWriteOutputs(shared);
    if (status == 0) {
      BoReportComparePrint(shared);
      const std::string data = Encode(shared);
      BoBatchSend(&batch, data.data(), data.size());
    }
    // The status sent is 0 or 1 from reading and writing; the limit is not applied per take, only
    // by the index.
    BoBatchExit(&batch, status);
  }
  for (size_t r = 0; r < run.size(); r++) {
    Summary &summary = index.takes[runIndex[r]];
    const BoBatchTake &ended = batch.takes[r];
    // A take that sent no data, ended with a nonzero status or sent data Decode rejects is listed
    // as unreadable, with its reason taken from how its worker ended.
    if (ended.result.empty() || ended.status != 0 || !Decode(ended.result, &summary)) {
      // The summary is reset first, so fields a failed Decode filled in do not survive.
      summary = Summary();
      summary.capture = run[r];
      summary.reason = Reason(ended);
    }
  }
  BoBatchRelease(&batch);
  // The page is written first; when either index file fails the page is removed, and a failed JSON
  // index is removed by WriteIndexFile itself.
  if (WriteIndexFile(index, index.page, false) != 0 ||
      WriteIndexFile(index, index.json, true) != 0) {
    std::remove(index.page.c_str());
    return 1;
  }
  std::printf("Wrote the index '%s'.\nWrote the index '%s'.\n%s\n", index.page.c_str(),
              index.json.c_str(), Sentence(index).c_str());
  if (limit >= 0) std::printf("%s\n", LimitLine(limit, Above(index)).c_str());
  // Exit status: 1 when any take could not be read, else 2 when a limit was given and some take
  // exceeds it, else 0.
  for (const Summary &summary : index.takes)
    if (!summary.read) return 1;
  return limit >= 0 && Above(index) > 0 ? 2 : 0;
}

}  // namespace

// Reads the three bodies once, then compares one take in this process, or many through
// CompareMany; returns 0, 1 on failure, or 2 when a given limit is exceeded.
int BoReportCompareCall(const char *oldBody, const char *newBody, const char *againstBody,
                        const std::vector<std::string> &captures, const char *page,
                        const char *json, double limit, const std::string &outDir) {
  BoReportComparison comparison;
  comparison.outDir = outDir;
  int status = BoReportCompareReadBodies(&comparison, oldBody, newBody, againstBody);
  // More than one capture file goes to CompareMany; otherwise the first capture is compared
  // directly, so captures must hold at least one path.
  if (status == 0 && captures.size() > 1) {
    status = CompareMany(&comparison, captures, page, json, limit);
  } else if (status == 0) {
    // besideMotion is false, so without explicit paths a single take gets only its page beside the
    // motion file.
    status = BoReportCompareReadTake(&comparison, captures[0].c_str(), page, json, false);
    if (status == 0) status = BoReportCompareWriteOutputs(&comparison);
    if (status == 0) {
      BoReportComparePrint(&comparison);
      const int largest = BoReportCompareLargestJoint(&comparison);
      // The largest change must exceed the limit strictly; it counts only when a limit (zero or
      // more) was given.
      const bool above =
          largest >= 0 && comparison.joints[static_cast<size_t>(largest)].largest > limit;
      if (limit >= 0) {
        std::printf("%s\n", LimitLine(limit, above ? 1 : 0).c_str());
        if (above) status = 2;
      }
    }
  }
  // Released on every path, successful or not.
  BoReportCompareRelease(&comparison);
  return status;
}
