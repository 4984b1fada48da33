// The settings' pass over corrected rows: continuous angles, row after row, against the
// library's own calls (every joint's rotation rebuilt with GbXformRotateDeg, its triple
// chosen with GbXfNearestZYX beside the previous row's output), on every kernel path and
// on walks made to sit at the edges of the pass's shortcuts; the root's position columns
// that the scaling takes; and when there is a pass at all.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BoKernel.h"
#include "BoMotionAdjust.h"
#include "BoMotionPlan.h"
#include "BoSettings.h"
#include "BoSkeleton.h"
#include "GbTransform.h"
#include "TestSupport.h"

using testsupport::Bits;

namespace {

constexpr int X = BoChannelXRot, Y = BoChannelYRot, Z = BoChannelZRot;
constexpr int XPos = BoChannelXPos, YPos = BoChannelYPos, ZPos = BoChannelZPos;

// How a joint's recorded angles move from row to row.
enum class Walk {
  Drift,   // small steps: the previous row's choice carries on
  Spin,    // about z by 150 to 179 degrees a row: turns pile up past what may carry on
  Edge,    // steps of 170 to 190 about one axis, 60 to 120 about the others
  Pole,    // y across +-90 with large z and x steps: the two solutions side by side
  Tie,     // y near +-90, z and x steps near 90 each: the two solutions nearly as near
  Locked,  // y at exactly +-90 now and then: the lock reading
  Wild,    // drift with NaN, infinities, huge values and signed zeros mixed in
};

const char *Name(Walk walk) {
  static const char *names[] = {"drift", "spin", "edge", "pole", "tie", "locked", "wild"};
  return names[static_cast<int>(walk)];
}

float Uniform(std::mt19937 &random, float low, float high) {
  return std::uniform_real_distribution<float>(low, high)(random);
}

float Signed(std::mt19937 &random, float low, float high) {
  return random() % 2 ? Uniform(random, low, high) : -Uniform(random, low, high);
}

// The next recorded angle about `axis` ('z', 'y' or 'x') after `previous`.
float Next(Walk walk, char axis, float previous, std::mt19937 &random) {
  static const float wild[] = {NAN,  INFINITY, -INFINITY, 1e30f,  -3e38f,
                               0.0f, -0.0f,    90.0f,     180.0f, -180.0f};
  switch (walk) {
    case Walk::Drift:
      return previous + Signed(random, 0.0f, 20.0f);
    case Walk::Spin:
      return axis == 'z' ? previous + Uniform(random, 150.0f, 179.0f)
                         : previous + Signed(random, 0.0f, 5.0f);
    case Walk::Edge:
      return axis == 'z' ? previous + Signed(random, 170.0f, 190.0f)
                         : previous + Signed(random, 60.0f, 120.0f);
    case Walk::Pole:
      return axis == 'y' ? Signed(random, 80.0f, 100.0f)
                         : previous + Signed(random, 40.0f, 120.0f);
    case Walk::Tie:
      return axis == 'y' ? Signed(random, 85.0f, 95.0f)
                         : previous + Signed(random, 84.0f, 93.0f);
    case Walk::Locked:
      if (axis == 'y') return random() % 3 == 0 ? (random() % 2 ? 90.0f : -90.0f) : 45.0f;
      return previous + Signed(random, 0.0f, 90.0f);
    case Walk::Wild:
      if (random() % 8 == 0) return wild[random() % (sizeof wild / sizeof wild[0])];
      return std::isfinite(previous) && std::fabs(previous) < 1e4f
                 ? previous + Signed(random, 0.0f, 30.0f)
                 : Uniform(random, -180.0f, 180.0f);
  }
  return previous;
}

struct TestJoint {
  Walk walk;
  std::vector<int> codes;  // its slots, from its first column on
  BbMatrix correction;
  int first = 0;  // its first column
};

// The joint's triple, kept angles only: bit 0 z, 1 y, 2 x.
int Axes(const std::vector<int> &codes) {
  int axes = 0;
  for (int code : codes) {
    if (BoChannelIsRotation(code)) axes |= 1 << ('z' - BoChannelAxis(code));
  }
  return axes;
}

// Runs `rows` rows of the joints through the plan and the pass (`path`), and through
// the library's calls; returns the first difference, or "" when every value has the same
// bits.
std::string FirstDifference(std::vector<TestJoint> joints, int rows, BoKernelPath path,
                            std::mt19937 &random) {
  BoHierarchy *hierarchy = BoHierarchyCreate();
  int total = 0;
  for (TestJoint &joint : joints) {
    BoJoint *j = BoJointCreate("joint");
    BoHierarchyAddJoint(hierarchy, j);
    j->mx = joint.correction;
    joint.first = total + 1;
    j->firstChannel = joint.first;
    j->lastChannel = joint.first + static_cast<int>(joint.codes.size()) - 1;
    for (size_t i = 0; i < joint.codes.size(); i++) j->Channels[i] = joint.codes[i];
    total += static_cast<int>(joint.codes.size());
  }
  BoSettings settings;
  settings.continuous = true;
  BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, total, path);
  BoMotionAdjust *adjust = BoMotionAdjustCreate(hierarchy, total, &settings);
  BoMotionPlanKeepReadings(plan, BoMotionAdjustReadings(adjust));
  std::vector<float> recorded(static_cast<size_t>(total) + 1, 0.0f);
  std::vector<BbVector> previous(joints.size());
  std::string difference;
  for (int row = 0; row < rows && difference.empty(); row++) {
    for (const TestJoint &joint : joints) {
      for (size_t i = 0; i < joint.codes.size(); i++) {
        float &value = recorded[static_cast<size_t>(joint.first) + i];
        value = BoChannelIsRotation(joint.codes[i])
                    ? Next(joint.walk, BoChannelAxis(joint.codes[i]), value, random)
                    : Uniform(random, -100.0f, 100.0f);
      }
    }
    std::vector<float> got = recorded, expected = recorded;
    BoMotionPlanCorrect(plan, got.data());
    BoMotionAdjustApply(adjust, got.data());
    for (size_t j = 0; j < joints.size(); j++) {
      const TestJoint &joint = joints[j];
      BbMatrix mx = joint.correction;
      for (size_t i = 0; i < joint.codes.size(); i++) {
        if (BoChannelIsRotation(joint.codes[i]))
          GbXformRotateDeg(&mx, recorded[static_cast<size_t>(joint.first) + i],
                           BoChannelAxis(joint.codes[i]));
      }
      BbVector chosen;
      GbXfNearestZYX(&chosen, mx.mx, row > 0 ? &previous[j] : nullptr, Axes(joint.codes));
      previous[j] = chosen;
      for (size_t i = 0; i < joint.codes.size(); i++) {
        if (BoChannelIsRotation(joint.codes[i]))
          expected[static_cast<size_t>(joint.first) + i] =
              chosen.vec['z' - BoChannelAxis(joint.codes[i])];
      }
    }
    for (int c = 1; c <= total && difference.empty(); c++) {
      const size_t at = static_cast<size_t>(c);
      if (Bits(got[at]) != Bits(expected[at]) &&
          !(std::isnan(got[at]) && std::isnan(expected[at])))
        difference = "row " + std::to_string(row + 1) + ", column " + std::to_string(c) +
                     ": got " + std::to_string(got[at]) + ", expected " +
                     std::to_string(expected[at]) + " (recorded " +
                     std::to_string(recorded[at]) + ")";
    }
  }
  BoMotionAdjustDelete(adjust);
  BoMotionPlanDelete(plan);
  BoHierarchyDelete(hierarchy);
  return difference;
}

