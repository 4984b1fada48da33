// BoSkeleton: joint records, the hierarchy that lists them in order of first
// appearance, each joint's correction matrix, and the program's warning output used by
// the motion library; the channel codes of a joint's slots.
//
// Joints are made once per distinct name and belong to the hierarchy that lists them:
// BoHierarchyDelete releases them with it. The hierarchy grows by exactly one slot per
// joint and is searched from the start; a run has a few dozen joints, so nothing faster
// is needed.
#include "BoSkeleton.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "GbTransform.h"

void BoDialogWarning(const char *type, const char *message) {
  std::printf("%s:\t%s\n", type, message);
}

namespace {

const char *const kTrackNames[BO_CHANNEL_CODES] = {"xpos", "ypos", "zpos",
                                                   "xrot", "yrot", "zrot"};

}  // namespace

const char *BoChannelTrackName(int code) {
  if (code < 0 || code >= BO_CHANNEL_CODES) return nullptr;
  return kTrackNames[code];
}

int BoChannelFromTrackName(const char *track) {
  for (int code = 0; code < BO_CHANNEL_CODES; code++) {
    if (std::strcmp(track, kTrackNames[code]) == 0) return code;
  }
  return -1;
}

char BoChannelAxis(int code) {
  return static_cast<char>('x' + code % 3);
}

bool BoChannelIsRotation(int code) {
  return code >= BoChannelXRot && code <= BoChannelZRot;
}

BoHierarchy *BoHierarchyCreate(void) {
  BoHierarchy *self = static_cast<BoHierarchy *>(std::malloc(sizeof(BoHierarchy)));
  if (self == nullptr) return nullptr;
  self->njoints = 0;
  self->joints = nullptr;
  return self;
}

BoJoint *BoHierarchyFindJoint(const BoHierarchy *self, const char *jointName) {
  for (int i = 0; i < self->njoints; i++) {
    if (std::strcmp(self->joints[i]->name, jointName) == 0) return self->joints[i];
  }
  return nullptr;
}

void BoHierarchyAddJoint(BoHierarchy *self, BoJoint *joint) {
  size_t count = static_cast<size_t>(self->njoints) + 1;
  BoJoint **joints =
      static_cast<BoJoint **>(std::realloc(self->joints, count * sizeof(BoJoint *)));
  if (joints == nullptr) return;
  joints[count - 1] = joint;
  self->joints = joints;
  self->njoints = static_cast<int>(count);
}

void BoHierarchyDelete(BoHierarchy *self) {
  if (self == nullptr) return;
  for (int i = 0; i < self->njoints; i++) {
    BoJoint *joint = self->joints[i];
    if (joint == nullptr) continue;
    for (int frame = 0; frame < joint->frames; frame++) BoXformDelete(joint->Xf[frame]);
    std::free(joint->Xf);
    std::free(joint->rotOrder);
    std::free(joint->name);
    std::free(joint);
  }
  std::free(self->joints);
  std::free(self);
}

int BoHierarchyGetNumJoints(const BoHierarchy *self) {
  return self->njoints;
}

BoJoint *BoHierarchyGetJoint(const BoHierarchy *self, int joint) {
  return self->joints[joint];
}

BoJoint *BoJointCreate(const char *jointName) {
  BoJoint *self = static_cast<BoJoint *>(std::calloc(1, sizeof(BoJoint)));
  if (self == nullptr) return nullptr;
  size_t length = std::strlen(jointName);
  self->name = static_cast<char *>(std::malloc(length + 1));
  if (self->name == nullptr) {
    std::free(self);
    return nullptr;
  }
  std::memcpy(self->name, jointName, length + 1);
  // calloc has zeroed the flags, the rest vectors, the channel range, every Channels
  // slot (0 is a position code, never a rotation), frames and the pointers.
  self->mx = BbMxIdent();
  return self;
}

namespace {

// A value as its two-decimal text "%.2f" reads back, without the text. The product with
// 100 is exact for every float (24 bits of significand times the 5 of 25, times 4), so
// rounding it to an integer, ties to even, gives the text's digits as printf rounds the
// exact binary value; the quotient of that integer by 100, rounded once, is the double
// the text reads back as; then one rounding to float. The sign of a negative value that
// rounds to zero is kept (-0.00); a NaN reads back as the C library's NaN of its sign.
float RoundToHundredths(float value) {
  if (std::isnan(value))
    return std::copysign(std::numeric_limits<float>::quiet_NaN(), value);
  const double hundredths = std::nearbyint((double)value * 100.0);
  return (float)(hundredths / 100.0);
}

BbVector RoundPosition(BbVector pos) {
  for (int i = 0; i < 3; i++) pos.vec[i] = RoundToHundredths(pos.vec[i]);
  return pos;
}

}  // namespace

void BoJointSetOldPosition(BoJoint *self, BbVector pos) {
  self->oldPos = RoundPosition(pos);
}

