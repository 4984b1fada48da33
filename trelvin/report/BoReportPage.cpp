// BoReportPage: the report's HTML, written through a small element writer that escapes
// every text and attribute value it is given. The static head and the styles come from
// BoReportHead.html, embedded at build time.
//
// A joint's figure stacks its rotation channels on one time axis. Each channel is an SVG
// whose view box is two units per pixel column of the time axis wide and 1000 units
// high, stretched to the width of the text column (strokes keep their width); the labels
// are HTML around it, placed in percent of the plot, so they keep their size and stay
// inside the figure at any window width. Column c covers the same rows in every plot and
// is drawn at x = 2c + 1: a stroke from the lowest to the highest value of its rows.
#include "BoReportPage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "BoReportHtml.h"

namespace {

// Plots wider than this many pixel columns in all are made narrower, so the page stays
// small: up to 13 bytes per column and series and 12 per jump mark, about 2.4 MB at
// most for the plots' strokes, whatever the take.
constexpr long kColumnBudget = 60000;
constexpr int kMinPlotColumns = 40;
constexpr size_t kMaxTableJoints = 2000;
constexpr size_t kMaxListedLines = 500;
constexpr size_t kMaxShownName = 200;
constexpr size_t kMaxListedFindings = 12;  // at the top; the figures show every one
constexpr int kPlotHeight = 1000;  // view box units from the top to the bottom of a plot

std::string Number(long long value) {
  return std::to_string(value);
}

// The most that rounding to two decimals changes an angle or a pose, in degrees.
constexpr double kRounding = 0.01;

std::string Degrees(double value) {
  return BoReportFixed(value, 2) + "\xC2\xB0";
}

// A joint's largest change of a channel. A joint that is rounded only changes its pose
// by the rounding alone: a larger change of its angles is another triple of the same
// rotation (y past 90 degrees), and is said to be, so that "rounded only" and a change
// of 180 degrees do not read as a contradiction.
std::string LargestChange(const BoReportJoint &entry) {
  const std::string text = Degrees(entry.largestChange);
  if (entry.kind == BoReportRoundedOnly && entry.largestChange > kRounding &&
      entry.poseChange <= kRounding)
    return text + " (same pose, other angles)";
  return text;
}

// The plots' common time axis: `columns` pixel columns of `group` bins each.
struct Axis {
  int bins;
  int group;
  int columns;
};

Axis MakeAxis(const BoReportTake &take, size_t plots) {
  Axis axis;
  axis.bins = take.bins;
  long widest = plots > 0 ? kColumnBudget / static_cast<long>(plots) : BO_REPORT_BINS;
  widest = std::clamp<long>(widest, kMinPlotColumns, BO_REPORT_BINS);
  axis.group = axis.bins > 0 ? static_cast<int>((axis.bins + widest - 1) / widest) : 1;
  axis.columns = axis.bins > 0 ? (axis.bins + axis.group - 1) / axis.group : 0;
  return axis;
}

// The pixel column of a row, counting rows from 1.
int ColumnOf(const BoReportTake &take, const Axis &axis, long long row) {
  return BoReportTakeBin(&take, row - 1) / axis.group;
}

// A channel's value axis: labels at k * step for k from first to last, the data's
// extremes inside; 3 to 6 labels, step 1, 2 or 5 times a power of ten.
struct Scale {
  double step;
  long long first, last;
  double low() const { return static_cast<double>(first) * step; }
  double high() const { return static_cast<double>(last) * step; }
};

// The smallest step of 1, 2 or 5 times a power of ten, from 1 up, that `fits`.
template <typename Fits>
double NiceStep(Fits fits) {
  for (double power = 1.0;; power *= 10.0) {
    for (double m : {1.0, 2.0, 5.0}) {
      if (fits(m * power)) return m * power;
    }
  }
}

Scale MakeScale(const BoReportTakeColumn &column) {
  double lo = INFINITY, hi = -INFINITY;
  for (size_t b = 0; b < column.recordedMin.size(); b++) {
    lo = std::min({lo, (double)column.recordedMin[b], (double)column.convertedMin[b]});
    hi = std::max({hi, (double)column.recordedMax[b], (double)column.convertedMax[b]});
  }
  if (!(lo <= hi)) {  // no finite value
    lo = -90.0;
    hi = 90.0;
  }
  lo = std::clamp(lo, -1e6, 1e6);
  hi = std::clamp(hi, -1e6, 1e6);
  if (hi - lo < 10.0) {
    const double middle = (lo + hi) / 2.0;
    lo = middle - 5.0;
    hi = middle + 5.0;
  }
  auto labels = [lo, hi](double step) {
    return static_cast<long long>(std::ceil(hi / step)) -
           static_cast<long long>(std::floor(lo / step)) + 1;
  };
  const double step = NiceStep([&labels](double step) { return labels(step) <= 6; });
  return {step, static_cast<long long>(std::floor(lo / step)),
          static_cast<long long>(std::ceil(hi / step))};
}

// The y of a value in view box units, inside the plot.
int ToY(const Scale &scale, double value) {
  const double y = (scale.high() - value) * kPlotHeight / (scale.high() - scale.low());
  return static_cast<int>(std::lround(std::clamp(y, 0.0, (double)kPlotHeight)));
}

// Appends a path command with one or two whole numbers.
void Command(std::string *d, char command, int a) {
  char text[16];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, a);
  d->push_back(command);
  d->append(text, end.ptr);
}

