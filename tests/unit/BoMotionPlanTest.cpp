// The conversion in process: for random rest poses and random channel values, the
// written Z-Y-X angles rebuild the rotation that the joint's channels compose onto its
// correction matrix, within the two-decimal rounding of the output.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BoKernel.h"
#include "BoMotion.h"
#include "BoMotionPlan.h"
#include "BoSkeleton.h"
#include "GbTransform.h"
#include "TestSupport.h"

using testsupport::Bits;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A float drawn from a mix of shapes: ordinary angles, multiples of 90, signed zeros,
// tiny, huge and non-finite values.
float SpecialOrRandom(std::mt19937 &random) {
  static const float specials[] = {0.0f,      -0.0f,   90.0f,  -90.0f,  180.0f,
                                   -180.0f,   270.0f,  360.0f, 1890.0f, 2070.0f,
                                   1e-30f,    -1e-30f, 1e30f,  -3e38f,  INFINITY,
                                   -INFINITY, NAN,     5e-5f,  -5.7e-5f};
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_real_distribution<float> angle(-720.0f, 720.0f);
  switch (pick(random)) {
    case 0:
      return specials[random() % (sizeof specials / sizeof specials[0])];
    case 1:
      return 90.0f * static_cast<float>(static_cast<int>(random() % 81) - 40);
    case 2: {
      uint32_t bits = static_cast<uint32_t>(random());
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    default:
      return angle(random);
  }
}

// A correction matrix as the conversion meets them: a product of rotations (exact
// zeros of both signs among its entries), now and then with a special entry, or scaled
// towards overflow.
BbMatrix RandomCorrection(std::mt19937 &random) {
  const char axes[] = {'x', 'y', 'z'};
  BbMatrix start = GbXformClear();
  int steps = static_cast<int>(random() % 4);
  for (int k = 0; k < steps; k++) {
    GbXformRotateDeg(&start, SpecialOrRandom(random), axes[random() % 3]);
  }
  if (random() % 8 == 0) start.mx[random() % 4][random() % 4] = SpecialOrRandom(random);
  // Zeros of either sign where the product's zero terms decide the sign of a result.
  const int zeros = static_cast<int>(random() % 4);
  for (int k = 0; k < zeros; k++) {
    start.mx[random() % 4][random() % 4] = random() % 2 ? -0.0f : 0.0f;
  }
  if (random() % 16 == 0) {
    // Entries just below and above the size where products start to overflow.
    static const float scales[] = {9.9e29f, 1.1e30f, 1e37f, 3e38f, 1e-38f};
    const float scale = scales[random() % (sizeof scales / sizeof scales[0])];
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 4; j++)
        start.mx[i][j] = (float)((double)start.mx[i][j] * scale);
    }
  }
  return start;
}

// The per-row correction the tool runs, against the library's own calls: the joint's
// rotation channels composed with GbXformRotateDeg in slot order and read back with
// BbXfChangeRotOrder "ZYX", slot by slot. Joints of one to six rotation slots with
// repeated axes, position slots between them, every kind of angle.
TEST(BoMotionPlan, MatchesTheLibraryBitForBit) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 300000; trial++) {
    // Every path the processor offers, in turn.
    const BoKernelPath path = static_cast<BoKernelPath>(trial % 3);
    if (!BoKernelOffered(path)) continue;
    BoHierarchy *hierarchy = BoHierarchyCreate();
    BoJoint *joint = BoJointCreate("joint");
    BoHierarchyAddJoint(hierarchy, joint);
    joint->mx = RandomCorrection(random);
    const int slots = random() % 2 ? 1 : 1 + static_cast<int>(random() % 6);
    joint->firstChannel = 1;
    joint->lastChannel = slots;
    float channels[7] = {0};
    for (int i = 0; i < slots; i++) {
      joint->Channels[i] =
          static_cast<int>(random() % 8 == 0 ? BoChannelXPos + random() % 3
                                             : BoChannelXRot + random() % 3);
      channels[i + 1] = SpecialOrRandom(random);
    }

    float expected[7];
    std::memcpy(expected, channels, sizeof channels);
    BbMatrix mx = joint->mx;
    for (int i = 0; i < slots; i++) {
      if (BoChannelIsRotation(joint->Channels[i])) {
        GbXformRotateDeg(&mx, channels[i + 1], BoChannelAxis(joint->Channels[i]));
      }
    }
    BbVector zyx;
    BbXfChangeRotOrder(&zyx, "ZYX", mx.mx);
    for (int i = 0; i < slots; i++) {
      if (BoChannelIsRotation(joint->Channels[i]))
        expected[i + 1] = zyx.vec[BoChannelZRot - joint->Channels[i]];
    }

    BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, slots, path);
    ASSERT_NE(plan, nullptr);
    BoMotionPlanCorrect(plan, channels);
    BoMotionPlanDelete(plan);
    BoHierarchyDelete(hierarchy);
    for (int i = 1; i <= slots; i++) {
      ASSERT_EQ(Bits(channels[i]), Bits(expected[i]))
          << "trial " << trial << " path " << path << " slot " << i << ": got "
          << channels[i] << " expected " << expected[i];
    }
  }
}

