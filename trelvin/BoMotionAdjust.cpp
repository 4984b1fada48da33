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
// row (CarriesOn). The test runs over the plan's readings in radians as they lie, every
// joint of the hierarchy in turn (those that are not continuous always pass), and only
// the joints it cannot vouch for go through GbEulerChoose, with the angles the plan
// wrote (GbRadiansToDegrees of the readings); so a joint that spins costs about what
// one that stays within +-180 costs, and the row's angles are never read back.
#include "BoMotionAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// The bounds of CarriesOn, 178 and 356 degrees in radians (rounded down): the readings
// in radians differ from the degrees written by a factor, rounded once each, which moves
// a difference by far less than a thousandth of a degree.
constexpr float kNearAngle = (float)(178.0 / GB_DEGREES_PER_RADIAN);
constexpr float kNearSum = (float)(356.0 / GB_DEGREES_PER_RADIAN);

// Whether a joint's previous choice stands for this row, in cases where that is plain.
// The previous row wrote, for each kept angle, its reading rp shifted by the choice and
// rounded once: sign x rp + shift within e (under 1/32, kCarriedShift) of the angle
// written. Applied to this row's reading r, the choice gives an angle d = |r - rp| +- e
// away from the one written; with d under 178 for every kept angle no other number of
// turns comes within 181 of it, and with all three kept the other solution (180 apart in
// z and x) lies at least 360 - dz - dx away, so 2 dz + dy + 2 dx under 356 keeps it more
// than three degrees behind. Readings that are not finite fail the comparisons. The
// differences are taken in radians, +0 for an angle that is not kept; `sumLimit` is
// kNearSum for a joint that keeps all three, a huge value for one that keeps fewer or
// is not continuous, and -1 for one whose choice may not carry on.
inline bool CarriesOn(float dz, float dy, float dx, float sumLimit) {
  return (dz < kNearAngle) & (dy < kNearAngle) & (dx < kNearAngle) &
         (2.0f * dz + dy + 2.0f * dx < sumLimit);
}

inline bool Shifts(const GbEulerChoice &choice) {
  return choice.second || choice.shift[0] != 0.0 || choice.shift[1] != 0.0 ||
         choice.shift[2] != 0.0;
}

}  // namespace

// The joints of the hierarchy side by side, three entries a joint where the arrays
// hold angles (about z, y, x), as the plan keeps its readings; a joint that is not
// continuous keeps no angle and always carries on.
struct _BoMotionAdjust {
  int totalChannels = 0;
  double ratio = 1.0;
  bool started = false;               // a row went through the pass
  int njoints = 0;                    // the hierarchy's
  std::vector<int> axes;              // the angles a joint writes: bit 0 z, 1 y, 2 x
  std::vector<unsigned char> kept;    // per angle: its joint writes it
  std::vector<uint32_t> keptBits;     // ... as a mask of a float's bits but its sign
  std::vector<float> difference;      // ... its difference from the previous row
  std::vector<float> sumLimit;        // CarriesOn's bound of the sum
  std::vector<GbEulerChoice> choice;  // the previous row's choice
  std::vector<double> sign, shift;    // ... each angle's GbEulerSign and shift
  std::vector<unsigned char> moves;   // ... whether it shifts the angle
  std::vector<float> written;         // the shifted angles of the previous row
  std::vector<int> moving;            // the angles that the choices shift
  std::vector<Write> movingWrites;    // ... and their rotation columns
  std::vector<int> firstWrite;  // each joint's rotation columns in `writes`, njoints + 1
  std::vector<Write> writes;
  std::vector<unsigned char> carries;  // CarriesOn, this row
  std::vector<float> previous;         // the plan's readings of the previous row
  std::vector<ScaledColumn> scaled;
  std::vector<float> readings;  // the plan's readings of the row
};