void Command(std::string *d, char command, int a, int b) {
  Command(d, command, a);
  Command(d, ' ', b);
}

// The lowest and highest value of column c's bins; low > high when none is finite.
// The bins of pixel column c: from BinFirst up to, not including, BinEnd.
int BinFirst(const Axis &axis, int c) {
  return c * axis.group;
}

int BinEnd(const Axis &axis, int c) {
  return std::min(axis.bins, (c + 1) * axis.group);
}

// Whether some bin of pixel column c is marked.
bool AnyInColumn(const std::vector<unsigned char> &marks, const Axis &axis, int c) {
  for (int b = BinFirst(axis, c); b < BinEnd(axis, c); b++)
    if (marks[static_cast<size_t>(b)]) return true;
  return false;
}

void ColumnRange(const std::vector<float> &mins, const std::vector<float> &maxs,
                 const Axis &axis, int c, float *low, float *high) {
  *low = INFINITY;
  *high = -INFINITY;
  for (int b = BinFirst(axis, c); b < BinEnd(axis, c); b++) {
    *low = std::min(*low, mins[static_cast<size_t>(b)]);
    *high = std::max(*high, maxs[static_cast<size_t>(b)]);
  }
}

// One series as one path: per column a stroke from its minimum to its maximum, joined
// to the column before; columns without a value break the line. A lone column with a
// single value is drawn across its width.
std::string SeriesPath(const std::vector<float> &mins, const std::vector<float> &maxs,
                       const Axis &axis, const Scale &scale) {
  std::string d;
  bool open = false;
  int lastX = 0, lastY = 0;
  for (int c = 0; c < axis.columns; c++) {
    float mn, mx;
    ColumnRange(mins, maxs, axis, c, &mn, &mx);
    if (!(mn <= mx)) {
      open = false;
      continue;
    }
    const int x = 2 * c + 1;
    int y0 = ToY(scale, mx), y1 = ToY(scale, mn);
    if (open && std::abs(lastY - y1) < std::abs(lastY - y0)) std::swap(y0, y1);
    if (open) {
      Command(&d, 'l', x - lastX, y0 - lastY);
    } else {
      float nextLow = INFINITY, nextHigh = -INFINITY;
      if (c + 1 < axis.columns) ColumnRange(mins, maxs, axis, c + 1, &nextLow, &nextHigh);
      if (y0 == y1 && !(nextLow <= nextHigh)) {
        Command(&d, 'M', x - 1, y0);
        Command(&d, 'h', 2);
        continue;
      }
      Command(&d, 'M', x, y0);
    }
    if (y1 != y0) Command(&d, 'v', y1 - y0);
    open = true;
    lastX = x;
    lastY = y1;
  }
  return d;
}

std::string Percent(double value) {
  return BoReportFixed(value, 3) + "%";
}

// A channel's value labels, beside its plot.
void ValueLabels(BoHtml *self, const Scale &scale) {
  BoHtmlOpen(self, "div", {{"class", "yl"}});
  for (long long k = scale.last; k >= scale.first; k--) {
    const int y = ToY(scale, static_cast<double>(k) * scale.step);
    BoHtmlLeaf(
        self, "span",
        {{"class", k == 0 ? "zero" : "tick"}, {"style", "top:" + Percent(y / 10.0)}},
        BoReportFixed(static_cast<double>(k) * scale.step, 0) + "\xC2\xB0");
  }
  BoHtmlClose(self, "div");
}

