// BoMotionAdjust: the settings' pass over a corrected row. It never touches the
// correction itself: the continuity is chosen from the angles the correction wrote
// (GbEulerChoose, as GbXfNearestZYX chooses), and where a joint's triple must change,
// each shifted angle is computed from the reading the plan kept for the row
// (BoMotionPlanKeepReadings): its float radians give the double angle behind the float
// written, which GbEulerChosen shifts and rounds once, as GbXfNearestZYX does with the
// same reading. No rotation is built again.
//
// Most rows need no choice at all: a joint's triple is the one its previous row chose
// (the same solution, the same turns) as long as its readings move little from row to
// row (CarriesOn). The test runs over all joints at once on plain arrays, one joint a
// lane, and only the joints it cannot vouch for go through GbEulerChoose; so a joint
// that spins costs about what one that stays within +-180 costs.
#include "BoMotionAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "GbRotation.h"
#include "GbTransform.h"

namespace {

// A rotation column of a continuous joint and the angle it holds: 0 z, 1 y, 2 x, and
// once the joints are known, its index among the row's angles (a joint may turn twice
// about an axis; both columns hold the same angle).
struct Write {
  int column;
  int angle;
};

// One position channel of the root, scaled.
struct ScaledColumn {
  int column;
  float oldRest, newRest;
};

// The largest shift of an angle that a joint's choice may carry on with: below it the
// angles written (under 2^19) are within 1/64 of a degree of the shifted readings
// they round.
constexpr double kCarriedShift = 5e5;

// The bounds of CarriesOn, in degrees.
constexpr float kNearAngle = 178.0f;
constexpr float kNearSum = 356.0f;

// Whether a joint's previous choice stands for this row, in cases where that is plain.
// The previous row wrote, for each kept angle, its reading rp shifted by the choice and
// rounded once: sign x rp + shift within e (under 1/32, kCarriedShift) of the angle
// written. Applied to this row's reading r, the choice gives an angle d = |r - rp| +- e
// away from the one written; with d under 178 for every kept angle no other number of
// turns comes within 181 of it, and with all three kept the other solution (180 apart in
// z and x) lies at least 360 - dz - dx away, so 2 dz + dy + 2 dx under 356 keeps it more
// than three degrees behind. Readings that are not finite fail the comparisons. The
// weights are 1 for a kept angle, else 0; `sumLimit` is kNearSum for a joint that keeps
// all three, a huge value for one that keeps fewer, and -1 for one whose choice may not
// carry on.
inline bool CarriesOn(float dz, float dy, float dx, float sumLimit) {
  return (dz < kNearAngle) & (dy < kNearAngle) & (dx < kNearAngle) &
         (2.0f * dz + dy + 2.0f * dx < sumLimit);
}

inline bool Shifts(const GbEulerChoice &choice) {
  return choice.second || choice.shift[0] != 0.0 || choice.shift[1] != 0.0 ||
         choice.shift[2] != 0.0;
}

}  // namespace

// The continuous joints side by side; the arrays of angles hold three runs of njoints
// entries, the angles about z, then about y, then about x.
struct _BoMotionAdjust {
  int totalChannels = 0;
  double ratio = 1.0;
  bool started = false;         // a row went through the pass
  int njoints = 0;              // continuous joints
  std::vector<int> joint;       // each one's index in the hierarchy
  std::vector<int> axes;        // the angles it writes: bit 0 z, 1 y, 2 x
  std::vector<int> read;        // the column of each angle; for one it does not write, a
                                // column of one it does
  std::vector<float> weight;    // 1 for an angle it writes, else 0
  std::vector<float> sumLimit;  // CarriesOn's bound of the sum
  std::vector<GbEulerChoice> choice;  // the previous row's choice
  std::vector<double> sign, shift;    // ... each angle's GbEulerSign and shift
  std::vector<unsigned char> moves;   // ... whether it shifts the angle
  std::vector<int> radiansAt;         // where each angle's reading is in `readings`
  std::vector<int> moving;            // the angles that the choices shift
  std::vector<Write> movingWrites;    // ... and their rotation columns
  std::vector<int> firstWrite;  // each joint's rotation columns in `writes`, njoints + 1
  std::vector<unsigned char> carries;  // CarriesOn, this row
  std::vector<float> reading;          // this row's readings, as the correction wrote
  std::vector<float> previousReading;  // ... the previous row's
  std::vector<float> written;          // the angles written in the previous row
  std::vector<Write> writes;
  std::vector<ScaledColumn> scaled;
  std::vector<float> readings;  // the plan's readings of the row, 3 a hierarchy joint
};