BbMatrix RandomCorrection(std::mt19937 &random) {
  BbMatrix mx = GbXformClear();
  if (random() % 3 == 0) return mx;
  for (char axis : {'z', 'y', 'x'})
    GbXformRotateDeg(&mx, Uniform(random, -180, 180), axis);
  return mx;
}

// Each walk on joints of every layout, side by side with others (lane groups with
// ragged ends, joints corrected on their own in them, joints without rotations between
// them), on every kernel path: each row's continuous angles are bit for bit those of
// the library's calls.
TEST(BoMotionAdjust, ContinuousAnglesMatchTheLibraryRowAfterRow) {
  const std::vector<std::vector<int>> layouts = {
      {Z, Y, X},    {XPos, YPos, ZPos, Z, Y, X},
      {Z},          {Y},
      {X, Z},       {Y, X},
      {Z, Y, X, Z}, {X, Y, Z},
      {YPos}};
  struct Case {
    Walk walk;
    int rows;
    int trials;
  };
  // clang-format off
  const Case cases[] = {
      {Walk::Drift, 200, 12}, {Walk::Edge, 300, 12}, {Walk::Pole, 300, 12},
      {Walk::Tie, 300, 12}, {Walk::Locked, 200, 8}, {Walk::Wild, 300, 12},
      // Past 500,000 degrees the choice is made again every row.
      {Walk::Spin, 3600, 1},
  };
  // clang-format on
  std::mt19937 random(38);
  for (BoKernelPath path : {BoKernelScalar, BoKernelAvx2, BoKernelAvx512}) {
    if (!BoKernelOffered(path)) continue;
    for (const Case &c : cases) {
      for (int trial = 0; trial < c.trials; trial++) {
        std::vector<TestJoint> joints;
        const int count = c.walk == Walk::Spin ? 1 : 1 + static_cast<int>(random() % 11);
        for (int j = 0; j < count; j++) {
          const std::vector<int> &codes = j == 0 ? layouts[static_cast<size_t>(trial) % 2]
                                                 : layouts[random() % layouts.size()];
          // The others walk their own ways.
          const Walk walk = j == 0 ? c.walk : static_cast<Walk>(random() % 7);
          joints.push_back({walk, codes, RandomCorrection(random)});
        }
        const std::string difference = FirstDifference(joints, c.rows, path, random);
        ASSERT_EQ(difference, "") << Name(c.walk) << " walk, trial " << trial << ", path "
                                  << path << ", " << count << " joints";
      }
    }
  }
}

