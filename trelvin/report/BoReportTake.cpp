// BoReportTake: the take and its conversion reduced to bins of rows, read in step.
//
// Both files are read with the conversion's own row reader (BoMotionRows), so the
// recording's channels are exactly the ones the conversion reads, in flat memory.
#include "BoReportTake.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BoKernel.h"
#include "BoMotionRows.h"
#include "BoMotionText.h"

namespace {

void CountRow(BoReportTakeRows *self, long long row) {
  self->count++;
  if (self->first.size() < BO_REPORT_TAKE_LISTED_ROWS) self->first.push_back(row);
}

void Widen(float *low, float *high, float value) {
  if (!std::isfinite(value)) return;
  *low = std::min(*low, value);  // value < low ? value : low, without a branch
  *high = std::max(*high, value);
}

// A value's hundredths rounded to the nearest integer, ties to even, as nearbyint gives
// them in the default rounding mode, for |value| up to a million: value x 100 is exact
// in double, and adding and taking away 1.5 x 2^52 leaves it rounded to an integer; the
// sign is put back for the zeros of negative values (-0.001 gives -0).
inline double Hundredths(float value) {
  const double scaled = (double)value * 100.0;
  const double shift = 6755399441055744.0;  // 1.5 x 2^52
  const double rounded = (scaled + shift) - shift;
  return std::copysign(rounded, scaled);
}

// The values as the conversion writes them differ.
bool WrittenDifferently(float recorded, float converted) {
  // Within a million: the same hundredths, and the same sign where they are zero.
  if (std::fabs(recorded) <= 1e6f && std::fabs(converted) <= 1e6f) {
    return Hundredths(recorded) != Hundredths(converted) ||
           std::signbit(recorded) != std::signbit(converted);
  }
  char a[BO_MOTION_FORMAT_MAX], b[BO_MOTION_FORMAT_MAX];
  const int na = BoMotionFormatFloat(a, recorded);
  const int nb = BoMotionFormatFloat(b, converted);
  return na != nb || std::memcmp(a, b, static_cast<size_t>(na)) != 0;
}

// |to - from| as an angle: the difference wrapped into [-180, 180]; 0 when either is
// not finite.
// |d| wrapped into [0, 180]: kept out of line, as most changes need no wrapping.
__attribute__((noinline)) double Wrapped(double d) {
  return std::fabs(d - 360.0 * std::nearbyint(d / 360.0));
}

double AngleChange(float from, float to) {
  const double d = (double)to - (double)from;
  if (!std::isfinite(d)) return 0.0;
  if (std::fabs(d) <= 180.0) return std::fabs(d);  // what the wrapping gives, and quicker
  return Wrapped(d);
}

void CountRange(BoReportTakeJoint *joint, long long row) {
  if (joint->gimbalRows > 0 && joint->gimbalLast == row - 1) {
    if (!joint->gimbalRanges.empty() &&
        joint->gimbalRangeCount == static_cast<long long>(joint->gimbalRanges.size()))
      joint->gimbalRanges.back().last = row;
    return;
  }
  joint->gimbalRangeCount++;
  if (joint->gimbalRanges.size() < BO_REPORT_TAKE_LISTED_RANGES)
    joint->gimbalRanges.push_back({row, row});
}

bool Finite(const BoReportTakeJoint &joint, const float *channels) {
  for (int column : joint.slotColumns)
    if (!std::isfinite(channels[column])) return false;
  return true;
}

// The reading state of one take: the rows of both files and what the row before held.
// The turns of a row are taken in one batch by the conversion's kernel: per traced
// joint, its recorded angles in slot order, then its converted angles about z, y, x,
// from `turnFirst[j]` on.
struct Step {
  int width;
  std::vector<float> recorded, current, previous, recordedBefore;
  // Per joint, its recorded rotation at this row and at the last row it was traced, and
  // whether it was traced at this row (it has slots and their values are finite).
  std::vector<BoReportRotation> rotationNow, rotationBefore;
  std::vector<unsigned char> tracedNow;
  std::vector<size_t> turnFirst;
  std::vector<float> angles, sines, cosines;
  std::vector<double> poseCosine, poseSine;  // per joint, the largest pose change's
  BoKernelPath path = BoKernelScalar;
  bool first = true;
};

constexpr char kZyx[3] = {'z', 'y', 'x'};

// The angles of the turns of every traced joint, in the order of Step's batch.
void SetUpTurns(const BoReportTake *self, Step *step) {
  step->turnFirst.assign(self->joints.size(), 0);
  size_t count = 0;
  for (size_t j = 0; j < self->joints.size(); j++) {
    const BoReportTakeJoint &joint = self->joints[j];
    step->turnFirst[j] = count;
    if (joint.slotColumns.empty()) continue;
    count += joint.slotColumns.size();
    for (int column : joint.zyxColumns) count += column > 0;
  }
  step->angles.assign(count, 0.0f);
  step->sines.assign(count, 0.0f);
  step->cosines.assign(count, 0.0f);
  step->poseCosine.assign(self->joints.size(), 1.0);
  step->poseSine.assign(self->joints.size(), 0.0);
  step->path = BoKernelBest();
}

// The sines and cosines of every turn of the row.
void TakeTurns(const BoReportTake *self, Step *step) {
  float *angle = step->angles.data();
  for (const BoReportTakeJoint &joint : self->joints) {
    if (joint.slotColumns.empty()) continue;
    for (int column : joint.slotColumns)
      *angle++ = step->recorded[static_cast<size_t>(column)];
    for (int column : joint.zyxColumns) {
      if (column > 0) *angle++ = step->current[static_cast<size_t>(column)];
    }
  }
  const int count = static_cast<int>(step->angles.size());
  if (count > 0)
    BoKernelSineCosine(step->path, step->angles.data(), count, step->sines.data(),
                       step->cosines.data());
}

// Whether the angle of (cosine, sine) is larger than that of (largestCosine,
// largestSine), both with sines of 0 or more: the second lies counterclockwise of the
// first, or opposite it.
bool LargerAngle(double cosine, double sine, double largestCosine, double largestSine) {
  const double cross = largestCosine * sine - largestSine * cosine;
  return cross > 0.0 ||
         (cross == 0.0 && largestCosine * cosine + largestSine * sine < 0.0);
}

// Rows shorter, with a word, or longer than the row width.
void CountRowShape(BoReportTake *self, const Step &step, const BoMotionRowInfo &info,
                   long long row) {
  const int width = step.width;
  if (info.numbers > width) {
    CountRow(&self->longRows, row);
    self->droppedLast = std::max(self->droppedLast, info.numbers);
    if (info.numbers >= width + BO_REPORT_TAKE_EXTRA_COLUMNS && !info.refused)
      self->droppedMore = true;
  } else if (info.refused && info.numbers < width) {
    CountRow(&self->wordRows, row);
  } else if (info.numbers < width) {
    CountRow(&self->shortRows, row);
  }
}

// Per joint: its recorded rotation and the pose change, kept as the cosine and sine of
// the largest so far.
void TraceJoints(BoReportTake *self, Step *step) {
  TakeTurns(self, step);
  for (size_t j = 0; j < self->joints.size(); j++) {
    BoReportTakeJoint &joint = self->joints[j];
    step->tracedNow[j] = 0;
    if (joint.slotColumns.empty() || !Finite(joint, step->recorded.data())) continue;
    size_t t = step->turnFirst[j];
    BoReportRotation &recorded = step->rotationNow[j];
    recorded = BoReportRotationIdentity();
    for (char axis : joint.slotAxes) {
      BoReportRotationTurn(&recorded, step->sines[t], step->cosines[t], axis);
      t++;
    }
    BoReportRotation converted = BoReportRotationIdentity();
    for (int k = 0; k < 3; k++) {
      if (joint.zyxColumns[k] == 0) continue;
      BoReportRotationTurn(&converted, step->sines[t], step->cosines[t], kZyx[k]);
      t++;
    }
    step->tracedNow[j] = 1;
    double cosine, sine;
    BoReportRotationBetween(&recorded, &converted, &cosine, &sine);
    if (LargerAngle(cosine, sine, step->poseCosine[j], step->poseSine[j])) {
      step->poseCosine[j] = cosine;
      step->poseSine[j] = sine;
    }
  }
}

// Whether the recording itself jumps at this row for joint j: one of its recorded angles
// changes by more than 180 degrees, or its recorded rotation turns by more than 90 (the
// cosine of the turn below 0) since the last row it was traced. Asked only where a
// converted angle jumps.
bool RecordingJumps(const BoReportTake *self, const Step &step, size_t j) {
  if (!step.tracedNow[j] || step.first) return false;
  double cosine, sine;
  BoReportRotationBetween(&step.rotationBefore[j], &step.rotationNow[j], &cosine, &sine);
  bool jumps = cosine < 0.0;
  for (int column : self->joints[j].slotColumns) {
    const double d = (double)step.recorded[static_cast<size_t>(column)] -
                     (double)step.recordedBefore[static_cast<size_t>(column)];
    if (std::fabs(d) > 180.0) jumps = true;
  }
  return jumps;
}

void TraceColumns(BoReportTake *self, Step *step, size_t bin, long long row) {
  for (BoReportTakeColumn &column : self->columns) {
    const size_t c = static_cast<size_t>(column.column);
    const float from = step->recorded[c], to = step->current[c];
    Widen(&column.recordedMin[bin], &column.recordedMax[bin], from);
    Widen(&column.convertedMin[bin], &column.convertedMax[bin], to);
    if (!column.changed && WrittenDifferently(from, to)) column.changed = true;
    const double change = AngleChange(from, to);
    if (change > column.largestChange) column.largestChange = change;
    if (std::fabs((double)to - (double)step->previous[c]) > 180.0) {
      column.jump[bin] = 1;
      CountRow(&column.jumps, row);
      CountRow(RecordingJumps(self, *step, static_cast<size_t>(column.joint))
                   ? &column.recordedJumps
                   : &column.madeJumps,
               row);
    }
  }
}

// Whether an angle about y lies within 1 degree of +-90; continuous angles may have
// left [-90, 90], and then any odd multiple of 90 counts.
bool NearLock(float y) {
  const float magnitude = std::fabs(y);
  if (magnitude <= 90.0f) return magnitude >= 89.0f;
  return std::fabs(std::remainder((double)y - 90.0, 180.0)) <= 1.0;
}

void TraceGimbal(BoReportTake *self, const Step &step, size_t bin, long long row) {
  for (BoReportTakeJoint &joint : self->joints) {
    if (joint.yColumn > 0 && NearLock(step.current[static_cast<size_t>(joint.yColumn)])) {
      joint.gimbal[bin] = 1;
      CountRange(&joint, row);
      if (joint.gimbalRows++ == 0) joint.gimbalFirst = row;
      joint.gimbalLast = row;
    }
  }
}

}  // namespace