namespace {

// The joint's choice for this row from GbEulerChoose, and the bound that lets it carry
// on.
void Choose(BoMotionAdjust *self, int j) {
  const size_t n = static_cast<size_t>(self->njoints), at = static_cast<size_t>(j);
  float reading[3], written[3];
  for (size_t i = 0; i < 3; i++) {
    reading[i] = self->reading[i * n + at];
    written[i] = self->written[i * n + at];
  }
  GbEulerChoice &choice = self->choice[at];
  if (!GbEulerChoose(reading, written, self->axes[at], &choice))
    choice = {false, {0.0, 0.0, 0.0}};
  const bool shifts = Shifts(choice);
  for (size_t i = 0; i < 3; i++) {
    self->sign[i * n + at] = GbEulerSign(choice, static_cast<int>(i));
    self->shift[i * n + at] = choice.shift[i];
    self->moves[i * n + at] = shifts && (self->axes[at] >> i & 1);
  }
  const bool carries = std::fabs(choice.shift[0]) <= kCarriedShift &&
                       std::fabs(choice.shift[1]) <= kCarriedShift &&
                       std::fabs(choice.shift[2]) <= kCarriedShift;
  self->sumLimit[at] = !carries ? -1.0f : self->axes[at] == GB_ZYX_ALL ? kNearSum : 1e30f;
}

}  // namespace

bool BoMotionAdjustWanted(const BoSettings *settings) {
  return settings != nullptr &&
         (settings->continuous || (settings->scaleRoot && settings->rootJoint >= 0));
}

BoMotionAdjust *BoMotionAdjustCreate(const BoHierarchy *hierarchy, int totalChannels,
                                     const BoSettings *settings) {
  if (!BoMotionAdjustWanted(settings)) return nullptr;
  BoMotionAdjust *self = new (std::nothrow) BoMotionAdjust;
  if (self == nullptr) return nullptr;
  self->totalChannels = totalChannels;
  self->ratio = settings->ratio;
  // How many joints' rotation channels reach each column.
  std::vector<int> rotations(static_cast<size_t>(totalChannels) + 1, 0);
  const int njoints = BoHierarchyGetNumJoints(hierarchy);
  for (int j = 0; j < njoints; j++) {
    BoJointSlot slots[BO_JOINT_SLOTS];
    const int count = BoJointGetSlots(BoHierarchyGetJoint(hierarchy, j), slots);
    for (int i = 0; i < count; i++) {
      if (slots[i].column >= 1 && slots[i].column <= totalChannels &&
          BoChannelIsRotation(slots[i].code))
        rotations[static_cast<size_t>(slots[i].column)]++;
    }
  }
  std::vector<int> &firstWrite = self->firstWrite;
  firstWrite.push_back(0);
  std::vector<int> readBy[3];
  std::vector<float> weightBy[3];
  for (int j = 0; j < njoints; j++) {
    const BoJoint *joint = BoHierarchyGetJoint(hierarchy, j);
    BoJointSlot slots[BO_JOINT_SLOTS];
    const int count = BoJointGetSlots(joint, slots);
    const size_t writes = self->writes.size();
    int axes = 0, read[3] = {0, 0, 0};
    bool alone = true;
    for (int i = 0; i < count; i++) {
      const int column = slots[i].column;
      if (column < 1 || column > totalChannels) continue;
      const size_t at = static_cast<size_t>(column);
      if (BoChannelIsRotation(slots[i].code)) {
        const int angle = 'z' - BoChannelAxis(slots[i].code);
        alone = alone && rotations[at] == 1;
        read[angle] = column;
        axes |= 1 << angle;
        self->writes.push_back({column, angle});
      } else if (j == settings->rootJoint && settings->scaleRoot && rotations[at] == 0 &&
                 slots[i].code >= BoChannelXPos && slots[i].code <= BoChannelZPos) {
        const int axis = slots[i].code - BoChannelXPos;
        self->scaled.push_back(
            {column, joint->oldPos.vec[axis], joint->newPos.vec[axis]});
      }
    }
    if (!settings->continuous || !alone || axes == 0) {
      self->writes.resize(writes);
      continue;
    }
    self->joint.push_back(j);
    self->axes.push_back(axes);
    for (int angle = 0; angle < 3; angle++) {
      if (read[angle] == 0) read[angle] = self->writes.back().column;
      readBy[angle].push_back(read[angle]);
      weightBy[angle].push_back(axes >> angle & 1 ? 1.0f : 0.0f);
    }
    firstWrite.push_back(static_cast<int>(self->writes.size()));
  }
  const size_t n = self->joint.size();
  self->njoints = static_cast<int>(n);
  for (int angle = 0; angle < 3; angle++) {
    self->read.insert(self->read.end(), readBy[angle].begin(), readBy[angle].end());
    self->weight.insert(self->weight.end(), weightBy[angle].begin(),
                        weightBy[angle].end());
  }
  // The lists of the shifted angles never outgrow these.
  self->moving.reserve(3 * n);
  self->movingWrites.reserve(self->writes.size());
  self->sign.assign(3 * n, 1.0);
  self->shift.assign(3 * n, 0.0);
  self->moves.assign(3 * n, 0);
  for (int angle = 0; angle < 3; angle++) {
    for (size_t j = 0; j < n; j++) self->radiansAt.push_back(3 * self->joint[j] + angle);
  }
  // Each write's column and where its angle is among the row's angles.
  for (size_t j = 0; j < n; j++) {
    for (int w = firstWrite[j]; w < firstWrite[j + 1]; w++)
      self->writes[w].angle =
          self->writes[w].angle * static_cast<int>(n) + static_cast<int>(j);
  }
  self->sumLimit.assign(n, -1.0f);
  self->choice.assign(n, {false, {0.0, 0.0, 0.0}});
  self->carries.assign(n, 0);
  self->reading.assign(3 * n, 0.0f);
  self->previousReading.assign(3 * n, 0.0f);
  self->written.assign(3 * n, 0.0f);
  if (n > 0) self->readings.assign(3 * static_cast<size_t>(njoints), 0.0f);
  return self;
}

