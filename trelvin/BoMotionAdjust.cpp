// BoMotionAdjust: the settings' pass over a corrected row. It never touches the
// correction itself: the continuity is chosen from the angles the correction wrote, and
// only where a joint's triple must change is the joint's rotation built again from its
// recorded channels with the library's calls (GbXformRotateDeg, then GbXfNearestZYX),
// which give the correction's matrix bit for bit and the double angles behind its
// floats. A joint that spins keeps this slower path while it stays a turn away; the
// joints that stay within +-180 cost a comparison per row.
#include "BoMotionAdjust.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "GbRotation.h"
#include "GbTransform.h"

namespace {

// One joint made continuous: its rotation slots inside the row, in slot order.
struct ContinuousJoint {
  BbMatrix mx;                  // its correction matrix
  std::vector<int> column;      // the slots' columns
  std::vector<char> axis;       // their axes, 'x', 'y' or 'z'
  std::vector<float> recorded;  // the slots' recorded values in the current row
  int axes = 0;                 // the angles it writes: bit 0 z, 1 y, 2 x
  BbVector previous = {};       // its angles as written in the previous row
  bool started = false;         // a previous row was written
};

// One position channel of the root, scaled.
struct ScaledColumn {
  int column;
  float oldRest, newRest;
};

}  // namespace

struct _BoMotionAdjust {
  int totalChannels = 0;
  double ratio = 1.0;
  std::vector<ContinuousJoint> joints;
  std::vector<ScaledColumn> scaled;
};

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
  for (int j = 0; j < njoints; j++) {
    const BoJoint *joint = BoHierarchyGetJoint(hierarchy, j);
    BoJointSlot slots[BO_JOINT_SLOTS];
    const int count = BoJointGetSlots(joint, slots);
    ContinuousJoint entry;
    entry.mx = BoJointGetMatrix(joint);
    bool alone = true;
    for (int i = 0; i < count; i++) {
      const int column = slots[i].column;
      if (column < 1 || column > totalChannels) continue;
      const size_t at = static_cast<size_t>(column);
      if (BoChannelIsRotation(slots[i].code)) {
        alone = alone && rotations[at] == 1;
        entry.column.push_back(column);
        entry.axis.push_back(BoChannelAxis(slots[i].code));
        entry.axes |= 1 << ('z' - BoChannelAxis(slots[i].code));
      } else if (j == settings->rootJoint && settings->scaleRoot && rotations[at] == 0 &&
                 slots[i].code >= BoChannelXPos && slots[i].code <= BoChannelZPos) {
        const int axis = slots[i].code - BoChannelXPos;
        self->scaled.push_back(
            {column, joint->oldPos.vec[axis], joint->newPos.vec[axis]});
      }
    }
    if (settings->continuous && alone && !entry.column.empty()) {
      entry.recorded.resize(entry.column.size());
      self->joints.push_back(entry);
    }
  }
  return self;
}

void BoMotionAdjustKeep(BoMotionAdjust *self, const float *channels) {
  for (ContinuousJoint &joint : self->joints) {
    for (size_t k = 0; k < joint.column.size(); k++)
      joint.recorded[k] = channels[joint.column[k]];
  }
}

void BoMotionAdjustApply(BoMotionAdjust *self, float *channels) {
  for (ContinuousJoint &joint : self->joints) {
    // The angles as the correction wrote them; index 0 about z, 1 about y, 2 about x.
    BbVector written = {{0.0f, 0.0f, 0.0f}};
    for (size_t k = 0; k < joint.column.size(); k++)
      written.vec['z' - joint.axis[k]] = channels[joint.column[k]];
    GbEulerChoice choice;
    if (!joint.started ||
        !GbEulerChoose(written.vec, joint.previous.vec, joint.axes, &choice)) {
      joint.previous = written;
      joint.started = true;
      continue;
    }
    BbMatrix mx = joint.mx;
    for (size_t k = 0; k < joint.column.size(); k++)
      GbXformRotateDeg(&mx, joint.recorded[k], joint.axis[k]);
    BbVector chosen;
    GbXfNearestZYX(&chosen, mx.mx, &joint.previous, joint.axes);
    for (size_t k = 0; k < joint.column.size(); k++)
      channels[joint.column[k]] = chosen.vec['z' - joint.axis[k]];
    joint.previous = chosen;
  }
  for (const ScaledColumn &scaled : self->scaled) {
    channels[scaled.column] = GbXfScaleAboutRest(channels[scaled.column], scaled.oldRest,
                                                 scaled.newRest, self->ratio);
  }
}

void BoMotionAdjustDelete(BoMotionAdjust *self) {
  delete self;
}
