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

#include "BoReportHead.inc"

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

// Text for HTML: the markup characters escaped and control characters replaced, cut to
// `limit` bytes with an ellipsis.
std::string Escape(std::string_view text, size_t limit = std::string::npos) {
  std::string out;
  const size_t shown = std::min(text.size(), limit);
  out.reserve(shown);
  for (size_t i = 0; i < shown; i++) {
    const char c = text[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += "\xEF\xBF\xBD";  // U+FFFD
        } else {
          out += c;
        }
    }
  }
  if (shown < text.size()) out += "\xE2\x80\xA6";  // an ellipsis
  return out;
}

// The element writer: the page is built in a buffer that goes to the file in blocks.
struct Html {
  FILE *out;
  std::string buffer;
  bool ok = true;
};

using Attrs = std::initializer_list<std::pair<const char *, std::string>>;

void Flush(Html *self) {
  if (self->ok && !self->buffer.empty() &&
      std::fwrite(self->buffer.data(), 1, self->buffer.size(), self->out) !=
          self->buffer.size())
    self->ok = false;
  self->buffer.clear();
}

void Raw(Html *self, std::string_view markup) {
  self->buffer.append(markup);
  if (self->buffer.size() >= (1 << 16)) Flush(self);
}

void Tag(Html *self, const char *tag, Attrs attrs, bool empty) {
  Raw(self, "<");
  Raw(self, tag);
  for (const auto &[name, value] : attrs) {
    Raw(self, " ");
    Raw(self, name);
    Raw(self, "=\"");
    Raw(self, Escape(value));
    Raw(self, "\"");
  }
  Raw(self, empty ? "/>" : ">");
}

void Open(Html *self, const char *tag, Attrs attrs = {}) {
  Tag(self, tag, attrs, false);
}

void Close(Html *self, const char *tag) {
  Raw(self, "</");
  Raw(self, tag);
  Raw(self, ">");
}

// An element without content: `<tag .../>` (SVG) or `<tag ...></tag>`.
void Empty(Html *self, const char *tag, Attrs attrs, bool svg = true) {
  Tag(self, tag, attrs, svg);
  if (!svg) Close(self, tag);
}

void Text(Html *self, std::string_view text, size_t limit = std::string::npos) {
  Raw(self, Escape(text, limit));
}

void Leaf(Html *self, const char *tag, Attrs attrs, std::string_view text,
          size_t limit = std::string::npos) {
  Open(self, tag, attrs);
  Text(self, text, limit);
  Close(self, tag);
}

std::string Number(long long value) {
  return std::to_string(value);
}

