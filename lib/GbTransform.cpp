// GbTransform: rotations, translations and scales composed onto a matrix, rotation
// matrices read back as Euler angles for five orders, attitudes of three-point frames,
// and the segment matrix of a body, a motion and an object transform.
//
// Every composing operation fills a work matrix W on the stack and sets M <- W x M with
// BbMxMultLeft. Rotation arithmetic is done in double; sines and cosines within 1e-6 of
// zero snap to +0 so that multiples of 90 degrees build exact matrices, and each stored
// entry is rounded to float once. The readers (Euler angles, attitudes) keep their
// angles as float radians and convert to degrees with one double product at the end.
// The rotation arithmetic itself (work matrix, snapping, the Euler reading rules) lives
// in GbRotation.h, which the motion conversion uses too.
#include "GbTransform.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "GbRotation.h"

namespace {

// Moves the three points of a frame by `transform`, each in place.
void MovePoints(const BbMatrix *transform, BbVector *points) {
  for (int i = 0; i < 3; i++) BbMxMultMxVec(transform, &points[i], &points[i]);
}

// Moves the frame so that its first point is the origin.
void MoveToOrigin(BbVector *points) {
  BbMatrix transform = BbMxIdent();
  BbVector origin;
  for (int i = 0; i < 3; i++) origin.vec[i] = -points[0].vec[i];
  GbXformTranslate(&transform, &origin);
  MovePoints(&transform, points);
}

// atan2f(y, x) in float radians, 0 when both are zero.
float GuardedAtan2(float y, float x) {
  if (y == 0 && x == 0) return 0.0f;
  return atan2f(y, x);
}

// Turns the frame about `axis` by minus GuardedAtan2(y, x) and returns that angle.
float TurnBack(BbVector *points, float y, float x, char axis) {
  const float angle = GuardedAtan2(y, x);
  BbMatrix transform = BbMxIdent();
  GbXformRotateRad(&transform, -angle, axis);
  MovePoints(&transform, points);
  return angle;
}

// The normal of the frame's plane: points[1] x (points[2] - points[1]).
BbVector FrameNormal(const BbVector *points) {
  const BbVector U = points[1];
  BbVector V;
  BbVectorSub(&V, points[2], points[1]);
  return BbVectorCross(&U, &V);
}

// An attitude in degrees from its angles about x, y and z in float radians.
BbVector InDegrees(float x, float y, float z) {
  BbVector attitude;
  attitude.vec[0] = GbRadiansToDegrees(x);
  attitude.vec[1] = GbRadiansToDegrees(y);
  attitude.vec[2] = GbRadiansToDegrees(z);
  return attitude;
}

}  // namespace

BbMatrix GbXformClear(void) {
  return BbMxIdent();
}

void GbXformRotateRad(BbMatrix *self, float angle, char axis) {
  const double da = angle;
  const double sina = GbSnap(sin(da));
  const double cosa = GbSnap(cos(da));

  char lower;
  switch ((unsigned char)axis) {
    case 'X':
    case 'x':
      lower = 'x';
      break;
    case 'Y':
    case 'y':
      lower = 'y';
      break;
    case 'Z':
    case 'z':
      lower = 'z';
      break;
    default:
      std::fputs("unknown axis", stdout);
      return;
  }
  BbMatrix workMatrix = GbAxisWorkMatrix(sina, cosa, lower);
  BbMxMultLeft(self, &workMatrix);
}

void GbXformRotateDeg(BbMatrix *self, float angle, char axis) {
  GbXformRotateRad(self, GbDegreesToRadians(angle), axis);
}

void GbXformTranslate(BbMatrix *self, const BbVector *t) {
  BbMatrix workMatrix = BbMxIdent();
  workMatrix.mx[3][0] = t->vec[0];
  workMatrix.mx[3][1] = t->vec[1];
  workMatrix.mx[3][2] = t->vec[2];
  BbMxMultLeft(self, &workMatrix);
}

void GbXformScale(BbMatrix *self, float s) {
  BbMatrix workMatrix = BbMxIdent();
  workMatrix.mx[0][0] = s;
  workMatrix.mx[1][1] = s;
  workMatrix.mx[2][2] = s;
  BbMxMultLeft(self, &workMatrix);
}

void GbXformScaleVec(BbMatrix *self, const BbVector *s) {
  BbMatrix workMatrix = BbMxIdent();
  workMatrix.mx[0][0] = s->vec[0];
  workMatrix.mx[1][1] = s->vec[1];
  workMatrix.mx[2][2] = s->vec[2];
  BbMxMultLeft(self, &workMatrix);
}