BoReportRotation BoReportRotationIdentity(void) {
  return {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
}

void BoReportRotationTurn(BoReportRotation *self, float sine, float cosine, char axis) {
  // W's turning rows: about x rows 1 and 2 ((c, s) and (-s, c) in columns 1 and 2),
  // about y rows 0 and 2 ((c, -s) and (s, c) in columns 0 and 2), about z rows 0 and 1.
  const int a = axis == 'x' ? 1 : 0, b = axis == 'z' ? 1 : 2;
  const double c = cosine, s = axis == 'y' ? -(double)sine : (double)sine;
  double(*m)[3] = self->m;
  for (int j = 0; j < 3; j++) {
    const double ra = m[a][j], rb = m[b][j];
    m[a][j] = c * ra + s * rb;
    m[b][j] = c * rb - s * ra;
  }
}

void BoReportRotationBetween(const BoReportRotation *a, const BoReportRotation *b,
                             double *cosine, double *sine) {
  // The rotation a^T b: its trace, and its skew part from the elements off the diagonal.
  double m[3][3];
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      double sum = a->m[0][r] * b->m[0][c];
      sum = sum + a->m[1][r] * b->m[1][c];
      sum = sum + a->m[2][r] * b->m[2][c];
      m[r][c] = sum;
    }
  }
  const double trace = m[0][0] + m[1][1] + m[2][2];
  const double sx = m[2][1] - m[1][2], sy = m[0][2] - m[2][0], sz = m[1][0] - m[0][1];
  *cosine = trace - 1.0;
  *sine = std::sqrt(sx * sx + sy * sy + sz * sz);
}