// Gimbal-lock shading: runs of columns where the joint's angle about y is near +-90.
void GimbalShade(BoHtml *self, const BoReportTakeJoint &joint, const Axis &axis) {
  if (joint.yColumn == 0) return;
  for (int c = 0; c < axis.columns; c++) {
    if (!AnyInColumn(joint.gimbal, axis, c)) continue;
    int end = c;
    while (end + 1 < axis.columns && AnyInColumn(joint.gimbal, axis, end + 1)) end++;
    BoHtmlEmpty(self, "rect",
                {{"class", "gimbal"},
                 {"x", Number(2 * c)},
                 {"y", "0"},
                 {"width", Number(2 * (end - c + 1))},
                 {"height", Number(kPlotHeight)}});
    c = end;
  }
}

void GridLines(BoHtml *self, const Scale &scale, const std::string &width) {
  for (long long k = scale.last; k >= scale.first; k--) {
    const std::string y = Number(ToY(scale, static_cast<double>(k) * scale.step));
    BoHtmlEmpty(self, "line",
                {{"class", k == 0 ? "grid zero" : "grid"},
                 {"x1", "0"},
                 {"x2", width},
                 {"y1", y},
                 {"y2", y}});
  }
}

// Jump marks: a stroke over each column holding a row that jumps.
void JumpMarks(BoHtml *self, const BoReportTakeColumn &column, const Axis &axis) {
  std::string marks;
  for (int c = 0; c < axis.columns; c++) {
    if (!AnyInColumn(column.jump, axis, c)) continue;
    Command(&marks, 'M', 2 * c + 1, 0);
    Command(&marks, 'v', kPlotHeight);
  }
  if (!marks.empty()) BoHtmlEmpty(self, "path", {{"class", "jump"}, {"d", marks}});
}

// One channel of a joint's figure: its value labels and its plot.
void Channel(BoHtml *self, const BoReport *report, const BoReportTakeColumn &column,
             const Axis &axis) {
  const Scale scale = MakeScale(column);
  const std::string width = Number(2 * std::max(axis.columns, 1));
  BoHtmlLeaf(self, "div", {{"class", "cname"}},
             "column " + Number(column.column) + ", rotation about " +
                 std::string(1, column.axis));
  BoHtmlOpen(self, "div", {{"class", "chan"}});
  ValueLabels(self, scale);
  BoHtmlOpen(self, "svg",
             {{"xmlns", "http://www.w3.org/2000/svg"},
              {"viewBox", "0 0 " + width + " " + Number(kPlotHeight)},
              {"preserveAspectRatio", "none"},
              {"role", "img"},
              {"aria-label",
               "recorded and converted angle of column " + Number(column.column)}});
  GimbalShade(self, report->take.joints[static_cast<size_t>(column.joint)], axis);
  GridLines(self, scale, width);
  BoHtmlEmpty(self, "path",
              {{"class", "rec"},
               {"d", SeriesPath(column.recordedMin, column.recordedMax, axis, scale)}});
  BoHtmlEmpty(self, "path",
              {{"class", "conv"},
               {"d", SeriesPath(column.convertedMin, column.convertedMax, axis, scale)}});
  JumpMarks(self, column, axis);
  BoHtmlClose(self, "svg");
  BoHtmlClose(self, "div");
}

// The row labels under a figure: row 1 and the multiples of a step of 1, 2 or 5 times a
// power of ten up to the last row, six at most.
void RowLabels(BoHtml *self, const BoReport *report, const Axis &axis) {
  const BoReportTake &take = report->take;
  BoHtmlOpen(self, "div", {{"class", "xl"}});
  BoHtmlLeaf(self, "span", {{"class", "axisname first"}}, "row");
  if (take.rows > 0) {
    const long long rowCount = take.rows;
    const long long step = static_cast<long long>(NiceStep([rowCount](double step) {
      const long long whole = static_cast<long long>(step);
      return rowCount / whole + (whole > 1) <= 6;
    }));
    std::vector<long long> rows = {1};
    for (long long row = step; row <= take.rows; row += step)
      if (row > 1) rows.push_back(row);
    for (size_t i = 0; i < rows.size(); i++) {
      const int c = ColumnOf(take, axis, rows[i]);
      const double x = (2.0 * c + 1.0) * 100.0 / (2.0 * std::max(axis.columns, 1));
      std::string cls = "row";
      if (i == 0) cls += " first";
      if (i + 1 == rows.size()) cls += " last";
      BoHtmlLeaf(self, "span", {{"class", cls}, {"style", "left:" + Percent(x)}},
                 Number(rows[i]));
    }
  }
  BoHtmlClose(self, "div");
}