float *BoMotionAdjustReadings(BoMotionAdjust *self) {
  return self->readings.empty() ? nullptr : self->readings.data();
}

void BoMotionAdjustApply(BoMotionAdjust *self, float *channels) {
  const int n = self->njoints;
  float *reading = self->reading.data();
  for (int k = 0; k < 3 * n; k++) reading[k] = channels[self->read[k]];
  if (!self->started) {
    // The first row stays as it is.
    self->previousReading = self->reading;
    self->written = self->reading;
  } else {
    const float *previous = self->previousReading.data();
    const float *weight = self->weight.data();
    const float *sumLimit = self->sumLimit.data();
    unsigned char *carries = self->carries.data();
    for (int j = 0; j < n; j++) {
      const float dz = std::fabs(reading[j] - previous[j]) * weight[j];
      const float dy = std::fabs(reading[n + j] - previous[n + j]) * weight[n + j];
      const float dx =
          std::fabs(reading[2 * n + j] - previous[2 * n + j]) * weight[2 * n + j];
      carries[j] = CarriesOn(dz, dy, dx, sumLimit[j]);
    }
    bool chose = false;
    for (int j = 0; j < n; j++) {
      if (carries[j]) continue;
      Choose(self, j);
      chose = true;
    }
    if (chose) {
      self->moving.clear();
      self->movingWrites.clear();
      for (int j = 0; j < n; j++) {
        for (int k = j; k < 3 * n; k += n) {
          if (self->moves[k]) self->moving.push_back(k);
        }
        for (int w = self->firstWrite[j]; w < self->firstWrite[j + 1]; w++) {
          if (self->moves[self->writes[w].angle])
            self->movingWrites.push_back(self->writes[w]);
        }
      }
    }
    std::copy(self->reading.begin(), self->reading.end(), self->previousReading.begin());
    // The angles that the joints' choices shift, from the reading's angles before their
    // rounding to float, each shifted once; the others stay as they are.
    const float *radians = self->readings.data();
    for (const int k : self->moving) {
      reading[k] =
          GbEulerShifted((double)radians[self->radiansAt[k]] * GB_DEGREES_PER_RADIAN,
                         self->sign[k], self->shift[k]);
    }
    for (const Write &write : self->movingWrites)
      channels[write.column] = reading[write.angle];
    std::copy(self->reading.begin(), self->reading.end(), self->written.begin());
  }
  self->started = true;
  for (const ScaledColumn &scaled : self->scaled) {
    channels[scaled.column] = GbXfScaleAboutRest(channels[scaled.column], scaled.oldRest,
                                                 scaled.newRest, self->ratio);
  }
}

void BoMotionAdjustDelete(BoMotionAdjust *self) {
  delete self;
}