double BoReportRotationAngle(const BoReportRotation *a, const BoReportRotation *b) {
  double cosine, sine;
  BoReportRotationBetween(a, b, &cosine, &sine);
  return std::atan2(sine, cosine) * 180.0 / M_PI;
}

void BoReportTakeSetUp(BoReportTake *self, long long rows, int bins, int totalChannels,
                       int joints) {
  self->rows = rows > 0 ? rows : 0;
  self->bins = static_cast<int>(rows < bins ? rows : bins);
  if (self->bins < 0) self->bins = 0;
  self->totalChannels = totalChannels > 0 ? totalChannels : 0;
  self->columns.clear();
  self->joints.assign(static_cast<size_t>(joints), BoReportTakeJoint());
}

int BoReportTakeBin(const BoReportTake *self, long long row) {
  return BoReportTakeBinOf(row, self->rows, self->bins);
}

int BoReportTakeBinOf(long long row, long long rows, int bins) {
  if (rows <= 0) return 0;
  const __int128 bin = static_cast<__int128>(row) * bins / rows;
  return bin >= bins ? bins - 1 : static_cast<int>(bin);
}

namespace {

// The traces set up and the reading state made for a row of the take's width.
void StartTrace(BoReportTake *self, Step *step) {
  const size_t bins = static_cast<size_t>(self->bins);
  for (BoReportTakeColumn &column : self->columns) {
    column.recordedMin.assign(bins, INFINITY);
    column.recordedMax.assign(bins, -INFINITY);
    column.convertedMin.assign(bins, INFINITY);
    column.convertedMax.assign(bins, -INFINITY);
    column.jump.assign(bins, 0);
  }
  for (BoReportTakeJoint &joint : self->joints) joint.gimbal.assign(bins, 0);
  step->width = self->totalChannels;
  const size_t size = static_cast<size_t>(step->width) + 1;
  step->recorded.assign(size + BO_REPORT_TAKE_EXTRA_COLUMNS, 0.0f);
  step->current.assign(size, 0.0f);
  step->previous.assign(size, NAN);
  step->recordedBefore.assign(size, NAN);
  step->rotationNow.assign(self->joints.size(), BoReportRotationIdentity());
  step->rotationBefore.assign(self->joints.size(), BoReportRotationIdentity());
  step->tracedNow.assign(self->joints.size(), 0);
  SetUpTurns(self, step);
}

// One row, recorded and converted (step->recorded, step->current), into the traces.
void TraceRow(BoReportTake *self, Step *step, const BoMotionRowInfo &info,
              long long row) {
  CountRowShape(self, *step, info, row);
  if (self->bins == 0) return;
  const size_t bin = static_cast<size_t>(BoReportTakeBin(self, row - 1));
  TraceJoints(self, step);
  TraceColumns(self, step, bin, row);
  TraceGimbal(self, *step, bin, row);
  for (size_t j = 0; j < self->joints.size(); j++) {
    if (step->tracedNow[j]) step->rotationBefore[j] = step->rotationNow[j];
  }
  step->previous.swap(step->current);
  const size_t size = static_cast<size_t>(step->width) + 1;
  std::copy(step->recorded.begin(), step->recorded.begin() + static_cast<long>(size),
            step->recordedBefore.begin());
  step->first = false;
}

void EndTrace(BoReportTake *self, const Step &step) {
  for (size_t j = 0; j < self->joints.size(); j++) {
    self->joints[j].poseChange =
        std::atan2(step.poseSine[j], step.poseCosine[j]) * 180.0 / M_PI;
  }
}

}  // namespace