// One joint's row through the plan and through the library's calls; the first slot
// that differs, or -1.
int FirstDifference(const BbMatrix &correction, const int *codes, int slots,
                    const float *angles, BoKernelPath path) {
  BoHierarchy *hierarchy = BoHierarchyCreate();
  BoJoint *joint = BoJointCreate("joint");
  BoHierarchyAddJoint(hierarchy, joint);
  joint->mx = correction;
  joint->firstChannel = 1;
  joint->lastChannel = slots;
  float channels[13] = {0}, expected[13] = {0};
  for (int i = 0; i < slots; i++) {
    joint->Channels[i] = codes[i];
    channels[i + 1] = expected[i + 1] = angles[i];
  }
  BbMatrix mx = correction;
  for (int i = 0; i < slots; i++) {
    if (BoChannelIsRotation(codes[i]))
      GbXformRotateDeg(&mx, angles[i], BoChannelAxis(codes[i]));
  }
  BbVector zyx;
  BbXfChangeRotOrder(&zyx, "ZYX", mx.mx);
  for (int i = 0; i < slots; i++) {
    if (BoChannelIsRotation(codes[i]))
      expected[i + 1] = zyx.vec[BoChannelZRot - codes[i]];
  }
  BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, slots, path);
  BoMotionPlanCorrect(plan, channels);
  BoMotionPlanDelete(plan);
  BoHierarchyDelete(hierarchy);
  for (int i = 1; i <= slots; i++) {
    if (Bits(channels[i]) != Bits(expected[i])) return i;
  }
  return -1;
}

// Corrections whose first three columns are the identity's, with zeros of every sign
// (the joints whose rest pose is the same in both bodies), in every channel order of one,
// two and three axes, on every kind of angle: signed zeros, multiples of 90, NaN and
// infinities, and angles about y within a hair of +-90 (gimbal lock).
TEST(BoMotionPlan, IdentityCorrectionsMatchTheLibraryInEveryOrder) {
  const int X = BoChannelXRot, Y = BoChannelYRot, Z = BoChannelZRot, XPos = BoChannelXPos;
  // clang-format off
  const std::vector<std::vector<int>> orders = {
      {Z, Y, X}, {Z, X, Y}, {X, Y, Z}, {Y, X, Z}, {Y, Z, X}, {X, Z, Y}, {X}, {Y}, {Z},
      {Y, X}, {X, Z}, {Z, Z}, {XPos, Z, Y, X}, {X, Y, Z, X}};
  // clang-format on
  std::mt19937 random(11);
  for (int trial = 0; trial < 60000; trial++) {
    const BoKernelPath path = static_cast<BoKernelPath>(trial % 3);
    if (!BoKernelOffered(path)) continue;
    BbMatrix correction = GbXformClear();
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 4; j++) {
        if (i != j && random() % 2) correction.mx[i][j] = -0.0f;
      }
    }
    const std::vector<int> &order = orders[trial % orders.size()];
    float angles[12];
    for (size_t i = 0; i < order.size(); i++) {
      angles[i] = SpecialOrRandom(random);
      if (order[i] == 4 && random() % 4 == 0) {
        // About y, next to +-90 by a few units in the last place.
        float near = random() % 2 ? 90.0f : -90.0f;
        for (int step = static_cast<int>(random() % 5); step > 0; step--)
          near = std::nextafter(near, random() % 2 ? 1000.0f : -1000.0f);
        angles[i] = near;
      }
    }
    const int slot = FirstDifference(correction, order.data(),
                                     static_cast<int>(order.size()), angles, path);
    ASSERT_EQ(slot, -1) << "trial " << trial << " path " << path << " order "
                        << trial % orders.size();
  }
}

