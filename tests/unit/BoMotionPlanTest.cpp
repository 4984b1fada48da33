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

#include "BoMotion.h"
#include "BoMotionPlan.h"
#include "BoSkeleton.h"
#include "GbTransform.h"
#include "TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

using testsupport::Bits;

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
TEST(BoMotionPlanCorrect, MatchesTheLibraryBitForBit) {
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
          static_cast<int>(random() % 8 == 0 ? random() % 3 : 3 + random() % 3);
      channels[i + 1] = SpecialOrRandom(random);
    }

    float expected[7];
    std::memcpy(expected, channels, sizeof channels);
    BbMatrix mx = joint->mx;
    for (int i = 0; i < slots; i++) {
      if (joint->Channels[i] >= 3) {
        GbXformRotateDeg(&mx, channels[i + 1],
                         static_cast<char>('x' + joint->Channels[i] - 3));
      }
    }
    BbVector zyx;
    BbXfChangeRotOrder(&zyx, "ZYX", mx.mx);
    for (int i = 0; i < slots; i++) {
      if (joint->Channels[i] >= 3) expected[i + 1] = zyx.vec[5 - joint->Channels[i]];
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
    if (codes[i] >= 3)
      GbXformRotateDeg(&mx, angles[i], static_cast<char>('x' + codes[i] - 3));
  }
  BbVector zyx;
  BbXfChangeRotOrder(&zyx, "ZYX", mx.mx);
  for (int i = 0; i < slots; i++) {
    if (codes[i] >= 3) expected[i + 1] = zyx.vec[5 - codes[i]];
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
TEST(BoMotionPlanCorrect, IdentityCorrectionsMatchTheLibraryInEveryOrder) {
  const std::vector<std::vector<int>> orders = {
      {5, 4, 3}, {5, 3, 4}, {3, 4, 5}, {4, 3, 5}, {4, 5, 3}, {3, 5, 4},    {3},
      {4},       {5},       {4, 3},    {3, 5},    {5, 5},    {0, 5, 4, 3}, {3, 4, 5, 3}};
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
TEST(BoMotionPlanCorrect, JointsSideBySideMatchTheLibrary) {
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
            static_cast<int>(random() % 6 == 0 ? random() % 3 : 3 + random() % 3);
        const float angle = SpecialOrRandom(random);
        channels.push_back(angle);
        expected.push_back(angle);
        if (joint->Channels[i] >= 3)
          GbXformRotateDeg(&mx, angle, static_cast<char>('x' + joint->Channels[i] - 3));
      }
      BbVector zyx;
      BbXfChangeRotOrder(&zyx, "ZYX", mx.mx);
      for (int i = 0; i < slots; i++) {
        if (joint->Channels[i] >= 3)
          expected[joint->firstChannel + i] = zyx.vec[5 - joint->Channels[i]];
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

TEST(BoMotionConvert, WrittenAnglesRebuildTheComposedRotation) {
  std::mt19937 random(20261211);
  std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
  std::uniform_real_distribution<float> length(-30.0f, 30.0f);
  const int kJoints = 40, kRows = 50;

  BoHierarchy *hierarchy = BoHierarchyCreate();
  std::vector<std::string> axes(kJoints);
  for (int j = 0; j < kJoints; j++) {
    std::string name = "j";
    name += std::to_string(j);
    BoJoint *joint = BoJointCreate(name.c_str());
    BbVector oldPos = {{length(random), length(random), length(random)}};
    BbVector newPos = {{length(random), length(random), length(random)}};
    oldPos.vec[random() % 3] = 0.0f;  // often takes the position-turn path
    BoJointSetOldPosition(joint, oldPos);
    BoJointSetOldRotate(joint, {{angle(random), angle(random), angle(random)}});
    BoJointSetNewRotate(joint, {{angle(random), angle(random), angle(random)}});
    BoJointSetNewPosition(joint, newPos);
    BoJointSetMatrix(joint);
    axes[j] = "xyz";
    std::shuffle(axes[j].begin(), axes[j].end(), random);
    joint->firstChannel = 3 * j + 1;
    joint->lastChannel = 3 * j + 3;
    for (int i = 0; i < 3; i++) joint->Channels[i] = 3 + (axes[j][i] - 'x');
    BoHierarchyAddJoint(hierarchy, joint);
  }
  const int total = 3 * kJoints;

  std::vector<std::vector<float>> rows(kRows, std::vector<float>(total + 1));
  std::ostringstream motion;
  for (auto &row : rows) {
    for (int chn = 1; chn <= total; chn++) {
      char text[32];
      std::snprintf(text, sizeof text, "%.4f", (double)angle(random));
      row[chn] = std::strtof(text, nullptr);
      motion << text << (chn < total ? " " : "\n");
    }
  }
  TempDir dir;
  WriteFile(dir / ",walk.dat", motion.str());
  BbFileInfo *in = BoFileCreateInfo((dir / ",walk.dat").c_str(), "r");
  BbFileInfo *out = BoFileCreateInfo((dir / "walk.dat").c_str(), "w");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(BoMotionConvert(hierarchy, total, in, out), BoMotionDone);
  BoFileDeleteInfo(in);
  BoFileDeleteInfo(out);

  std::istringstream written(ReadFile(dir / "walk.dat"));
  std::string line;
  for (int r = 0; r < kRows; r++) {
    ASSERT_TRUE(std::getline(written, line)) << "row " << r;
    std::istringstream values(line);
    std::vector<float> got(total + 1);
    for (int chn = 1; chn <= total; chn++) values >> got[chn];
    for (int j = 0; j < kJoints; j++) {
      BoJoint *joint = BoHierarchyGetJoint(hierarchy, j);
      BbMatrix expected = BoJointGetMatrix(joint);
      for (int i = 0; i < 3; i++) {
        GbXformRotateDeg(&expected, rows[r][joint->firstChannel + i], axes[j][i]);
      }
      float about[3];  // angle about x, y, z as written
      for (int i = 0; i < 3; i++) about[axes[j][i] - 'x'] = got[joint->firstChannel + i];
      BbMatrix rebuilt = GbXformClear();
      GbXformRotateDeg(&rebuilt, about[2], 'z');
      GbXformRotateDeg(&rebuilt, about[1], 'y');
      GbXformRotateDeg(&rebuilt, about[0], 'x');
      for (int a = 0; a < 3; a++) {
        for (int b = 0; b < 3; b++) {
          ASSERT_NEAR(rebuilt.mx[a][b], expected.mx[a][b], 5e-4)
              << "row " << r << " joint " << j << " (" << axes[j] << ") element " << a
              << b;
        }
      }
    }
  }
  EXPECT_FALSE(std::getline(written, line));
  BoHierarchyDelete(hierarchy);
}

}  // namespace