std::string JointId(size_t j) {
  return "joint-" + Number(static_cast<long long>(j));
}

std::string PlotId(size_t j) {
  return "plot-" + Number(static_cast<long long>(j));
}

bool HasFindings(const BoReport *report, size_t j) {
  for (const BoReportFinding &finding : report->findings)
    if (finding.joint == static_cast<int>(j)) return true;
  return false;
}

void Figure(BoHtml *self, const BoReport *report, size_t j, const Axis &axis) {
  const BoReportJoint &entry = report->joints[j];
  const bool found = HasFindings(report, j);
  BoHtmlOpen(self, "figure",
             {{"class", found ? "plot found" : "plot"}, {"id", PlotId(j)}});
  BoHtmlOpen(self, "figcaption");
  BoHtmlLeaf(self, "b", {}, entry.joint->name, kMaxShownName);
  BoHtmlText(self, std::string(": ") + BoReportClassName(entry.kind) +
                       ", largest change " + LargestChange(entry) + ", pose change " +
                       Degrees(entry.poseChange));
  BoHtmlClose(self, "figcaption");
  for (size_t c = 0; c < report->take.columns.size(); c++) {
    const BoReportTakeColumn &column = report->take.columns[c];
    if (column.joint != static_cast<int>(j)) continue;
    Channel(self, report, column, axis);
    for (const BoReportFinding &finding : report->findings) {
      if ((finding.kind == BoReportJumps || finding.kind == BoReportRecordedJumps) &&
          finding.column == static_cast<int>(c))
        BoHtmlLeaf(self, "p", {{"class", "jumps"}}, finding.text);
    }
  }
  RowLabels(self, report, axis);
  for (const BoReportFinding &finding : report->findings) {
    if (finding.kind == BoReportGimbal && finding.joint == static_cast<int>(j))
      BoHtmlLeaf(self, "p", {{"class", "jumps"}}, finding.text);
  }
  BoHtmlClose(self, "figure");
}

void Findings(BoHtml *self, const BoReport *report) {
  BoHtmlOpen(self, "section", {{"id", "findings"}});
  BoHtmlLeaf(self, "h2", {}, "What needs a look");
  if (report->findings.empty()) {
    BoHtmlLeaf(self, "p", {{"class", "nothing"}}, BO_REPORT_NOTHING_FOUND);
    BoHtmlClose(self, "section");
    return;
  }
  BoHtmlOpen(self, "ul", {{"class", "findings"}});
  for (size_t i = 0; i < report->findings.size() && i < kMaxListedFindings; i++) {
    const BoReportFinding &finding = report->findings[i];
    std::string target = "#";
    target +=
        finding.kind == BoReportIgnoredLines || finding.kind == BoReportDroppedColumns
            ? "ignored"
        : finding.kind == BoReportNoMotion ? "joints"
                                           : PlotId(static_cast<size_t>(finding.joint));
    BoHtmlOpen(self, "li");
    BoHtmlLeaf(self, "a", {{"href", target}}, finding.text, 6 * kMaxShownName);
    BoHtmlClose(self, "li");
  }
  BoHtmlClose(self, "ul");
  if (report->findings.size() > kMaxListedFindings) {
    BoHtmlLeaf(
        self, "p", {},
        "and " +
            Number(static_cast<long long>(report->findings.size() - kMaxListedFindings)) +
            " more: the figures of section 4 show each, with the joints that have "
            "findings "
            "first, and trelvin-report's standard output lists all of them.");
  }
  BoHtmlClose(self, "section");
}

void Fact(BoHtml *self, const char *what, const std::string &value) {
  BoHtmlOpen(self, "tr");
  BoHtmlLeaf(self, "th", {}, what);
  BoHtmlLeaf(self, "td", {}, value, kMaxShownName);
  BoHtmlClose(self, "tr");
}