namespace {

// The joint's choice for this row from GbEulerChoose, and the bound that lets it carry
// on: between the angles the plan wrote and those the previous row wrote.
void Choose(BoMotionAdjust *self, int j) {
  const size_t at = 3 * static_cast<size_t>(j);
  float reading[3], written[3];
  for (size_t i = 0; i < 3; i++) {
    reading[i] = GbRadiansToDegrees(self->readings[at + i]);
    written[i] = self->moves[at + i] ? self->written[at + i]
                                     : GbRadiansToDegrees(self->previous[at + i]);
  }
  GbEulerChoice &choice = self->choice[static_cast<size_t>(j)];
  if (!GbEulerChoose(reading, written, self->axes[j], &choice))
    choice = {false, {0.0, 0.0, 0.0}};
  const bool shifts = Shifts(choice);
  for (size_t i = 0; i < 3; i++) {
    self->sign[at + i] = GbEulerSign(choice, static_cast<int>(i));
    self->shift[at + i] = choice.shift[i];
    self->moves[at + i] = shifts && self->kept[at + i];
  }
  const bool carries = std::fabs(choice.shift[0]) <= kCarriedShift &&
                       std::fabs(choice.shift[1]) <= kCarriedShift &&
                       std::fabs(choice.shift[2]) <= kCarriedShift;
  self->sumLimit[static_cast<size_t>(j)] = !carries                      ? -1.0f
                                           : self->axes[j] == GB_ZYX_ALL ? kNearSum
                                                                         : 1e30f;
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
  const size_t n = static_cast<size_t>(njoints);
  self->njoints = njoints;
  self->axes.assign(n, 0);
  self->kept.assign(3 * n, 0);
  self->sumLimit.assign(n, 1e30f);
  self->firstWrite.push_back(0);
  bool continuous = false;
  for (int j = 0; j < njoints; j++) {
    const BoJoint *joint = BoHierarchyGetJoint(hierarchy, j);
    BoJointSlot slots[BO_JOINT_SLOTS];
    const int count = BoJointGetSlots(joint, slots);
    const size_t writes = self->writes.size();
    int axes = 0;
    bool alone = true;
    for (int i = 0; i < count; i++) {
      const int column = slots[i].column;
      if (column < 1 || column > totalChannels) continue;
      const size_t at = static_cast<size_t>(column);
      if (BoChannelIsRotation(slots[i].code)) {
        const int angle = 'z' - BoChannelAxis(slots[i].code);
        alone = alone && rotations[at] == 1;
        axes |= 1 << angle;
        self->writes.push_back({column, 3 * j + angle});
      } else if (j == settings->rootJoint && settings->scaleRoot && rotations[at] == 0 &&
                 slots[i].code >= BoChannelXPos && slots[i].code <= BoChannelZPos) {
        const int axis = slots[i].code - BoChannelXPos;
        self->scaled.push_back(
            {column, joint->oldPos.vec[axis], joint->newPos.vec[axis]});
      }
    }
    if (settings->continuous && alone && axes != 0) {
      continuous = true;
      self->axes[static_cast<size_t>(j)] = axes;
      for (int angle = 0; angle < 3; angle++)
        self->kept[3 * static_cast<size_t>(j) + static_cast<size_t>(angle)] =
            axes >> angle & 1;
      // The first row's choice is made on the second.
      self->sumLimit[static_cast<size_t>(j)] = -1.0f;
    } else {
      self->writes.resize(writes);
    }
    self->firstWrite.push_back(static_cast<int>(self->writes.size()));
  }
  if (!continuous) {
    // No continuity: the scaling alone.
    self->njoints = 0;
    return self;
  }
  // The lists of the shifted angles never outgrow these.
  self->moving.reserve(3 * n);
  self->movingWrites.reserve(self->writes.size());
  self->choice.assign(n, {false, {0.0, 0.0, 0.0}});
  self->sign.assign(3 * n, 1.0);
  self->shift.assign(3 * n, 0.0);
  self->moves.assign(3 * n, 0);
  self->written.assign(3 * n, 0.0f);
  self->carries.assign(n, 0);
  self->keptBits.assign(3 * n, 0);
  for (size_t k = 0; k < 3 * n; k++) self->keptBits[k] = self->kept[k] ? 0x7fffffffu : 0u;
  self->difference.assign(3 * n, 0.0f);
  self->previous.assign(3 * n, 0.0f);
  self->readings.assign(3 * n, 0.0f);
  return self;
}

float *BoMotionAdjustReadings(BoMotionAdjust *self) {
  return self->readings.empty() ? nullptr : self->readings.data();
}

void BoMotionAdjustApply(BoMotionAdjust *self, float *channels) {
  const int n = self->njoints;
  const float *readings = self->readings.data();
  if (n > 0 && self->started) {
    // Each kept angle's difference from the previous row, in radians (the sign bit
    // and, for an angle not kept, every bit masked away); then each joint's test.
    const float *previous = self->previous.data();
    const uint32_t *keptBits = self->keptBits.data();
    float *difference = self->difference.data();
    for (int k = 0; k < 3 * n; k++) {
      uint32_t bits;
      const float d = readings[k] - previous[k];
      std::memcpy(&bits, &d, sizeof bits);
      bits &= keptBits[k];
      std::memcpy(&difference[k], &bits, sizeof bits);
    }
    const float *sumLimit = self->sumLimit.data();
    unsigned char *carries = self->carries.data();
    bool all = true;
    for (int j = 0; j < n; j++) {
      const float *d = &difference[3 * j];
      carries[j] = CarriesOn(d[0], d[1], d[2], sumLimit[j]);
      all = all & carries[j];
    }
    bool chose = false;
    for (int j = 0; !all && j < n; j++) {
      if (carries[j]) continue;
      Choose(self, j);
      chose = true;
    }
    if (chose) {
      self->moving.clear();
      self->movingWrites.clear();
      for (int k = 0; k < 3 * n; k++) {
        if (self->moves[k]) self->moving.push_back(k);
      }
      for (const Write &write : self->writes) {
        if (self->moves[write.angle]) self->movingWrites.push_back(write);
      }
    }
    // The angles that the joints' choices shift, from the reading's angles before their
    // rounding to float, each shifted once; the others stay as the plan wrote them.
    float *written = self->written.data();
    for (const int k : self->moving) {
      written[k] = GbEulerShifted((double)readings[k] * GB_DEGREES_PER_RADIAN,
                                  self->sign[k], self->shift[k]);
    }
    for (const Write &write : self->movingWrites)
      channels[write.column] = written[write.angle];
  }
  // The first row stays as it is.
  std::copy(self->readings.begin(), self->readings.end(), self->previous.begin());
  self->started = true;
  for (const ScaledColumn &scaled : self->scaled) {
    channels[scaled.column] = GbXfScaleAboutRest(channels[scaled.column], scaled.oldRest,
                                                 scaled.newRest, self->ratio);
  }
}

void BoMotionAdjustDelete(BoMotionAdjust *self) {
  delete self;
}