// A joint's triple jumps by more than 180 in the plain conversion and never with the
// pass, while the pass leaves the first row as the correction wrote it.
TEST(BoMotionAdjust, SpinningJointNeverJumpsAndFirstRowStays) {
  BoHierarchy *hierarchy = BoHierarchyCreate();
  BoJoint *joint = BoJointCreate("hips");
  BoHierarchyAddJoint(hierarchy, joint);
  joint->firstChannel = 1;
  joint->lastChannel = 3;
  for (int i = 0; i < 3; i++) joint->Channels[i] = Z - i;
  BoSettings settings;
  settings.continuous = true;
  BoMotionPlan *plain = BoMotionPlanCreate(hierarchy, 3, BoKernelBest());
  BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, 3, BoKernelBest());
  BoMotionAdjust *adjust = BoMotionAdjustCreate(hierarchy, 3, &settings);
  BoMotionPlanKeepReadings(plan, BoMotionAdjustReadings(adjust));
  float last = 0.0f;
  int plainJumps = 0;
  float previousPlain = 0.0f;
  for (int row = 0; row < 100; row++) {
    const float z = 170.0f + 25.0f * static_cast<float>(row);
    float a[4] = {0.0f, z, 10.0f, 5.0f}, b[4] = {0.0f, z, 10.0f, 5.0f};
    BoMotionPlanCorrect(plain, a);
    BoMotionPlanCorrect(plan, b);
    BoMotionAdjustApply(adjust, b);
    if (row == 0) {
      EXPECT_SAME_BITS(b[1], a[1]);
    } else {
      plainJumps += std::fabs(a[1] - previousPlain) > 180.0f;
      EXPECT_LT(std::fabs(b[1] - last), 180.0f) << "row " << row + 1;
      EXPECT_NEAR(b[1], z, 1e-3f) << "row " << row + 1;
    }
    previousPlain = a[1];
    last = b[1];
  }
  EXPECT_GT(plainJumps, 5);
  BoMotionAdjustDelete(adjust);
  BoMotionPlanDelete(plan);
  BoMotionPlanDelete(plain);
  BoHierarchyDelete(hierarchy);
}