// Several joints in one plan, each with its own columns: one to nine joints (whole groups
// of side-by-side joints and ragged ends), each with its own correction (special ones
// among them), one to six slots with positions between the rotations, and every kind of
// angle; every joint against the library's calls on its own.
TEST(BoMotionPlan, JointsSideBySideMatchTheLibrary) {
  std::mt19937 random(29);
  for (int trial = 0; trial < 20000; trial++) {
    const BoKernelPath path = static_cast<BoKernelPath>(trial % 3);
    if (!BoKernelOffered(path)) continue;
    const int njoints = 1 + static_cast<int>(random() % 9);
    BoHierarchy *hierarchy = BoHierarchyCreate();
    std::vector<float> channels(1), expected(1);
    for (int j = 0; j < njoints; j++) {
      BoJoint *joint = BoJointCreate("joint");
      BoHierarchyAddJoint(hierarchy, joint);
      joint->mx = random() % 3 == 0 ? GbXformClear() : RandomCorrection(random);
      const int slots = 1 + static_cast<int>(random() % 6);
      joint->firstChannel = static_cast<int>(channels.size());
      joint->lastChannel = joint->firstChannel + slots - 1;
      BbMatrix mx = joint->mx;
      for (int i = 0; i < slots; i++) {
        joint->Channels[i] =
            static_cast<int>(random() % 6 == 0 ? BoChannelXPos + random() % 3
                                               : BoChannelXRot + random() % 3);
        const float angle = SpecialOrRandom(random);
        channels.push_back(angle);
        expected.push_back(angle);
        if (BoChannelIsRotation(joint->Channels[i]))
          GbXformRotateDeg(&mx, angle, BoChannelAxis(joint->Channels[i]));
      }
      BbVector zyx;
      BbXfChangeRotOrder(&zyx, "ZYX", mx.mx);
      for (int i = 0; i < slots; i++) {
        if (BoChannelIsRotation(joint->Channels[i]))
          expected[joint->firstChannel + i] = zyx.vec[BoChannelZRot - joint->Channels[i]];
      }
    }
    const int total = static_cast<int>(channels.size()) - 1;
    BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, total, path);
    ASSERT_NE(plan, nullptr);
    BoMotionPlanCorrect(plan, channels.data());
    BoMotionPlanDelete(plan);
    BoHierarchyDelete(hierarchy);
    for (int chn = 1; chn <= total; chn++) {
      ASSERT_EQ(Bits(channels[chn]), Bits(expected[chn]))
          << "trial " << trial << " path " << path << " of " << njoints
          << " joints, channel " << chn << ": got " << channels[chn] << " expected "
          << expected[chn];
    }
  }
}

}  // namespace

// The conversion's own Z-Y-X read-back in gimbal lock: a matrix whose [0][2] entry is
// exactly +-1 (a middle rotation of exactly +-90 about y) is read back as the library's
// BbXfChangeRotOrder(..., "ZYX", ...) reads it, bit for bit, whichever angles the joint
// writes back, on every kernel path.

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
TEST(BoMotionPlan, GimbalLockMatchesTheLibraryForEveryWantedSet) {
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
          joint->Channels[k] = BoChannelZRot - k;  // zrot, yrot, xrot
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
TEST(BoMotionPlan, GimbalLockRowsTakeTheLibrarysAngles) {
  BoHierarchy *hierarchy = BoHierarchyCreate();
  BoJoint *joint = BoJointCreate("hip");
  joint->firstChannel = 1;
  joint->lastChannel = 3;
  for (int i = 0; i < 3; i++) joint->Channels[i] = BoChannelZRot - i;  // zrot, yrot, xrot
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