std::string Degrees(double value) {
  return BoReportFixed(value, 2) + "\xC2\xB0";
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
  Scale scale{1.0, 0, 0};
  for (double power = 1.0;; power *= 10.0) {
    for (double m : {1.0, 2.0, 5.0}) {
      scale.step = m * power;
      scale.first = static_cast<long long>(std::floor(lo / scale.step));
      scale.last = static_cast<long long>(std::ceil(hi / scale.step));
      if (scale.last - scale.first + 1 <= 6) return scale;
    }
  }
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
void ColumnRange(const std::vector<float> &mins, const std::vector<float> &maxs,
                 const Axis &axis, int c, float *low, float *high) {
  *low = INFINITY;
  *high = -INFINITY;
  for (int b = c * axis.group; b < std::min(axis.bins, (c + 1) * axis.group); b++) {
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

bool ColumnLocked(const BoReportTakeJoint &joint, const Axis &axis, int c) {
  for (int b = c * axis.group; b < std::min(axis.bins, (c + 1) * axis.group); b++)
    if (joint.gimbal[static_cast<size_t>(b)]) return true;
  return false;
}

std::string Percent(double value) {
  return BoReportFixed(value, 3) + "%";
}

// One channel of a joint's figure: its value labels and its plot.
void Channel(Html *self, const BoReport *report, const BoReportTakeColumn &column,
             const Axis &axis) {
  const BoReportTake &take = report->take;
  const Scale scale = MakeScale(column);
  const std::string width = Number(2 * std::max(axis.columns, 1));
  Leaf(self, "div", {{"class", "cname"}},
       "column " + Number(column.column) + ", rotation about " +
           std::string(1, column.axis));
  Open(self, "div", {{"class", "chan"}});
  Open(self, "div", {{"class", "yl"}});
  for (long long k = scale.last; k >= scale.first; k--) {
    const int y = ToY(scale, static_cast<double>(k) * scale.step);
    Leaf(self, "span",
         {{"class", k == 0 ? "zero" : "tick"}, {"style", "top:" + Percent(y / 10.0)}},
         BoReportFixed(static_cast<double>(k) * scale.step, 0) + "\xC2\xB0");
  }
  Close(self, "div");
  Open(self, "svg",
       {{"xmlns", "http://www.w3.org/2000/svg"},
        {"viewBox", "0 0 " + width + " " + Number(kPlotHeight)},
        {"preserveAspectRatio", "none"},
        {"role", "img"},
        {"aria-label", "recorded and converted angle of column " + Number(column.column)}});

  // Gimbal-lock shading: runs of columns where the joint's angle about y is near +-90.
  const BoReportTakeJoint &joint = take.joints[static_cast<size_t>(column.joint)];
  if (joint.yColumn > 0) {
    for (int c = 0; c < axis.columns; c++) {
      if (!ColumnLocked(joint, axis, c)) continue;
      int end = c;
      while (end + 1 < axis.columns && ColumnLocked(joint, axis, end + 1)) end++;
      Empty(self, "rect",
            {{"class", "gimbal"},
             {"x", Number(2 * c)},
             {"y", "0"},
             {"width", Number(2 * (end - c + 1))},
             {"height", Number(kPlotHeight)}});
      c = end;
    }
  }
  for (long long k = scale.last; k >= scale.first; k--) {
    const std::string y = Number(ToY(scale, static_cast<double>(k) * scale.step));
    Empty(self, "line",
          {{"class", k == 0 ? "grid zero" : "grid"},
           {"x1", "0"},
           {"x2", width},
           {"y1", y},
           {"y2", y}});
  }
  Empty(self, "path",
        {{"class", "rec"},
         {"d", SeriesPath(column.recordedMin, column.recordedMax, axis, scale)}});
  Empty(self, "path",
        {{"class", "conv"},
         {"d", SeriesPath(column.convertedMin, column.convertedMax, axis, scale)}});

  // Jump marks: a stroke over each column holding a row that jumps.
  std::string marks;
  for (int c = 0; c < axis.columns; c++) {
    bool jump = false;
    for (int b = c * axis.group; b < std::min(axis.bins, (c + 1) * axis.group); b++)
      jump = jump || column.jump[static_cast<size_t>(b)];
    if (jump) {
      Command(&marks, 'M', 2 * c + 1, 0);
      Command(&marks, 'v', kPlotHeight);
    }
  }
  if (!marks.empty()) Empty(self, "path", {{"class", "jump"}, {"d", marks}});
  Close(self, "svg");
  Close(self, "div");
}

// The row labels under a figure: row 1 and the multiples of a step of 1, 2 or 5 times a
// power of ten up to the last row, six at most.
void RowLabels(Html *self, const BoReport *report, const Axis &axis) {
  const BoReportTake &take = report->take;
  Open(self, "div", {{"class", "xl"}});
  Leaf(self, "span", {{"class", "axisname first"}}, "row");
  if (take.rows > 0) {
    long long step = 1;
    for (long long power = 1;; power *= 10) {
      bool found = false;
      for (long long m : {1, 2, 5}) {
        step = m * power;
        if (take.rows / step + (step > 1) <= 6) {
          found = true;
          break;
        }
      }
      if (found) break;
    }
    std::vector<long long> rows = {1};
    for (long long row = step; row <= take.rows; row += step)
      if (row > 1) rows.push_back(row);
    for (size_t i = 0; i < rows.size(); i++) {
      const int c = ColumnOf(take, axis, rows[i]);
      const double x = (2.0 * c + 1.0) * 100.0 / (2.0 * std::max(axis.columns, 1));
      std::string cls = "row";
      if (i == 0) cls += " first";
      if (i + 1 == rows.size()) cls += " last";
      Leaf(self, "span", {{"class", cls}, {"style", "left:" + Percent(x)}},
           Number(rows[i]));
    }
  }
  Close(self, "div");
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

void Figure(Html *self, const BoReport *report, size_t j, const Axis &axis) {
  const BoReportJoint &entry = report->joints[j];
  const bool found = HasFindings(report, j);
  Open(self, "figure", {{"class", found ? "plot found" : "plot"}, {"id", PlotId(j)}});
  Open(self, "figcaption");
  Leaf(self, "b", {}, entry.joint->name, kMaxShownName);
  Text(self, std::string(": ") + BoReportClassName(entry.kind) + ", largest change " +
                 Degrees(entry.largestChange));
  Close(self, "figcaption");
  for (size_t c = 0; c < report->take.columns.size(); c++) {
    const BoReportTakeColumn &column = report->take.columns[c];
    if (column.joint != static_cast<int>(j)) continue;
    Channel(self, report, column, axis);
    for (const BoReportFinding &finding : report->findings) {
      if (finding.kind == BoReportJumps && finding.column == static_cast<int>(c))
        Leaf(self, "p", {{"class", "jumps"}}, finding.text);
    }
  }
  RowLabels(self, report, axis);
  for (const BoReportFinding &finding : report->findings) {
    if (finding.kind == BoReportGimbal && finding.joint == static_cast<int>(j))
      Leaf(self, "p", {{"class", "jumps"}}, finding.text);
  }
  Close(self, "figure");
}

void Findings(Html *self, const BoReport *report) {
  Open(self, "section", {{"id", "findings"}});
  Leaf(self, "h2", {}, "What needs a look");
  if (report->findings.empty()) {
    Leaf(self, "p", {{"class", "nothing"}}, BO_REPORT_NOTHING_FOUND);
    Close(self, "section");
    return;
  }
  Open(self, "ul", {{"class", "findings"}});
  for (size_t i = 0; i < report->findings.size() && i < kMaxListedFindings; i++) {
    const BoReportFinding &finding = report->findings[i];
    std::string target = "#";
    target += finding.kind == BoReportIgnoredLines ? "ignored"
              : finding.kind == BoReportNoMotion   ? "joints"
                                                   : PlotId(static_cast<size_t>(finding.joint));
    Open(self, "li");
    Leaf(self, "a", {{"href", target}}, finding.text, 6 * kMaxShownName);
    Close(self, "li");
  }
  Close(self, "ul");
  if (report->findings.size() > kMaxListedFindings) {
    Leaf(self, "p", {},
         "and " + Number(static_cast<long long>(report->findings.size() - kMaxListedFindings)) +
             " more: the figures of section 4 show each, with the joints that have findings "
             "first, and trelvin-report's standard output lists all of them.");
  }
  Close(self, "section");
}

void Fact(Html *self, const char *what, const std::string &value) {
  Open(self, "tr");
  Leaf(self, "th", {}, what);
  Leaf(self, "td", {}, value, kMaxShownName);
  Close(self, "tr");
}

void Numbers(Html *self, const BoReport *report) {
  const BoRun &run = report->run;
  Open(self, "section", {{"id", "numbers"}});
  Leaf(self, "h2", {}, "1. The run in numbers");
  Open(self, "div", {{"class", "scroll"}});
  Open(self, "table", {{"class", "facts"}});
  Fact(self, "Old body", report->oldBody);
  Fact(self, "New body", report->newBody);
  Fact(self, "Capture file", report->capture);
  Fact(self, "Motion file", run.fileName);
  Fact(self, "Recording read", report->recording);
  Fact(self, "Rows", Number(report->take.rows));
  Fact(self, "Row width", Number(run.totalChannels) + " columns");
  Fact(self, "Joints corrected", Number(report->classes[BoReportCorrected]));
  Fact(self, "Joints re-expressed", Number(report->classes[BoReportReExpressed]));
  Fact(self, "Joints rounded only", Number(report->classes[BoReportRoundedOnly]));
  Fact(self, "Joints not converted", Number(report->classes[BoReportNotConverted]));
  Close(self, "table");
  Close(self, "div");
  Close(self, "section");
}

// The joint's channels in slot order: column and type, marked where outside the row.
void Channels(Html *self, const BoJoint *joint, int width) {
  if (joint->firstChannel == 0 && joint->lastChannel == 0) {
    Leaf(self, "span", {{"class", "no"}}, "none");
    return;
  }
  BoJointSlot slots[BO_JOINT_SLOTS];
  const int nslots = BoJointGetSlots(joint, slots);
  for (int i = 0; i < nslots; i++) {
    const int chn = slots[i].column;
    const char *track = BoChannelTrackName(slots[i].code);
    const std::string text = Number(chn) + ":" + (track != nullptr ? track : "?");
    if (i > 0) Text(self, " ");
    if (chn < 1 || chn > width) {
      Leaf(self, "span", {{"class", "out"}, {"title", "outside the row"}}, text);
    } else {
      Text(self, text);
    }
  }
}

void YesNo(Html *self, bool value) {
  Leaf(self, "span", {{"class", value ? "yes" : "no"}}, value ? "yes" : "no");
}

void JointTable(Html *self, const BoReport *report) {
  Open(self, "section", {{"id", "joints"}});
  Leaf(self, "h2", {}, "2. Joints in hierarchy order");
  Open(self, "div", {{"class", "scroll"}});
  Open(self, "table", {{"class", "joints"}});
  Open(self, "thead");
  Open(self, "tr");
  for (const char *head : {"Joint", "Class", "Largest change", "New body",
                           "Correction (Z-Y-X: z, y, x)", "Direction turn", "Twist limit",
                           "Columns", "Channels (column:type, slot order)"})
    Leaf(self, "th", {}, head);
  Close(self, "tr");
  Close(self, "thead");
  Open(self, "tbody");
  const int width = report->run.totalChannels;
  for (size_t j = 0; j < report->joints.size() && j < kMaxTableJoints; j++) {
    const BoReportJoint &entry = report->joints[j];
    const BoJoint *joint = entry.joint;
    Open(self, "tr", {{"id", JointId(j)}});
    Open(self, "td");
    Leaf(self, "b", {}, joint->name, kMaxShownName);
    Close(self, "td");
    Leaf(self, "td", {}, BoReportClassName(entry.kind));
    Leaf(self, "td", {{"class", "num"}},
         entry.rotations == 0             ? "\xE2\x80\x93"
         : entry.traced < entry.rotations ? "not traced"
                                          : Degrees(entry.largestChange));
    Open(self, "td");
    YesNo(self, entry.inNewBody);
    Close(self, "td");
    const BbVector &c = entry.correction;
    Leaf(self, "td", {{"class", "num"}},
         std::string(entry.inNewBody ? "" : "identity: ") + Degrees(c.vec[0]) + ", " +
             Degrees(c.vec[1]) + ", " + Degrees(c.vec[2]));
    Open(self, "td");
    YesNo(self, entry.directionTurn);
    Close(self, "td");
    Open(self, "td");
    YesNo(self, entry.twistLimit);
    Close(self, "td");
    if (joint->firstChannel == 0 && joint->lastChannel == 0) {
      Open(self, "td");
      Leaf(self, "span", {{"class", "no"}}, "none");
      Close(self, "td");
    } else {
      Leaf(self, "td", {},
           Number(joint->firstChannel) + "\xE2\x80\x93" + Number(joint->lastChannel));
    }
    Open(self, "td");
    Channels(self, joint, width);
    Close(self, "td");
    Close(self, "tr");
  }
  Close(self, "tbody");
  Close(self, "table");
  Close(self, "div");
  if (report->joints.size() > kMaxTableJoints) {
    Leaf(self, "p", {},
         "and " + Number(static_cast<long long>(report->joints.size() - kMaxTableJoints)) +
             " more joints.");
  }
  Close(self, "section");
}

void Ignored(Html *self, const BoReport *report) {
  Open(self, "section", {{"id", "ignored"}});
  Leaf(self, "h2", {}, "3. What trelvin ignores without a word");
  if (report->ignored.empty()) {
    Leaf(self, "p", {}, "Nothing was ignored.");
    Close(self, "section");
    return;
  }
  Open(self, "ul", {{"class", "ignored"}});
  for (size_t i = 0; i < report->ignored.size() && i < kMaxListedLines; i++)
    Leaf(self, "li", {}, report->ignored[i].text, 4 * kMaxShownName);
  Close(self, "ul");
  if (report->ignored.size() > kMaxListedLines) {
    Leaf(self, "p", {},
         "and " +
             Number(static_cast<long long>(report->ignored.size() - kMaxListedLines)) +
             " more lines (all of them are on trelvin-report's standard output).");
  }
  Close(self, "section");
}

// The names of the joints of one kind that section 4 lists without a plot.
void JointList(Html *self, const BoReport *report, const char *heading,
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
  Leaf(self, "h3", {}, heading);
  Leaf(self, "p", {}, names + (listed > kMaxTableJoints ? " and more." : "."));
}

void Plots(Html *self, const BoReport *report) {
  const BoReportTake &take = report->take;
  size_t plots = 0;
  for (const BoReportTakeColumn &column : take.columns)
    plots += report->joints[static_cast<size_t>(column.joint)].plotted;
  const Axis axis = MakeAxis(take, plots);
  Open(self, "section", {{"id", "plots"}});
  Leaf(self, "h2", {}, "4. Rotations before and after");
  Open(self, "p", {{"class", "legend"}});
  const std::pair<const char *, const char *> legend[] = {
      {"rec", "recorded"},
      {"conv", "converted"},
      {"jump", "converted angle jumps by more than 180\xC2\xB0"},
      {"gimbal", "near gimbal lock (|y| within 1\xC2\xB0 of 90\xC2\xB0)"}};
  for (const auto &[cls, text] : legend) {
    Open(self, "span");
    Empty(self, "i", {{"class", std::string("swatch ") + cls}}, false);
    Text(self, text);
    Close(self, "span");
  }
  Close(self, "p");
  Leaf(self, "p", {},
       std::string("Angles in degrees over the rows; every plot has the same time axis. "
                   "Joints with something to look at come first.") +
           (axis.group > 1 || take.rows > take.bins
                ? " Each pixel column shows the lowest and highest value of the rows it "
                  "covers."
                : ""));
  if (plots == 0) Leaf(self, "p", {}, "No joint is plotted.");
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
    Leaf(self, "p", {}, "Not plotted, as the page would grow too large: " + unplotted + ".");
  Close(self, "section");
}

}  // namespace

bool BoReportPageWrite(const BoReport *report, FILE *out) {
  Html page{out, {}};
  const std::string &motion = report->run.fileName;
  Raw(&page, "<!DOCTYPE html>\n<html lang=\"en\"><head>\n");
  Raw(&page, kReportHead);
  Leaf(&page, "title", {}, "trelvin-report: " + motion, kMaxShownName);
  Raw(&page, "</head>");
  Open(&page, "body");
  Open(&page, "main");
  Leaf(&page, "h1", {}, "What trelvin does to " + motion, kMaxShownName);
  if (report->state == BoReportPreview) {
    Leaf(&page, "p", {{"class", "state"}},
         "Preview: trelvin has not run. " + motion +
             " is the recording; the plots show what trelvin would write.",
         4 * kMaxShownName);
  } else {
    Leaf(&page, "p",
         {{"class", report->state == BoReportMovedAsideOnly ? "state" : "state warn"}},
         BoReportStateLine(report), 4 * kMaxShownName);
  }
  Findings(&page, report);
  Numbers(&page, report);
  JointTable(&page, report);
  Ignored(&page, report);
  Plots(&page, report);
  Close(&page, "main");
  Close(&page, "body");
  Raw(&page, "</html>\n");
  Flush(&page);
  return page.ok && std::fflush(out) == 0 && !std::ferror(out);
}