int BbXfChangeRotOrder(BbVector *angle, const char *axis, const float R[4][4]) {
  // Every order is compared; at most one matches.
  const GbOrderRule *rule = nullptr;
  for (const GbOrderRule &candidate : GB_ORDER_RULES) {
    if (std::strcmp(axis, candidate.name) == 0) rule = &candidate;
  }
  if (rule == nullptr) {
    std::printf("BbXfChangeRtOrder: no such option %s.\n", axis);
    return 0;
  }

  BbVector radians;
  if (!GbEulerLocked(*rule, R)) {
    radians.vec[2] = GbEulerPsi(*rule, R);
    radians.vec[0] = GbEulerPhi(*rule, R);
    radians.vec[1] = GbEulerTheta(*rule, R);
  } else {
    radians = GbEulerLock(*rule, R);
  }
  for (int i = 0; i < 3; i++) angle->vec[i] = GbRadiansToDegrees(radians.vec[i]);
  return 1;
}

int GbXfNearestZYX(BbVector *angle, const float R[4][4], const BbVector *previous,
                   int axes) {
  const GbOrderRule &rule = GB_ORDER_ZYX;
  BbVector radians;
  if (!GbEulerLocked(rule, R)) {
    radians.vec[2] = GbEulerPsi(rule, R);
    radians.vec[0] = GbEulerPhi(rule, R);
    radians.vec[1] = GbEulerTheta(rule, R);
  } else {
    radians = GbEulerLock(rule, R);
  }
  for (int i = 0; i < 3; i++) angle->vec[i] = GbRadiansToDegrees(radians.vec[i]);
  GbEulerChoice choice;
  if (previous == nullptr || !GbEulerChoose(angle->vec, previous->vec, axes, &choice))
    return 0;
  // The reading's angles before their rounding to float, each shifted once.
  for (int i = 0; i < 3; i++) {
    if (!(axes >> i & 1)) continue;
    const double degrees = (double)radians.vec[i] * GB_DEGREES_PER_RADIAN;
    angle->vec[i] = GbEulerChosen(choice, degrees, i);
  }
  return 1;
}

int GbXfUnrollZYX(BbVector *angle, const BbVector *previous, int axes) {
  GbEulerChoice choice;
  if (previous == nullptr || !GbEulerChoose(angle->vec, previous->vec, axes, &choice))
    return 0;
  for (int i = 0; i < 3; i++) {
    if (axes >> i & 1) angle->vec[i] = GbEulerChosen(choice, (double)angle->vec[i], i);
  }
  return 1;
}

float GbXfScaleAboutRest(float value, float oldRest, float newRest, double ratio) {
  return GbScaleAboutRest(value, oldRest, newRest, ratio);
}

BbVector GbXfGetRollPitchYaw(BbVector *points) {
  MoveToOrigin(points);
  // Turn the main point about z into the y-z half plane with y >= 0, then about x onto
  // +y.
  const float yaw = TurnBack(points, -points[1].vec[0], points[1].vec[1], 'z');
  const float roll = TurnBack(points, points[1].vec[2], points[1].vec[1], 'x');

  // The pitch is read from the frame's normal; the points are not turned by it.
  const BbVector N = FrameNormal(points);
  const float pitch = GuardedAtan2(-N.vec[2], N.vec[0]);

  return InDegrees(roll, pitch, yaw);
}

BbVector GbXfGetAliasRotations(BbVector *points) {
  MoveToOrigin(points);
  // Turn the main point about z into the x-z half plane with x >= 0, then about y onto
  // +x.
  const float aboutZ = TurnBack(points, points[1].vec[1], points[1].vec[0], 'z');
  const float aboutY = TurnBack(points, -points[1].vec[2], points[1].vec[0], 'y');

  // The angle about x is read from the frame's normal.
  const BbVector N = FrameNormal(points);
  const float aboutX = GuardedAtan2(-N.vec[2], -N.vec[1]);

  return InDegrees(aboutX, aboutY, aboutZ);
}

GbXfSixDOF GbXfGetSixDOF(BbVector *points) {
  GbXfSixDOF result;
  result.position = points[0];
  result.attitude = GbXfGetRollPitchYaw(points);
  BbVector delta;
  BbVectorSub(&delta, points[1], points[0]);
  result.length = BbVectorLen(delta);
  return result;
}

BbMatrix GbXfBuildBodyMotionSegment(const BoXform *bodyXf, const BoXform *motionXf,
                                    const BoXform *objectXf) {
  BbMatrix rotateMatrix = GbXformClear();
  const BoXform *records[3] = {bodyXf, motionXf, objectXf};
  for (const BoXform *record : records) {
    const BbVector translate = BoXformGetTrans(record);
    const BbVector rotate = BoXformGetRotate(record);
    const BbVector scale = BoXformGetScale(record);
    GbXformTranslate(&rotateMatrix, &translate);
    GbXformRotateDeg(&rotateMatrix, rotate.vec[2], 'z');
    GbXformRotateDeg(&rotateMatrix, rotate.vec[0], 'x');
    GbXformRotateDeg(&rotateMatrix, rotate.vec[1], 'y');
    GbXformScaleVec(&rotateMatrix, &scale);
  }
  return rotateMatrix;
}
