// BoReportPage: the report's HTML. The page is written section by section; each plot is
// built in a string and written at once.
//
// A plot draws, per pixel column, the minimum and maximum of the rows the column covers
// as one vertical stroke of a path, so its size depends on the plot's width only. All
// plots share the x scale: column k covers the same rows in every plot.
#include "BoReportPage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Plots wider than this many pixel columns in all are made narrower, so the page stays
// small: about 7 bytes per column and series.
constexpr long kColumnBudget = 160000;
// Lower bound on the pixel width MakeAxis gives a plot when many plots share kColumnBudget; the
// upper bound is BO_REPORT_BINS.
constexpr int kMinPlotWidth = 100;
// Caps the rows of the joint table and the names in the list of unchanged joints; the rest is
// counted or summed up as "and more".
constexpr size_t kMaxTableJoints = 2000;
// Caps the ignored lines listed on the page; the count of the others is printed after the list.
constexpr size_t kMaxListedLines = 500;
// Bytes of a name shown before Escape cuts it with an ellipsis; ignored lines and the state line
// get four times this.
constexpr size_t kMaxShownName = 200;

// Plot margins in pixels: the drawing area runs from x kLeft to kLeft + axis.width and from y kTop
// to kTop + kHeight, so every plot is 8 + 120 + 24 = 152 pixels high.
constexpr int kLeft = 56, kTop = 8, kHeight = 120, kBottom = 24, kRight = 12;

// clang-format off
const char *const kStyle =
    "body{font-family:system-ui,-apple-system,'Segoe UI',Roboto,Helvetica,Arial,sans-serif;"
    "margin:0;color:#1f2933;background:#f5f7fa;line-height:1.45}"
    "main{max-width:1100px;margin:0 auto;padding:24px}"
    "h1{font-size:1.6em;margin:0 0 4px}h2{margin:32px 0 8px;font-size:1.25em;"
    "border-bottom:2px solid #d9e2ec;padding-bottom:4px}h3{margin:20px 0 6px;font-size:1.05em}"
    ".state{padding:10px 14px;border-radius:6px;background:#e3f2fd;border-left:4px solid #1e88e5}"
    ".state.warn{background:#fff4e5;border-left-color:#f57c00}"
    "table{border-collapse:collapse;background:#fff;font-size:0.92em}"
    "th,td{padding:4px 10px;border-bottom:1px solid #e4e7eb;text-align:left;vertical-align:top}"
    "thead th{background:#eef2f6;position:sticky;top:0}"
    "td.num{text-align:right;font-variant-numeric:tabular-nums}"
    ".yes{color:#1b7f3b;font-weight:600}.no{color:#9aa5b1}"
    ".out{color:#c62828}ul.ignored li{margin:3px 0;font-family:ui-monospace,Menlo,Consolas,monospace;"
    "font-size:0.88em}"
    ".legend span{display:inline-block;margin-right:18px}"
    ".swatch{display:inline-block;width:22px;height:4px;vertical-align:middle;margin-right:6px}"
    "figure{margin:6px 0 14px;background:#fff;padding:6px 8px;border-radius:6px;"
    "box-shadow:0 1px 2px rgba(0,0,0,.08)}figcaption{font-size:0.88em;color:#52606d}"
    "svg{display:block}svg text{font-size:11px;fill:#52606d}"
    "svg .grid{stroke:#e4e7eb;stroke-width:1}svg .zero{stroke:#bcccdc}"
    "svg .rec{fill:none;stroke:#7b93ad;stroke-width:1.5}"
    "svg .conv{fill:none;stroke:#e8590c;stroke-width:1.5}"
    "svg .jump{stroke:#d7263d;stroke-width:2}svg .gimbal{fill:#ffe08a;opacity:.6}"
    "p.jumps{margin:2px 0 0;font-size:0.85em;color:#d7263d}";
// clang-format on