bool BoReportTakeRead(BoReportTake *self, FILE *recording, FILE *converted) {
  Step step;
  StartTrace(self, &step);
  // The recording is read past the row width, to see the columns the conversion drops;
  // the row width's columns read alike.
  BoMotionRows *in =
      BoMotionRowsCreate(recording, step.width + BO_REPORT_TAKE_EXTRA_COLUMNS);
  BoMotionRows *out = BoMotionRowsCreate(converted, step.width);
  bool failed = in == nullptr || out == nullptr;
  for (long long row = 1; !failed; row++) {
    BoMotionRowInfo info;
    const BoMotionRowResult got = BoMotionRowsNext(in, step.recorded.data(), &info);
    if (got != BoMotionRowRead) {
      failed = got == BoMotionRowError;
      break;
    }
    const BoMotionRowResult written = BoMotionRowsNext(out, step.current.data(), nullptr);
    if (written == BoMotionRowError) failed = true;
    if (written != BoMotionRowRead) {
      for (int chn = 1; chn <= step.width; chn++)
        step.current[static_cast<size_t>(chn)] = NAN;
    }
    TraceRow(self, &step, info, row);
    self->rowsRead = row;
  }
  BoMotionRowsDelete(in);
  BoMotionRowsDelete(out);
  EndTrace(self, step);
  return !failed;
}