// Two joints that share a rotation column are left as the correction wrote them; the
// pass makes the others continuous.
TEST(BoMotionAdjust, JointsSharingAColumnStayAsCorrected) {
  BoHierarchy *hierarchy = BoHierarchyCreate();
  const int firsts[] = {1, 3, 6};  // joints 0 and 1 share column 3
  for (int first : firsts) {
    BoJoint *joint = BoJointCreate("joint");
    BoHierarchyAddJoint(hierarchy, joint);
    joint->firstChannel = first;
    joint->lastChannel = first + 2;
    for (int i = 0; i < 3; i++) joint->Channels[i] = Z - i;
  }
  BoSettings settings;
  settings.continuous = true;
  BoMotionPlan *plain = BoMotionPlanCreate(hierarchy, 8, BoKernelScalar);
  BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, 8, BoKernelScalar);
  BoMotionAdjust *adjust = BoMotionAdjustCreate(hierarchy, 8, &settings);
  BoMotionPlanKeepReadings(plan, BoMotionAdjustReadings(adjust));
  const float rows[2][9] = {{0, 170, 5, 170, 5, 10, 170, 5, 10},
                            {0, -170, 5, -170, 5, 10, -170, 5, 10}};
  for (int r = 0; r < 2; r++) {
    float a[9], b[9];
    std::memcpy(a, rows[r], sizeof a);
    std::memcpy(b, rows[r], sizeof b);
    BoMotionPlanCorrect(plain, a);
    BoMotionPlanCorrect(plan, b);
    BoMotionAdjustApply(adjust, b);
    for (int c = 1; c <= 5; c++) EXPECT_SAME_BITS(b[c], a[c]) << "column " << c;
    // Joint 2 alone goes on from 170 to 190.
    EXPECT_FLOAT_EQ(b[6], r == 0 ? 170.0f : 190.0f);
  }
  BoMotionAdjustDelete(adjust);
  BoMotionPlanDelete(plan);
  BoMotionPlanDelete(plain);
  BoHierarchyDelete(hierarchy);
}

// The root's position channels become newRest + (value - oldRest) x ratio; rotations,
// other joints' positions and the root's slots past the row stay as they are. Both
// joints rest at (10, 90, -4) in the old body and (20, 99, 6) in the new one; the ratio
// is 1.5.
TEST(BoMotionAdjust, ScalesTheRootsPositionsAlone) {
  struct Case {
    const char *what;
    int root;                          // the root's index in the hierarchy
    std::vector<int> codes[2];         // the two joints' slots, from column 1 on
    std::vector<float> row, expected;  // columns 1 on; one more than the row's width
  };
  // clang-format off
  const Case cases[] = {
      {"first joint", 0, {{XPos, YPos, ZPos, Z, Y, X}, {XPos, YPos, ZPos}},
       {12, 94, 2, 12, 94, 2, 12, 94, 2, 7}, {23, 105, 15, 12, 94, 2, 12, 94, 2, 7}},
      {"another root", 1, {{XPos, YPos, ZPos}, {XPos, YPos, ZPos, Z}},
       {12, 94, 2, 12, 94, 2, 12, 7}, {12, 94, 2, 23, 105, 15, 12, 7}},
      {"positions past the row", 0, {{Z, XPos, YPos, ZPos}, {X}},
       {12, 12, 94, 2}, {12, 23, 105, 2}},
      {"a root without positions", 0, {{Z, Y, X}, {XPos}},
       {12, 94, 2, 12, 7}, {12, 94, 2, 12, 7}},
  };
  // clang-format on
  for (const Case &c : cases) {
    BoHierarchy *hierarchy = BoHierarchyCreate();
    int column = 1;
    for (int j = 0; j < 2; j++) {
      BoJoint *joint = BoJointCreate(j == 0 ? "hips" : "chest");
      BoHierarchyAddJoint(hierarchy, joint);
      BoJointSetOldPosition(joint, {{10.0f, 90.0f, -4.0f}});
      BoJointSetNewPosition(joint, {{20.0f, 99.0f, 6.0f}});
      joint->firstChannel = column;
      joint->lastChannel = column + static_cast<int>(c.codes[j].size()) - 1;
      for (size_t i = 0; i < c.codes[j].size(); i++) joint->Channels[i] = c.codes[j][i];
      column = joint->lastChannel + 1;
    }
    const int total = static_cast<int>(c.row.size()) - 1;
    BoSettings settings;
    settings.scaleRoot = true;
    settings.rootJoint = c.root;
    settings.ratio = 1.5;
    BoMotionAdjust *adjust = BoMotionAdjustCreate(hierarchy, total, &settings);
    ASSERT_NE(adjust, nullptr) << c.what;
    EXPECT_EQ(BoMotionAdjustReadings(adjust), nullptr) << c.what;
    std::vector<float> row = {0.0f};
    row.insert(row.end(), c.row.begin(), c.row.end());
    BoMotionAdjustApply(adjust, row.data());
    for (size_t at = 1; at < row.size(); at++)
      EXPECT_SAME_BITS(row[at], c.expected[at - 1]) << c.what << ", column " << at;
    BoMotionAdjustDelete(adjust);
    BoHierarchyDelete(hierarchy);
  }
}