// Text for HTML: the markup characters escaped and control characters replaced.
std::string Escape(const std::string &text, size_t limit = std::string::npos) {
  // The limit counts input bytes, so the escaped output can be several times longer than `limit`.
  std::string out;
  const size_t shown = std::min(text.size(), limit);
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
        // Bytes below 0x20 (tab and newline among them) and DEL become U+FFFD; bytes from 0x80 up
        // pass through unchanged, since the test is on the unsigned value.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += "&#xFFFD;";
        } else {
          out += c;
        }
    }
  }
  // An ellipsis marks that the text was cut.
  if (shown < text.size()) out += "&hellip;";
  return out;
}

// Formats with printf's "%.*f", so the value is rounded to `decimals` places, e.g. Fixed(1.005, 2)
// gives the nearest binary value's rounding.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Number(long long value) {
  return std::to_string(value);
}

// The joint's channels in slot order: column and type, marked where outside the row.
std::string Channels(const BoJoint *joint, int width) {
  static const char *const kNames[] = {"xpos", "ypos", "zpos", "xrot", "yrot", "zrot"};
  std::string text;
  // Columns are numbered from 1: slot i of the joint holds column firstChannel + i.
  long long chn = joint->firstChannel;
  // A joint with first and last channel both 0 has no columns.
  if (joint->firstChannel == 0 && joint->lastChannel == 0)
    return "<span class=\"no\">none</span>";
  // Walks at most 12 slots and stops past lastChannel, e.g. first 4, last 6 and codes {3,4,5} give
  // "4:xrot 5:yrot 6:zrot".
  for (int i = 0; i < 12 && chn <= joint->lastChannel; i++, chn++) {
    const int code = joint->Channels[i];
    // A code outside 0..5 has no name and shows as "?".
    const std::string name = code >= 0 && code < 6 ? kNames[code] : "?";
    if (!text.empty()) text += " ";
    // A column below 1 or past the row width lies outside the row and gets the red "out" class
    // with a tooltip.
    if (chn < 1 || chn > width) {
      text += "<span class=\"out\" title=\"outside the row\">" + Number(chn) + ":" +
              name + "</span>";
    } else {
      text += Number(chn) + ":" + name;
    }
  }
  // Text stays empty when firstChannel exceeds lastChannel, and then reads "none" as well.
  return text.empty() ? "<span class=\"no\">none</span>" : text;
}

std::string YesNo(bool value) {
  return value ? "<span class=\"yes\">yes</span>" : "<span class=\"no\">no</span>";
}

// The plots' common geometry: columns of `group` bins each, `step` pixels apart.
struct Axis {
  int bins;
  int group;
  int columns;
  int step;
  int width;
};

Axis MakeAxis(const BoReportTake &take, size_t plots) {
  // E.g. 800 bins and 400 plots: widest 400, group 2, 400 columns, step 1, width 400; 50 bins and
  // one plot: widest 800, group 1, 50 columns, step 16, width 800.
  Axis axis;
  axis.bins = take.bins;
  // The budget is split evenly among the plots; with no plots the full BO_REPORT_BINS is allowed.
  long widest = plots > 0 ? kColumnBudget / static_cast<long>(plots) : BO_REPORT_BINS;
  widest = std::clamp<long>(widest, kMinPlotWidth, BO_REPORT_BINS);
  // Rounds up, so no plot gets more columns than widest; with no bins, group 1 and 0 columns.
  axis.group = axis.bins > 0 ? static_cast<int>((axis.bins + widest - 1) / widest) : 1;
  axis.columns = axis.bins > 0 ? (axis.bins + axis.group - 1) / axis.group : 0;
  // Integer division leaves width at most widest.
  axis.step = axis.columns > 0 ? std::max(1, static_cast<int>(widest) / axis.columns) : 1;
  // Keeps a plot at least 200 pixels wide: 800 bins at 2000 plots give widest 100, group 8, 100
  // columns, step 3 and width 300.
  if (axis.step * axis.columns < 200 && axis.columns > 0)
    axis.step = 200 / axis.columns + 1;
  // With 0 columns the width is one step, not zero.
  axis.width = axis.step * std::max(axis.columns, 1);
  return axis;
}