void BoJointSetOldRotate(BoJoint *self, BbVector rotate) {
  self->oldRot = rotate;
}

void BoJointSetNewPosition(BoJoint *self, BbVector pos) {
  self->newPos = RoundPosition(pos);
}

void BoJointSetNewRotate(BoJoint *self, BbVector rotate) {
  self->newRot = rotate;
  self->done = 1;
}

BbMatrix BoJointGetMatrix(const BoJoint *self) {
  return self->mx;
}

namespace {

// The correction matrix from the joint's four rest values, and which of the optional
// steps it took: the turn between the rest positions' directions and the twist limit.
BbMatrix BuildCorrection(const BoJoint *self, int *directionTurn, int *twistLimit) {
  // Position test: a component that is zero in the old body and not in the new one means
  // the joint's rest position left that axis. Negative zero counts as zero.
  int positionsAgree = 1;
  for (int i = 0; i < 3; i++) {
    if (self->oldPos.vec[i] == 0.0f && self->newPos.vec[i] != 0.0f) positionsAgree = 0;
  }

  BbMatrix mx = GbXformClear();
  if (!positionsAgree) {
    // The attitude operation moves its points, so they are set afresh for each call.
    BbVector points[3] = {{{0.0f, 0.0f, 0.0f}}, self->oldPos, {{0.0f, 0.0f, 1.0f}}};
    BbVector oldAttitude = GbXfGetRollPitchYaw(points);
    BbVector newPoints[3] = {{{0.0f, 0.0f, 0.0f}}, self->newPos, {{0.0f, 0.0f, 1.0f}}};
    BbVector newAttitude = GbXfGetRollPitchYaw(newPoints);

    // Att(new), then the inverse of Att(old): turns the old direction into the new one.
    GbXformRotateDeg(&mx, newAttitude.vec[2], 'z');
    GbXformRotateDeg(&mx, newAttitude.vec[0], 'x');
    GbXformRotateDeg(&mx, newAttitude.vec[1], 'y');
    GbXformRotateDeg(&mx, -oldAttitude.vec[1], 'y');
    GbXformRotateDeg(&mx, -oldAttitude.vec[0], 'x');
    GbXformRotateDeg(&mx, -oldAttitude.vec[2], 'z');
  }
  *directionTurn = !positionsAgree;

  // The inverse of the new rest rotation, then the old rest rotation; composed last, so
  // a point passes through the old rest rotation first.
  GbXformRotateDeg(&mx, -self->newRot.vec[2], 'z');
  GbXformRotateDeg(&mx, -self->newRot.vec[1], 'y');
  GbXformRotateDeg(&mx, -self->newRot.vec[0], 'x');
  GbXformRotateDeg(&mx, self->oldRot.vec[0], 'x');
  GbXformRotateDeg(&mx, self->oldRot.vec[1], 'y');
  GbXformRotateDeg(&mx, self->oldRot.vec[2], 'z');

  // Twist limit: a z angle beyond +-150 degrees is composed away once. The extra
  // rotation acts first on a point, like every other.
  BbVector angles = {{0.0f, 0.0f, 0.0f}};
  BbXfChangeRotOrder(&angles, "ZXY", mx.mx);
  *twistLimit = angles.vec[0] > 150.0f || angles.vec[0] < -150.0f;
  if (*twistLimit) GbXformRotateDeg(&mx, -angles.vec[0], 'z');
  return mx;
}

}  // namespace

void BoJointSetMatrix(BoJoint *self) {
  int directionTurn, twistLimit;
  self->mx = BuildCorrection(self, &directionTurn, &twistLimit);
}

void BoJointGetCorrectionSteps(const BoJoint *self, int *directionTurn, int *twistLimit) {
  BuildCorrection(self, directionTurn, twistLimit);
}

int BoJointGetSlots(const BoJoint *self, BoJointSlot slots[BO_JOINT_SLOTS]) {
  // In long long: the range may span all of int.
  const long long span = (long long)self->lastChannel - self->firstChannel + 1;
  const int count = span <= 0 ? 0 : span < BO_JOINT_SLOTS ? (int)span : BO_JOINT_SLOTS;
  for (int i = 0; i < count; i++) slots[i] = {self->firstChannel + i, self->Channels[i]};
  return count;
}

void BoJointCreateXforms(BoJoint *self, int frames) {
  if (self == nullptr) return;
  self->Xf = nullptr;
  self->frames = 0;
  if (frames <= 0) return;
  BoXform **xforms = static_cast<BoXform **>(
      std::malloc(static_cast<size_t>(frames) * sizeof(BoXform *)));
  if (xforms == nullptr) return;
  for (int frame = 0; frame < frames; frame++) xforms[frame] = BoXformCreate();
  self->Xf = xforms;
  self->frames = frames;
}