// A position column that another joint's rotation channel reaches is no position of the
// root's to scale.
TEST(BoMotionAdjust, RootColumnTurnedByAnotherJointIsNotScaled) {
  BoHierarchy *hierarchy = BoHierarchyCreate();
  BoJoint *hips = BoJointCreate("hips");
  BoJoint *spine = BoJointCreate("spine");
  BoHierarchyAddJoint(hierarchy, hips);
  BoHierarchyAddJoint(hierarchy, spine);
  BoJointSetOldPosition(hips, {{0.0f, 90.0f, 0.0f}});
  BoJointSetNewPosition(hips, {{0.0f, 99.0f, 0.0f}});
  hips->firstChannel = 1;
  hips->lastChannel = 3;
  hips->Channels[0] = XPos;
  hips->Channels[1] = YPos;
  hips->Channels[2] = ZPos;
  spine->firstChannel = 2;  // its zrot is the hips' ypos column
  spine->lastChannel = 2;
  spine->Channels[0] = Z;
  BoSettings settings;
  settings.scaleRoot = true;
  settings.rootJoint = 0;
  settings.ratio = 2.0;
  BoMotionAdjust *adjust = BoMotionAdjustCreate(hierarchy, 3, &settings);
  ASSERT_NE(adjust, nullptr);
  float row[4] = {0.0f, 1.0f, 95.0f, 3.0f};
  BoMotionAdjustApply(adjust, row);
  EXPECT_SAME_BITS(row[1], 2.0f);
  EXPECT_SAME_BITS(row[2], 95.0f);
  EXPECT_SAME_BITS(row[3], 6.0f);
  BoMotionAdjustDelete(adjust);
  BoHierarchyDelete(hierarchy);
}

// There is a pass only for settings that change rows.
TEST(BoMotionAdjust, WantedOnlyForSettingsThatChangeRows) {
  struct Case {
    const char *what;
    bool map, scaleRoot, continuous;
    int rootJoint;
    bool wanted;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing", false, false, false, -1, false},
      {"the map alone", true, false, false, -1, false},
      {"continuous", false, false, true, -1, true},
      {"scale-root with its root", false, true, false, 0, true},
      {"scale-root without a root found", false, true, false, -1, false},
  };
  // clang-format on
  EXPECT_FALSE(BoMotionAdjustWanted(nullptr));
  BoHierarchy *hierarchy = BoHierarchyCreate();
  BoJoint *joint = BoJointCreate("hips");
  BoHierarchyAddJoint(hierarchy, joint);
  joint->firstChannel = 1;
  joint->lastChannel = 1;
  joint->Channels[0] = Z;
  for (const Case &c : cases) {
    BoSettings settings;
    if (c.map) settings.mapPath = "rig.map";
    settings.scaleRoot = c.scaleRoot;
    settings.continuous = c.continuous;
    settings.rootJoint = c.rootJoint;
    EXPECT_EQ(BoMotionAdjustWanted(&settings), c.wanted) << c.what;
    BoMotionAdjust *adjust = BoMotionAdjustCreate(hierarchy, 1, &settings);
    EXPECT_EQ(adjust != nullptr, c.wanted) << c.what;
    BoMotionAdjustDelete(adjust);
  }
  BoHierarchyDelete(hierarchy);
}

}  // namespace