void Numbers(BoHtml *self, const BoReport *report) {
  const BoRunInputs &inputs = report->inputs;
  BoHtmlOpen(self, "section", {{"id", "numbers"}});
  BoHtmlLeaf(self, "h2", {}, "1. The run in numbers");
  BoHtmlOpen(self, "div", {{"class", "scroll"}});
  BoHtmlOpen(self, "table", {{"class", "facts"}});
  Fact(self, "Old body", report->oldBody);
  Fact(self, "New body", report->newBody);
  Fact(self, "Capture file", report->capture);
  Fact(self, "Motion file", inputs.fileName);
  Fact(self, "Recording read", report->recording);
  Fact(self, "Rows", Number(report->take.rows));
  Fact(self, "Row width", Number(inputs.totalChannels) + " columns");
  Fact(self, "Joints corrected", Number(report->classes[BoReportCorrected]));
  Fact(self, "Joints re-expressed", Number(report->classes[BoReportReExpressed]));
  Fact(self, "Joints rounded only", Number(report->classes[BoReportRoundedOnly]));
  Fact(self, "Joints not converted", Number(report->classes[BoReportNotConverted]));
  for (const BoReportSetting &setting : report->settings)
    Fact(self, setting.label.c_str(), setting.text);
  BoHtmlClose(self, "table");
  BoHtmlClose(self, "div");
  BoHtmlClose(self, "section");
}

// The joint's channels in slot order: column and type, marked where outside the row.
void Channels(BoHtml *self, const BoJoint *joint, int width) {
  if (joint->firstChannel == 0 && joint->lastChannel == 0) {
    BoHtmlLeaf(self, "span", {{"class", "no"}}, "none");
    return;
  }
  BoJointSlot slots[BO_JOINT_SLOTS];
  const int nslots = BoJointGetSlots(joint, slots);
  for (int i = 0; i < nslots; i++) {
    const int chn = slots[i].column;
    const char *track = BoChannelTrackName(slots[i].code);
    const std::string text = Number(chn) + ":" + (track != nullptr ? track : "?");
    if (i > 0) BoHtmlText(self, " ");
    if (chn < 1 || chn > width) {
      BoHtmlLeaf(self, "span", {{"class", "out"}, {"title", "outside the row"}}, text);
    } else {
      BoHtmlText(self, text);
    }
  }
}

void YesNo(BoHtml *self, bool value) {
  BoHtmlLeaf(self, "span", {{"class", value ? "yes" : "no"}}, value ? "yes" : "no");
}

// What each class and the two change columns mean, above the table.
void ClassNotes(BoHtml *self) {
  BoHtmlLeaf(
      self, "p", {{"class", "note"}},
      "Corrected: the correction is not the identity, so the pose changes by the "
      "correction. Re-expressed: the identity, but the rotation channels are not in "
      "z, y, x slot order, so the same rotation is written as other angles. Rounded "
      "only: the identity in z, y, x order; the angles change by the rounding to two "
      "decimals, and where y passes \xC2\xB1"
      "90\xC2\xB0 they may be written as "
      "another triple of the same rotation. Largest change: the largest change of a "
      "rotation channel's value, wrapped into \xC2\xB1"
      "180\xC2\xB0. Pose change: the "
      "largest angle between the recorded and the converted rotation of the joint.");
}

void JointTableHead(BoHtml *self) {
  BoHtmlOpen(self, "thead");
  BoHtmlOpen(self, "tr");
  for (const char *head : {"Joint", "Class", "Largest change", "Pose change", "New body",
                           "Correction (Z-Y-X: z, y, x)", "Direction turn", "Twist limit",
                           "Columns", "Channels (column:type, slot order)"})
    BoHtmlLeaf(self, "th", {}, head);
  BoHtmlClose(self, "tr");
  BoHtmlClose(self, "thead");
}

void YesNoCell(BoHtml *self, bool value) {
  BoHtmlOpen(self, "td");
  YesNo(self, value);
  BoHtmlClose(self, "td");
}