// A plot's value range: the data's, padded, at least 10 degrees, within +-10000.
void ValueRange(const BoReportTakeColumn &column, double *low, double *high) {
  // Starts empty so that any bin value replaces it; the four vectors are read at the same index,
  // so they hold one entry per bin each.
  double lo = INFINITY, hi = -INFINITY;
  for (size_t b = 0; b < column.recordedMin.size(); b++) {
    lo = std::min({lo, (double)column.recordedMin[b], (double)column.convertedMin[b]});
    hi = std::max({hi, (double)column.recordedMax[b], (double)column.convertedMax[b]});
  }
  // No finite value was found (no bins, or only empty ones): a full turn either way is shown.
  if (!(lo <= hi)) {
    lo = -180.0;
    hi = 180.0;
  }
  // Clamped before the minimum span is applied, so a wild value cannot flatten the rest.
  lo = std::max(lo, -10000.0);
  hi = std::min(hi, 10000.0);
  // E.g. data 0..3: middle 1.5 gives -3.5..6.5, and 5% padding gives -4..7.
  if (hi - lo < 10.0) {
    const double middle = (lo + hi) / 2.0;
    lo = middle - 5.0;
    hi = middle + 5.0;
  }
  const double pad = (hi - lo) * 0.05;
  *low = lo - pad;
  *high = hi + pad;
}

int ToY(double value, double low, double high) {
  // Linear map with high at the top: for -4..7, value 7 is y 8, -4 is y 128 and 1.5 is y 68;
  // values outside are clamped to the area's edge.
  double y = kTop + (high - value) * kHeight / (high - low);
  y = std::clamp(y, (double)kTop, (double)(kTop + kHeight));
  return static_cast<int>(std::lround(y));
}

// Appends a path command with one or two whole numbers.
void Command(std::string *d, char command, int a) {
  char text[16];
  // to_chars writes no terminator; end.ptr marks the last digit, and 16 bytes hold any int.
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, a);
  d->push_back(command);
  d->append(text, end.ptr);
}

void Command(std::string *d, char command, int a, int b) {
  // The second number follows after a space, used as the separator: 'M', 12, 34 gives "M12 34".
  Command(d, command, a);
  Command(d, ' ', b);
}

// One series as a path: per column a stroke from its minimum to its maximum, joined to
// the column before; columns without a value break the line.
std::string SeriesPath(const std::vector<float> &mins, const std::vector<float> &maxs,
                       const Axis &axis, double low, double high) {
  std::string d;
  bool open = false;
  int lastX = 0, lastY = 0;
  for (int c = 0; c < axis.columns; c++) {
    // A column holding only empty bins keeps mn above mx.
    float mn = INFINITY, mx = -INFINITY;
    for (int b = c * axis.group; b < std::min(axis.bins, (c + 1) * axis.group); b++) {
      mn = std::min(mn, mins[static_cast<size_t>(b)]);
      mx = std::max(mx, maxs[static_cast<size_t>(b)]);
    }
    // An empty column ends the subpath, so the next column with values starts with an absolute M.
    if (!(mn <= mx)) {
      open = false;
      continue;
    }
    // x is the middle of the column's step.
    const int x = kLeft + c * axis.step + axis.step / 2;
    // y0 is the maximum's y (higher on screen), y1 the minimum's.
    int y0 = ToY(mx, low, high), y1 = ToY(mn, low, high);
    // Starts the stroke at the end nearer the previous point: lastY 50, y0 20, y1 60 swap to start
    // at 60 and rise to 20, so the joining line is short.
    if (open && std::abs(lastY - y1) < std::abs(lastY - y0)) std::swap(y0, y1);
    if (!open) {
      Command(&d, 'M', x, y0);
    } else {
      // Relative move from the previous column's end, keeping the numbers small.
      Command(&d, 'l', x - lastX, y0 - lastY);
    }
    if (y1 != y0) Command(&d, 'v', y1 - y0);
    // A subpath's first column whose extremes fall on one pixel gets a tiny horizontal length so
    // the subpath does not have zero length.
    if (!open && y1 == y0) d += "h0.1";
    open = true;
    lastX = x;
    // The next column joins from where this stroke ended.
    lastY = y1;
  }
  return d;
}

