// BoReportTake: the take and its conversion reduced to bins of rows, read in step.
//
// Both files are read with the conversion's own row reader (BoMotionRows), so the
// recording's channels are exactly the ones the conversion reads, in flat memory.
#include "BoReportTake.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BoMotionRows.h"
#include "BoMotionText.h"
#include "GbTransform.h"

namespace {

void CountRow(BoReportTakeRows *self, long long row) {
  self->count++;
  if (self->first.size() < BO_REPORT_TAKE_LISTED_ROWS) self->first.push_back(row);
}

void Widen(float *low, float *high, float value) {
  if (!std::isfinite(value)) return;
  if (value < *low) *low = value;
  if (value > *high) *high = value;
}

// The values as the conversion writes them differ.
bool WrittenDifferently(float recorded, float converted) {
  char a[BO_MOTION_FORMAT_MAX], b[BO_MOTION_FORMAT_MAX];
  const int na = BoMotionFormatFloat(a, recorded);
  const int nb = BoMotionFormatFloat(b, converted);
  return na != nb || std::memcmp(a, b, static_cast<size_t>(na)) != 0;
}

// |to - from| as an angle: the difference wrapped into [-180, 180]; 0 when either is
// not finite.
double AngleChange(float from, float to) {
  const double d = (double)to - (double)from;
  if (!std::isfinite(d)) return 0.0;
  return std::fabs(d - 360.0 * std::nearbyint(d / 360.0));
}

// A recorded rotation turning by more than this from one row to the next is a jump of
// the recording itself.
constexpr double kRecordedTurn = 90.0;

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

// The joint's recorded rotation: its rotation channels composed in slot order.
BbMatrix RecordedRotation(const BoReportTakeJoint &joint, const float *channels) {
  BbMatrix mx = BbMxIdent();
  for (size_t k = 0; k < joint.slotColumns.size(); k++)
    GbXformRotateDeg(&mx, channels[joint.slotColumns[k]], joint.slotAxes[k]);
  return mx;
}

// The joint's converted rotation: the angles written back, composed about z, y, x.
BbMatrix ConvertedRotation(const BoReportTakeJoint &joint, const float *channels) {
  BbMatrix mx = BbMxIdent();
  const char axes[3] = {'z', 'y', 'x'};
  for (int k = 0; k < 3; k++) {
    if (joint.zyxColumns[k] > 0)
      GbXformRotateDeg(&mx, channels[joint.zyxColumns[k]], axes[k]);
  }
  return mx;
}

bool Finite(const BoReportTakeJoint &joint, const float *channels) {
  for (int column : joint.slotColumns)
    if (!std::isfinite(channels[column])) return false;
  return true;
}

// The reading state of one take: the rows of both files and what the row before held.
struct Step {
  int width;
  std::vector<float> recorded, current, previous, recordedBefore;
  std::vector<BbMatrix> rotationBefore;       // per joint, the recorded rotation
  std::vector<unsigned char> recordingJumps;  // per joint, at this row
  bool first = true;
};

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

// Per joint: whether the recording itself jumps at this row, and the pose change.
void TraceJoints(BoReportTake *self, Step *step) {
  for (size_t j = 0; j < self->joints.size(); j++) {
    BoReportTakeJoint &joint = self->joints[j];
    step->recordingJumps[j] = 0;
    if (joint.slotColumns.empty() || !Finite(joint, step->recorded.data())) continue;
    const BbMatrix recorded = RecordedRotation(joint, step->recorded.data());
    if (!step->first) {
      bool jumps =
          BoReportTakeTurn(step->rotationBefore[j].mx, recorded.mx) > kRecordedTurn;
      for (int column : joint.slotColumns) {
        const double d = (double)step->recorded[static_cast<size_t>(column)] -
                         (double)step->recordedBefore[static_cast<size_t>(column)];
        if (std::fabs(d) > 180.0) jumps = true;
      }
      step->recordingJumps[j] = jumps;
    }
    step->rotationBefore[j] = recorded;
    const BbMatrix converted = ConvertedRotation(joint, step->current.data());
    const double pose = BoReportTakeTurn(recorded.mx, converted.mx);
    if (pose > joint.poseChange) joint.poseChange = pose;
  }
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
      CountRow(step->recordingJumps[static_cast<size_t>(column.joint)]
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

double BoReportTakeTurn(const float a[4][4], const float b[4][4]) {
  // The rotation a^T b: its angle from its trace and its skew part.
  double m[3][3];
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      double sum = 0.0;
      for (int k = 0; k < 3; k++) sum += (double)a[k][r] * (double)b[k][c];
      m[r][c] = sum;
    }
  }
  const double trace = m[0][0] + m[1][1] + m[2][2];
  const double sx = m[2][1] - m[1][2], sy = m[0][2] - m[2][0], sz = m[1][0] - m[0][1];
  const double radians = std::atan2(std::sqrt(sx * sx + sy * sy + sz * sz), trace - 1.0);
  return radians * 180.0 / M_PI;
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
  if (self->rows <= 0) return 0;
  const __int128 bin = static_cast<__int128>(row) * self->bins / self->rows;
  return bin >= self->bins ? self->bins - 1 : static_cast<int>(bin);
}

bool BoReportTakeRead(BoReportTake *self, FILE *recording, FILE *converted) {
  const size_t bins = static_cast<size_t>(self->bins);
  for (BoReportTakeColumn &column : self->columns) {
    column.recordedMin.assign(bins, INFINITY);
    column.recordedMax.assign(bins, -INFINITY);
    column.convertedMin.assign(bins, INFINITY);
    column.convertedMax.assign(bins, -INFINITY);
    column.jump.assign(bins, 0);
  }
  for (BoReportTakeJoint &joint : self->joints) joint.gimbal.assign(bins, 0);
  Step step;
  step.width = self->totalChannels;
  const size_t size = static_cast<size_t>(step.width) + 1;
  step.recorded.assign(size + BO_REPORT_TAKE_EXTRA_COLUMNS, 0.0f);
  step.current.assign(size, 0.0f);
  step.previous.assign(size, NAN);
  step.recordedBefore.assign(size, NAN);
  step.rotationBefore.assign(self->joints.size(), BbMxIdent());
  step.recordingJumps.assign(self->joints.size(), 0);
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
    CountRowShape(self, step, info, row);
    if (bins == 0) continue;
    const size_t bin = static_cast<size_t>(BoReportTakeBin(self, row - 1));
    TraceJoints(self, &step);
    TraceColumns(self, &step, bin, row);
    TraceGimbal(self, step, bin, row);
    step.previous.swap(step.current);
    std::copy(step.recorded.begin(), step.recorded.begin() + static_cast<long>(size),
              step.recordedBefore.begin());
    step.first = false;
  }
  BoMotionRowsDelete(in);
  BoMotionRowsDelete(out);
  return !failed;
}