void JointRow(BoHtml *self, const BoReport *report, size_t j) {
  const BoReportJoint &entry = report->joints[j];
  const BoJoint *joint = entry.joint;
  const char *none = "\xE2\x80\x93";
  BoHtmlOpen(self, "tr", {{"id", JointId(j)}});
  BoHtmlOpen(self, "td");
  BoHtmlLeaf(self, "b", {}, joint->name, kMaxShownName);
  BoHtmlClose(self, "td");
  BoHtmlLeaf(self, "td", {}, BoReportClassName(entry.kind));
  BoHtmlLeaf(self, "td", {{"class", "num"}},
             entry.rotations == 0             ? none
             : entry.traced < entry.rotations ? "not traced"
                                              : LargestChange(entry));
  BoHtmlLeaf(self, "td", {{"class", "num"}},
             entry.rotations == 0 ? none : Degrees(entry.poseChange));
  YesNoCell(self, entry.inNewBody);
  const BbVector &c = entry.correction;
  BoHtmlLeaf(self, "td", {{"class", "num"}},
             std::string(entry.inNewBody ? "" : "identity: ") + Degrees(c.vec[0]) + ", " +
                 Degrees(c.vec[1]) + ", " + Degrees(c.vec[2]));
  YesNoCell(self, entry.directionTurn);
  YesNoCell(self, entry.twistLimit);
  if (joint->firstChannel == 0 && joint->lastChannel == 0) {
    BoHtmlOpen(self, "td");
    BoHtmlLeaf(self, "span", {{"class", "no"}}, "none");
    BoHtmlClose(self, "td");
  } else {
    BoHtmlLeaf(self, "td", {},
               Number(joint->firstChannel) + none + Number(joint->lastChannel));
  }
  BoHtmlOpen(self, "td");
  Channels(self, joint, report->inputs.totalChannels);
  BoHtmlClose(self, "td");
  BoHtmlClose(self, "tr");
}

void JointTable(BoHtml *self, const BoReport *report) {
  BoHtmlOpen(self, "section", {{"id", "joints"}});
  BoHtmlLeaf(self, "h2", {}, "2. Joints in hierarchy order");
  ClassNotes(self);
  BoHtmlOpen(self, "div", {{"class", "scroll"}});
  BoHtmlOpen(self, "table", {{"class", "joints"}});
  JointTableHead(self);
  BoHtmlOpen(self, "tbody");
  for (size_t j = 0; j < report->joints.size() && j < kMaxTableJoints; j++)
    JointRow(self, report, j);
  BoHtmlClose(self, "tbody");
  BoHtmlClose(self, "table");
  BoHtmlClose(self, "div");
  if (report->joints.size() > kMaxTableJoints) {
    BoHtmlLeaf(
        self, "p", {},
        "and " + Number(static_cast<long long>(report->joints.size() - kMaxTableJoints)) +
            " more joints.");
  }
  BoHtmlClose(self, "section");
}

void Ignored(BoHtml *self, const BoReport *report) {
  BoHtmlOpen(self, "section", {{"id", "ignored"}});
  BoHtmlLeaf(self, "h2", {}, "3. What trelvin ignores without a word");
  if (report->ignored.empty()) {
    BoHtmlLeaf(self, "p", {}, "Nothing was ignored.");
    BoHtmlClose(self, "section");
    return;
  }
  BoHtmlOpen(self, "ul", {{"class", "ignored"}});
  for (size_t i = 0; i < report->ignored.size() && i < kMaxListedLines; i++)
    BoHtmlLeaf(self, "li", {}, report->ignored[i].text, 4 * kMaxShownName);
  BoHtmlClose(self, "ul");
  if (report->ignored.size() > kMaxListedLines) {
    BoHtmlLeaf(
        self, "p", {},
        "and " +
            Number(static_cast<long long>(report->ignored.size() - kMaxListedLines)) +
            " more lines (all of them are on trelvin-report's standard output).");
  }
  BoHtmlClose(self, "section");
}

// The names of the joints of one kind that section 4 lists without a plot.
void JointList(BoHtml *self, const BoReport *report, const char *heading,
               BoReportClass kind) {
  std::string names;
  size_t listed = 0;
  for (const BoReportJoint &entry : report->joints) {
    if (entry.plotted || entry.kind != kind) continue;
    if (listed++ < kMaxTableJoints)
      names += (names.empty() ? "" : ", ") +
               std::string(entry.joint->name).substr(0, kMaxShownName);
  }
  if (listed == 0) return;
  BoHtmlLeaf(self, "h3", {}, heading);
  BoHtmlLeaf(self, "p", {}, names + (listed > kMaxTableJoints ? " and more." : "."));
}