BoReportTakeResult BoReportTakeConvert(BoReportTake *self, FILE *recording,
                                       BoMotionPlan *plan, BoMotionAdjust *adjust,
                                       FILE *converted) {
  Step step;
  StartTrace(self, &step);
  std::vector<float> row(static_cast<size_t>(step.width) + 1, 0.0f);
  BoMotionRows *in =
      BoMotionRowsCreate(recording, step.width + BO_REPORT_TAKE_EXTRA_COLUMNS);
  BoMotionRowWriter *writer =
      converted != nullptr ? BoMotionRowWriterCreate(converted) : nullptr;
  BoReportTakeResult result = in == nullptr || (converted != nullptr && writer == nullptr)
                                  ? BoReportTakeNoMemory
                                  : BoReportTakeDone;
  for (long long number = 1; result == BoReportTakeDone; number++) {
    BoMotionRowInfo info;
    const BoMotionRowResult got = BoMotionRowsNext(in, step.recorded.data(), &info);
    if (got != BoMotionRowRead) {
      if (got == BoMotionRowError) result = BoReportTakeReadError;
      break;
    }
    // The row as the conversion reads it (its first totalChannels numbers), corrected
    // and written; then read back as the trace reads a written conversion.
    std::copy(step.recorded.begin(),
              step.recorded.begin() + static_cast<long>(row.size()), row.begin());
    BoMotionPlanCorrect(plan, row.data());
    if (adjust != nullptr) BoMotionAdjustApply(adjust, row.data());
    if (writer != nullptr) BoMotionRowWriterPut(writer, row.data(), step.width);
    for (int chn = 1; chn <= step.width; chn++) {
      const size_t c = static_cast<size_t>(chn);
      step.current[c] = BoReportTakeAsWritten(row[c]);
    }
    TraceRow(self, &step, info, number);
    self->rowsRead = number;
  }
  if (writer != nullptr) {
    const bool written = BoMotionRowWriterFlush(writer);
    if (result == BoReportTakeDone &&
        (!written || std::fflush(converted) != 0 || std::ferror(converted)))
      result = BoReportTakeWriteError;
  }
  BoMotionRowsDelete(in);
  BoMotionRowWriterDelete(writer);
  EndTrace(self, step);
  return result;
}

long long BoReportTakeCountRows(FILE *stream) {
  std::vector<char> block(1 << 16);
  long long rows = 0;
  char last = '\n';
  size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), stream)) > 0) {
    rows += std::count(block.data(), block.data() + got, '\n');
    last = block[got - 1];
  }
  if (std::ferror(stream)) return -1;
  return last == '\n' ? rows : rows + 1;
}

float BoReportTakeAsWritten(float value) {
  // Within a million a float times 100 is exact in double, so its nearest integer, ties
  // to even, is the written value's hundredths as the formatter rounds them; and that
  // decimal, divided in double and rounded to float, is the float the reader takes from
  // it (no double rounding: such a decimal lies far from every midpoint of two floats
  // it is not equal to). Past that, and for infinities and NaN, the text itself.
  if (std::fabs(value) <= 1e6f) return (float)(Hundredths(value) / 100.0);
  char text[BO_MOTION_FORMAT_MAX];
  const int length = BoMotionFormatFloat(text, value);
  float result = NAN;
  BoMotionScanFloat(text, text + length, &result);
  return result;
}