// A tick step of 1, 2 or 5 times a power of ten giving about four lines.
double TickStep(double span) {
  // E.g. span 11: raw 2.75, power 1, step 5; span 396: raw 99, power 10, step 100.
  const double raw = span / 4.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10.0 * power;
}

// Builds one rotation column's SVG: background, gimbal shading, grid, row labels, the recorded and
// converted series and jump marks, in drawing order.
std::string Plot(const BoReport *report, const BoReportTakeColumn &column,
                 const Axis &axis) {
  const BoReportTake &take = report->take;
  double low, high;
  ValueRange(column, &low, &high);
  const int total = kLeft + axis.width + kRight;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(total) +
                    "\" height=\"" + Number(kTop + kHeight + kBottom) +
                    "\" viewBox=\"0 0 " + Number(total) + " " +
                    Number(kTop + kHeight + kBottom) + "\" role=\"img\">";
  svg += "<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop) + "\" width=\"" +
         Number(axis.width) + "\" height=\"" + Number(kHeight) + "\" fill=\"#fbfcfd\"/>";

  // Gimbal-lock shading: runs of columns where the joint's angle about y is near +-90.
  const BoReportTakeJoint &joint = take.joints[static_cast<size_t>(column.joint)];
  // Shading is drawn only for a joint with a positive yColumn.
  if (joint.yColumn > 0) {
    for (int c = 0; c < axis.columns;) {
      // A pixel column counts as locked when any of its bins is flagged.
      auto locked = [&](int col) {
        for (int b = col * axis.group; b < std::min(axis.bins, (col + 1) * axis.group);
             b++)
          if (joint.gimbal[static_cast<size_t>(b)]) return true;
        return false;
      };
      if (!locked(c)) {
        c++;
        continue;
      }
      // Adjacent locked columns merge into one rectangle, so a long lock adds one element, not one
      // per column.
      int end = c;
      while (end + 1 < axis.columns && locked(end + 1)) end++;
      svg += "<rect class=\"gimbal\" x=\"" + Number(kLeft + c * axis.step) + "\" y=\"" +
             Number(kTop) + "\" width=\"" + Number((end - c + 1) * axis.step) +
             "\" height=\"" + Number(kHeight) +
             "\"><title>near gimbal lock</title></rect>";
      c = end + 1;
    }
  }

  // Grid and value labels in degrees.
  const double tick = TickStep(high - low);
  // Lines sit at multiples of the tick from the first one at or above low: -4..7 with tick 5 gives
  // lines at 0 and 5.
  for (double v = std::ceil(low / tick) * tick; v <= high; v += tick) {
    const int y = ToY(v, low, high);
    // ceil can give -0.0, which compares equal to 0.0, so that line still gets the zero class and
    // its label prints "0", not "-0".
    svg += "<line class=\"grid" + std::string(v == 0.0 ? " zero" : "") + "\" x1=\"" +
           Number(kLeft) + "\" x2=\"" + Number(kLeft + axis.width) + "\" y1=\"" +
           Number(y) + "\" y2=\"" + Number(y) + "\"/><text x=\"" + Number(kLeft - 6) +
           "\" y=\"" + Number(y + 4) + "\" text-anchor=\"end\">" +
           Fixed(v == 0.0 ? 0.0 : v, tick < 1 ? 1 : 0) + "&#176;</text>";
  }

  // Row labels on the shared time axis.
  const int labels = std::min(5, std::max(axis.columns, 1));
  for (int i = 0; i < labels && take.rows > 0; i++) {
    // Spreads the labels over the first to last column: 400 columns give 0, 99, 199, 299 and 399.
    const int col = labels == 1 ? 0 : (axis.columns - 1) * i / (labels - 1);
    // First row of the column, from 1: 8000 rows in 800 bins, group 2, column 99 gives
    // 99*2*8000/800 + 1 = 1981.
    const long long row =
        (static_cast<long long>(col) * axis.group * take.rows) / take.bins + 1;
    const int x = kLeft + col * axis.step + axis.step / 2;
    svg += "<text x=\"" + Number(x) + "\" y=\"" + Number(kTop + kHeight + 16) +
           "\" text-anchor=\"middle\">row " + Number(row) + "</text>";
  }

  // Recorded first, so the converted series is drawn over it.
  svg += "<path class=\"rec\" d=\"" +
         SeriesPath(column.recordedMin, column.recordedMax, axis, low, high) + "\"/>";
  svg += "<path class=\"conv\" d=\"" +
         SeriesPath(column.convertedMin, column.convertedMax, axis, low, high) + "\"/>";

  // Jump marks: a red stroke at each column holding a row that jumps.
  std::string marks;
  // All jump marks go in one path of full-height vertical strokes, one per column holding a
  // jumping bin.
  for (int c = 0; c < axis.columns; c++) {
    bool jump = false;
    for (int b = c * axis.group; b < std::min(axis.bins, (c + 1) * axis.group); b++)
      jump = jump || column.jump[static_cast<size_t>(b)];
    if (jump) {
      Command(&marks, 'M', kLeft + c * axis.step + axis.step / 2, kTop);
      Command(&marks, 'v', kHeight);
    }
  }
  // No path element at all when nothing jumps.
  if (!marks.empty()) svg += "<path class=\"jump\" d=\"" + marks + "\"/>";
  svg += "</svg>";
  return svg;
}