void Plots(BoHtml *self, const BoReport *report) {
  const BoReportTake &take = report->take;
  size_t plots = 0;
  for (const BoReportTakeColumn &column : take.columns)
    plots += report->joints[static_cast<size_t>(column.joint)].plotted;
  const Axis axis = MakeAxis(take, plots);
  BoHtmlOpen(self, "section", {{"id", "plots"}});
  BoHtmlLeaf(self, "h2", {}, "4. Rotations before and after");
  BoHtmlOpen(self, "p", {{"class", "legend"}});
  const std::pair<const char *, const char *> legend[] = {
      {"rec", "recorded"},
      {"conv", "converted"},
      {"jump", "converted angle jumps by more than 180\xC2\xB0"},
      {"gimbal", "near gimbal lock (|y| within 1\xC2\xB0 of 90\xC2\xB0)"}};
  for (const auto &[cls, text] : legend) {
    BoHtmlOpen(self, "span");
    BoHtmlEmpty(self, "i", {{"class", std::string("swatch ") + cls}}, false);
    BoHtmlText(self, text);
    BoHtmlClose(self, "span");
  }
  BoHtmlClose(self, "p");
  BoHtmlLeaf(
      self, "p", {},
      std::string("Angles in degrees over the rows; every plot has the same time axis. "
                  "Joints with something to look at come first.") +
          (axis.group > 1 || take.rows > take.bins
               ? " Each pixel column shows the lowest and highest value of the rows it "
                 "covers."
               : ""));
  if (plots == 0) BoHtmlLeaf(self, "p", {}, "No joint is plotted.");
  for (int pass = 0; pass < 2; pass++) {
    for (size_t j = 0; j < report->joints.size(); j++) {
      if (report->joints[j].plotted && HasFindings(report, j) == (pass == 0))
        Figure(self, report, j, axis);
    }
  }
  JointList(self, report, "Joints only rounded to two decimals (not plotted)",
            BoReportRoundedOnly);
  JointList(self, report, "Joints not converted", BoReportNotConverted);
  std::string unplotted;
  for (const BoReportJoint &entry : report->joints) {
    if (entry.traced < entry.rotations && unplotted.size() < 100000)
      unplotted += (unplotted.empty() ? "" : ", ") +
                   std::string(entry.joint->name).substr(0, kMaxShownName);
  }
  if (!unplotted.empty())
    BoHtmlLeaf(self, "p", {},
               "Not plotted, as the page would grow too large: " + unplotted + ".");
  BoHtmlClose(self, "section");
}

}  // namespace

bool BoReportPageWrite(const BoReport *report, FILE *out) {
  BoHtml page{out, {}};
  const std::string &motion = report->inputs.fileName;
  BoHtmlRaw(&page, "<!DOCTYPE html>\n<html lang=\"en\"><head>\n");
  BoHtmlRaw(&page, BoHtmlHead);
  BoHtmlLeaf(&page, "title", {}, "trelvin-report: " + motion, kMaxShownName);
  BoHtmlRaw(&page, "</head>");
  BoHtmlOpen(&page, "body");
  BoHtmlOpen(&page, "main");
  BoHtmlLeaf(&page, "h1", {}, "What trelvin does to " + motion, kMaxShownName);
  if (report->state == BoReportPreview) {
    BoHtmlLeaf(&page, "p", {{"class", "state"}},
               "Preview: trelvin has not run. " + motion +
                   " is the recording; the plots show what trelvin would write.",
               4 * kMaxShownName);
  } else {
    BoHtmlLeaf(
        &page, "p",
        {{"class", report->state == BoReportMovedAsideOnly ? "state" : "state warn"}},
        BoReportStateLine(report), 4 * kMaxShownName);
  }
  Findings(&page, report);
  Numbers(&page, report);
  JointTable(&page, report);
  Ignored(&page, report);
  Plots(&page, report);
  BoHtmlClose(&page, "main");
  BoHtmlClose(&page, "body");
  BoHtmlRaw(&page, "</html>\n");
  BoHtmlFlush(&page);
  return page.ok && std::fflush(out) == 0 && !std::ferror(out);
}
