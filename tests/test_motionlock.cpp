// The conversion's own Z-Y-X read-back in gimbal lock: a matrix whose [0][2] entry is
// exactly +-1 (a middle rotation of exactly +-90 about y) is read back as the library's
// BbXfChangeRotOrder(..., "ZYX", ...) reads it, bit for bit, whichever angles the joint
// writes back, on every kernel path.
#include <string>

#include "BoKernel.h"
#include "BoMotionPlan.h"
#include "BoSkeleton.h"
#include "GbTransform.h"
#include "TestSupport.h"

namespace {

// z, then y, then x composed onto the identity: R = Rx Ry Rz, the form the Z-Y-X
// read-back undoes.
BbMatrix Composed(float z, float y, float x) {
  BbMatrix m = GbXformClear();
  GbXformRotateDeg(&m, z, 'z');
  GbXformRotateDeg(&m, y, 'y');
  GbXformRotateDeg(&m, x, 'x');
  return m;
}

struct LockCase {
  float z, y, x;
};

// y exactly +-90, with several (z, x) pairs: the lock reading depends on z - x for +90
// and on z + x for -90, so pairs put each of them at, near and across +-180.
const LockCase kLockCases[] = {
    {30, 90, 10},         {10, 90, 30},         {0, -90, 40},          {0, 90, 0},
    {0, -90, 0},          {100, 90, -80},       {-80, 90, 100},        {-170, 90, 10},
    {179.5f, 90, -0.25f}, {-179.5f, 90, 0.25f}, {90, 90, -89.99f},     {45, -90, 135},
    {-100, -90, -80},     {179.75f, -90, 0.5f}, {-120, -90, -60.01f},  {180, 90, 0},
    {-180, -90, 0},       {0, 90, 180},         {12.5f, -90, -33.25f},
};

std::string Describe(const LockCase &c) {
  return "z " + std::to_string(c.z) + " y " + std::to_string(c.y) + " x " +
         std::to_string(c.x);
}

// The lock matrix as a joint's correction, and a row whose rotation channels are all 0:
// composing a zero rotation leaves the matrix locked, so the joint's read-back takes the
// lock branch. Every set of rotation axes the joint may have (the angles the read-back
// writes) is compared bit for bit with the library's reading of the same composition;
// the joint's other channels are positions and stay untouched.
TEST(BoMotionPlanCorrect, GimbalLockMatchesTheLibraryForEveryWantedSet) {
  const float kUntouched = 12345.0f;
  for (BoKernelPath path : {BoKernelScalar, BoKernelAvx2, BoKernelAvx512}) {
    if (!BoKernelOffered(path)) continue;
    for (const LockCase &c : kLockCases) {
      const BbMatrix m = Composed(c.z, c.y, c.x);
      ASSERT_EQ(m.mx[0][2], c.y > 0 ? -1.0f : 1.0f) << Describe(c) << ": not in lock";
      for (int mask = 0; mask < 8; mask++) {
        // Slot k is a rotation about z, y, x (k = 0, 1, 2) when bit k is set.
        const bool wanted[3] = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
        BoHierarchy *hierarchy = BoHierarchyCreate();
        BoJoint *joint = BoJointCreate("hip");
        BoHierarchyAddJoint(hierarchy, joint);
        joint->mx = m;
        joint->firstChannel = 1;
        joint->lastChannel = 3;
        BbMatrix composed = m;
        float row[4] = {0.0f, kUntouched, kUntouched, kUntouched};
        for (int k = 0; k < 3; k++) {
          if (!wanted[k]) continue;
          joint->Channels[k] = 5 - k;  // zrot, yrot, xrot
          row[k + 1] = 0.0f;
          GbXformRotateDeg(&composed, 0.0f, static_cast<char>('z' - k));
        }
        BbVector expected;
        ASSERT_EQ(BbXfChangeRotOrder(&expected, "ZYX", composed.mx), 1);
        BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, 3, path);
        ASSERT_NE(plan, nullptr);
        BoMotionPlanCorrect(plan, row);
        BoMotionPlanDelete(plan);
        BoHierarchyDelete(hierarchy);
        for (int k = 0; k < 3; k++) {
          EXPECT_SAME_BITS(row[k + 1], wanted[k] ? expected.vec[k] : kUntouched)
              << Describe(c) << ", wanted set " << mask << ", angle " << k << ", path "
              << path;
        }
      }
    }
  }
}

// One joint with the identity correction and channels zrot, yrot, xrot: the row comes
// back as the Z-Y-X reading of the rotation it composes.
TEST(BoMotionPlanCorrect, GimbalLockRowsTakeTheLibrarysAngles) {
  BoHierarchy *hierarchy = BoHierarchyCreate();
  BoJoint *joint = BoJointCreate("hip");
  joint->firstChannel = 1;
  joint->lastChannel = 3;
  for (int i = 0; i < 3; i++) joint->Channels[i] = 5 - i;  // zrot, yrot, xrot
  BoHierarchyAddJoint(hierarchy, joint);
  for (BoKernelPath path : {BoKernelScalar, BoKernelAvx2, BoKernelAvx512}) {
    if (!BoKernelOffered(path)) continue;
    BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, 3, path);
    ASSERT_NE(plan, nullptr);
    for (const LockCase &c : kLockCases) {
      BbVector expected;
      const BbMatrix m = Composed(c.z, c.y, c.x);
      ASSERT_EQ(BbXfChangeRotOrder(&expected, "ZYX", m.mx), 1);
      float row[4] = {0.0f, c.z, c.y, c.x};
      BoMotionPlanCorrect(plan, row);
      for (int k = 0; k < 3; k++) {
        EXPECT_SAME_BITS(row[k + 1], expected.vec[k])
            << Describe(c) << ", column " << k + 1 << ", path " << path;
      }
    }
    BoMotionPlanDelete(plan);
  }
  BoHierarchyDelete(hierarchy);
}

}  // namespace