// A paragraph of the column's jump rows; empty when there are none. E.g. count 7 with five rows
// listed ends "… at rows a, b, c, d, e and more."
std::string JumpLine(const BoReportTakeRows &jumps) {
  if (jumps.count == 0) return "";
  std::string text = "<p class=\"jumps\">";
  text += jumps.count == 1
              ? "A jump of more than 180&#176; at row "
              : Number(jumps.count) + " jumps of more than 180&#176;, at rows ";
  for (size_t i = 0; i < jumps.first.size(); i++)
    text += (i == 0 ? "" : ", ") + Number(jumps.first[i]);
  if (jumps.count > static_cast<long long>(jumps.first.size())) text += " and more";
  return text + ".</p>";
}

// ok turns false at the first failed write and stays false.
struct Page {
  FILE *out;
  bool ok = true;
};

// After a failure nothing more is written, so the page is never continued past a gap.
void Put(Page *self, const std::string &text) {
  if (self->ok && std::fwrite(text.data(), 1, text.size(), self->out) != text.size())
    self->ok = false;
}

// The value goes in as given, so callers escape text or pass markup they built.
void Fact(Page *self, const char *what, const std::string &value) {
  Put(self, std::string("<tr><th>") + what + "</th><td>" + value + "</td></tr>");
}

void Numbers(Page *self, const BoReport *report) {
  const BoRun &run = report->run;
  Put(self,
      "<section id=\"numbers\"><h2>1. The run in numbers</h2><table class=\"facts\">");
  Fact(self, "Old body", Escape(report->oldBody, kMaxShownName));
  Fact(self, "New body", Escape(report->newBody, kMaxShownName));
  Fact(self, "Capture file", Escape(report->capture, kMaxShownName));
  Fact(self, "Motion file", Escape(run.fileName, kMaxShownName));
  Fact(self, "Recording read", Escape(report->recording, kMaxShownName));
  Fact(self, "Rows", Number(report->take.rows));
  Fact(self, "Row width", Number(run.totalChannels) + " columns");
  Fact(self, "Joints corrected", Number(report->corrected));
  // Unchanged is every listed joint less the corrected ones.
  Fact(self, "Joints unchanged",
       Number(static_cast<long long>(report->joints.size()) - report->corrected));
  Put(self, "</table></section>");
}

