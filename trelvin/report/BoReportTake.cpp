// BoReportTake: the take and its conversion reduced to bins of rows, read in step.
//
// Both files are read with the conversion's own row reader (BoMotionRows), so the
// recording's channels are exactly the ones the conversion reads, in flat memory.
#include "BoReportTake.h"

#include <cmath>
#include <cstring>

#include "BoMotionRows.h"
#include "BoMotionText.h"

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

}  // namespace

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
  const int width = self->totalChannels;
  std::vector<float> recorded(static_cast<size_t>(width) + 1, 0.0f);
  std::vector<float> current(static_cast<size_t>(width) + 1, 0.0f);
  std::vector<float> previous(static_cast<size_t>(width) + 1, NAN);
  for (BoReportTakeJoint &joint : self->joints) joint.gimbal.assign(bins, 0);
  BoMotionRows *in = BoMotionRowsCreate(recording, width);
  BoMotionRows *out = BoMotionRowsCreate(converted, width);
  bool failed = in == nullptr || out == nullptr;

  for (long long row = 0; !failed; row++) {
    BoMotionRowInfo info;
    const BoMotionRowResult got = BoMotionRowsNext(in, recorded.data(), &info);
    if (got != BoMotionRowRead) {
      failed = got == BoMotionRowError;
      break;
    }
    const BoMotionRowResult written = BoMotionRowsNext(out, current.data(), nullptr);
    if (written == BoMotionRowError) failed = true;
    if (written != BoMotionRowRead) {
      for (int chn = 1; chn <= width; chn++) current[static_cast<size_t>(chn)] = NAN;
    }
    if (info.refused) {
      CountRow(&self->wordRows, row + 1);
    } else if (info.numbers < width) {
      CountRow(&self->shortRows, row + 1);
    }
    if (bins == 0) continue;
    const size_t bin = static_cast<size_t>(BoReportTakeBin(self, row));

    for (BoReportTakeColumn &column : self->columns) {
      const size_t c = static_cast<size_t>(column.column);
      const float from = recorded[c], to = current[c];
      Widen(&column.recordedMin[bin], &column.recordedMax[bin], from);
      Widen(&column.convertedMin[bin], &column.convertedMax[bin], to);
      if (!column.changed && WrittenDifferently(from, to)) column.changed = true;
      const double change = AngleChange(from, to);
      if (change > column.largestChange) column.largestChange = change;
      if (std::fabs((double)to - (double)previous[c]) > 180.0) {
        column.jump[bin] = 1;
        CountRow(&column.jumps, row + 1);
      }
    }
    for (BoReportTakeJoint &joint : self->joints) {
      if (joint.yColumn > 0 &&
          std::fabs(current[static_cast<size_t>(joint.yColumn)]) >= 89.0f) {
        joint.gimbal[bin] = 1;
        if (joint.gimbalRows++ == 0) joint.gimbalFirst = row + 1;
        joint.gimbalLast = row + 1;
      }
    }
    previous.swap(current);
  }
  BoMotionRowsDelete(in);
  BoMotionRowsDelete(out);
  return !failed;
}