void JointTable(Page *self, const BoReport *report) {
  Put(self,
      "<section id=\"joints\"><h2>2. Joints in hierarchy order</h2><table "
      "class=\"joints\">"
      "<thead><tr><th>Joint</th><th>Old body</th><th>New body</th>"
      "<th>Correction (Z-Y-X: z, y, x)</th><th>Direction turn</th><th>Twist limit</th>"
      "<th>Columns</th><th>Channels (column:type, slot order)</th><th>Conversion</th>"
      "</tr></thead><tbody>");
  const int width = report->run.totalChannels;
  size_t shown = 0;
  for (const BoReportJoint &entry : report->joints) {
    // Stops after kMaxTableJoints rows; the remainder is counted below the table.
    if (shown++ == kMaxTableJoints) break;
    const BoJoint *joint = entry.joint;
    std::string columns =
        joint->firstChannel == 0 && joint->lastChannel == 0
            ? "<span class=\"no\">none</span>"
            : Number(joint->firstChannel) + "&#8211;" + Number(joint->lastChannel);
    // A joint with no rotation channels reads "no rotations" whatever changed says.
    std::string conversion = entry.rotations == 0
                                 ? "<span class=\"no\">no rotations</span>"
                             : entry.changed ? "<span class=\"yes\">changed</span>"
                                             : "unchanged";
    const BbVector &c = entry.correction;
    // The old-body column is always yes; a joint missing from the new body shows its correction
    // prefixed "identity: ".
    Put(self, "<tr><td><b>" + Escape(joint->name, kMaxShownName) + "</b></td><td>" +
                  YesNo(true) + "</td><td>" + YesNo(entry.inNewBody) +
                  "</td><td class=\"num\">" + (entry.inNewBody ? "" : "identity: ") +
                  Fixed(c.vec[0], 2) + ", " + Fixed(c.vec[1], 2) + ", " +
                  Fixed(c.vec[2], 2) + "</td><td>" + YesNo(entry.directionTurn) +
                  "</td><td>" + YesNo(entry.twistLimit) + "</td><td>" + columns +
                  "</td><td>" + Channels(joint, width) + "</td><td>" + conversion +
                  "</td></tr>");
  }
  Put(self, "</tbody></table>");
  if (report->joints.size() > kMaxTableJoints) {
    Put(self,
        "<p>and " +
            Number(static_cast<long long>(report->joints.size() - kMaxTableJoints)) +
            " more joints.</p>");
  }
  Put(self, "</section>");
}

void Ignored(Page *self, const BoReport *report) {
  Put(self, "<section id=\"ignored\"><h2>3. What trelvin ignores without a word</h2>");
  if (report->ignored.empty()) {
    Put(self, "<p>Nothing was ignored.</p></section>");
    return;
  }
  Put(self, "<ul class=\"ignored\">");
  for (size_t i = 0; i < report->ignored.size() && i < kMaxListedLines; i++) {
    // Each ignored line is cut at 800 bytes.
    Put(self, "<li>" + Escape(report->ignored[i], 4 * kMaxShownName) + "</li>");
  }
  Put(self, "</ul>");
  if (report->ignored.size() > kMaxListedLines) {
    Put(self,
        "<p>and " +
            Number(static_cast<long long>(report->ignored.size() - kMaxListedLines)) +
            " more lines (all of them are on trelvin-report's standard output).</p>");
  }
  Put(self, "</section>");
}

void Plots(Page *self, const BoReport *report) {
  const BoReportTake &take = report->take;
  size_t plots = 0;
  // Counts plots, not joints: one per rotation column of a changed joint, which sets the width
  // budget for each.
  for (const BoReportTakeColumn &column : take.columns)
    plots += report->joints[static_cast<size_t>(column.joint)].changed;
  const Axis axis = MakeAxis(take, plots);
  Put(self,
      "<section id=\"plots\"><h2>4. Rotations before and after</h2>"
      "<p class=\"legend\"><span><i class=\"swatch\" "
      "style=\"background:#7b93ad\"></i>recorded"
      "</span><span><i class=\"swatch\" style=\"background:#e8590c\"></i>converted</span>"
      "<span><i class=\"swatch\" style=\"background:#d7263d\"></i>converted angle jumps "
      "by more "
      "than 180&#176;</span><span><i class=\"swatch\" "
      "style=\"background:#ffe08a;height:10px\">"
      "</i>near gimbal lock (|y| within 1&#176; of 90&#176;)</span></p>"
      "<p>Angles in degrees over the rows; every plot has the same time axis.");
  // The note appears only when a column or a bin stands for more than one row.
  if (axis.group > 1 || take.rows > take.bins) {
    Put(self,
        " Each pixel column shows the lowest and highest value of the rows it covers.");
  }
  Put(self, "</p>");
  if (plots == 0) Put(self, "<p>The conversion changes no joint's rotations.</p>");
  // The joint whose div is open; a new div opens whenever the plotted column's joint differs from
  // the previous one, so a joint's consecutive columns share one div.
  int current = -1;
  for (const BoReportTakeColumn &column : take.columns) {
    const BoReportJoint &entry = report->joints[static_cast<size_t>(column.joint)];
    if (!entry.changed) continue;
    if (column.joint != current) {
      if (current >= 0) Put(self, "</div>");
      current = column.joint;
      Put(self, "<div class=\"joint\"><h3>" + Escape(entry.joint->name, kMaxShownName) +
                    "</h3>");
    }
    Put(self, "<figure><figcaption>" + Escape(entry.joint->name, kMaxShownName) +
                  ": column " + Number(column.column) + ", rotation about " +
                  std::string(1, column.axis) + "</figcaption>" +
                  Plot(report, column, axis) + JumpLine(column.jumps) + "</figure>");
  }
  if (current >= 0) Put(self, "</div>");

  std::string unchanged, unplotted;
  size_t listed = 0;
  for (const BoReportJoint &entry : report->joints) {
    if (entry.changed) continue;
    // Names past kMaxTableJoints are counted but not listed; the count triggers "and more".
    if (listed++ < kMaxTableJoints) {
      unchanged +=
          (unchanged.empty() ? "" : ", ") + Escape(entry.joint->name, kMaxShownName);
    }
  }
  Put(self, "<h3>Joints the conversion leaves unchanged</h3><p>" +
                (unchanged.empty() ? std::string("None.") : unchanged) +
                (listed > kMaxTableJoints ? " and more." : "") + "</p>");
  for (const BoReportJoint &entry : report->joints) {
    // A joint with rotation channels not traced is named; the list stops growing once it passes
    // 100000 bytes, checked before each name.
    if (entry.traced < entry.rotations && unplotted.size() < 100000)
      unplotted +=
          (unplotted.empty() ? "" : ", ") + Escape(entry.joint->name, kMaxShownName);
  }
  if (!unplotted.empty()) {
    Put(self, "<p>Not plotted, as the page would grow too large: " + unplotted + ".</p>");
  }
  Put(self, "</section>");
}

}  // namespace

// Writes the page to `out` in order: head, state line, the four sections, closing tags. Returns
// true only when every write, the flush and the stream's error flag succeed; `out` stays open.
bool BoReportPageWrite(const BoReport *report, FILE *out) {
  Page page{out};
  // Escaped once and reused in the title, the heading and the preview line.
  const std::string motion = Escape(report->run.fileName, kMaxShownName);
  Put(&page,
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>trelvin-report: " +
          motion + "</title><style>" + kStyle +
          "</style></head><body><main><h1>What trelvin does to " + motion + "</h1>");
  if (report->state == BoReportPreview) {
    Put(&page, "<p class=\"state\">Preview: trelvin has not run. " + motion +
                   " is the recording; the plots show what trelvin would write.</p>");
  } else {
    // Converted and Edited get the warn style; a take with only the moved-aside file does not.
    Put(&page, "<p class=\"state" +
                   std::string(report->state == BoReportMovedAsideOnly ? "" : " warn") +
                   "\">" + Escape(BoReportStateLine(report), 4 * kMaxShownName) + "</p>");
  }
  Numbers(&page, report);
  JointTable(&page, report);
  Ignored(&page, report);
  Plots(&page, report);
  Put(&page, "</main></body></html>\n");
  // The flush makes buffered write errors show before the result is returned.
  return page.ok && std::fflush(out) == 0 && !std::ferror(out);
}
