// Joints, the hierarchy, and the joint correction matrix.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BoSkeleton.h"
#include "GbTransform.h"
#include "TakeHierarchy.h"
#include "TestSupport.h"

using floatbits::FromBits;
using testsupport::Bits;

namespace {

// Joints made by a test, released with their hierarchy when the test ends.
struct Joints {
  // Each Joints value owns one hierarchy, and the destructor deletes it. Every joint that Make
  // adds goes with it, so a test can hand out joints without freeing each one.
  BoHierarchy *hierarchy = BoHierarchyCreate();
  ~Joints() { BoHierarchyDelete(hierarchy); }
  // Creates the joint and adds it to this hierarchy before returning it, so the test can still set
  // its fields through the pointer.
  BoJoint *Make(const char *name) {
    BoJoint *joint = BoJointCreate(name);
    BoHierarchyAddJoint(hierarchy, joint);
    return joint;
  }
};

// Lookup is by exact, case-sensitive name and returns the joint added first under that name.
// GetJoint indexes follow the order of insertion.
TEST(BoSkeleton, FindsTheFirstJointOfAName) {
  BoHierarchy *h = BoHierarchyCreate();
  // Checked before anything is added: an empty hierarchy yields null.
  EXPECT_EQ(BoHierarchyFindJoint(h, "hip"), nullptr);
  BoJoint *first = BoJointCreate("Hip");
  BoJoint *second = BoJointCreate("knee");
  // A second "Hip" after "knee": FindJoint must still return first, not this later duplicate.
  BoJoint *again = BoJointCreate("Hip");
  BoHierarchyAddJoint(h, first);
  BoHierarchyAddJoint(h, second);
  BoHierarchyAddJoint(h, again);
  EXPECT_EQ(BoHierarchyGetNumJoints(h), 3);
  EXPECT_EQ(BoHierarchyGetJoint(h, 0), first);
  EXPECT_EQ(BoHierarchyGetJoint(h, 1), second);
  EXPECT_EQ(BoHierarchyGetJoint(h, 2), again);
  EXPECT_EQ(BoHierarchyFindJoint(h, "Hip"), first);
  // "hip" differs from "Hip" only in case, and the test expects it not to be found.
  EXPECT_EQ(BoHierarchyFindJoint(h, "hip"), nullptr);
  EXPECT_EQ(BoHierarchyFindJoint(h, "knee"), second);
  BoHierarchyDelete(h);
}

TEST(BoSkeleton, StartsNeutralAndOwnsItsName) {
  Joints joints;
  char name[] = "elbow";
  BoJoint *joint = joints.Make(name);
  // Overwriting the caller's buffer after creation must leave joint->name reading "elbow", which
  // shows the joint does not keep the caller's pointer.
  std::strcpy(name, "wrist");
  EXPECT_STREQ(joint->name, "elbow");
  EXPECT_EQ(joint->done, 0);
  EXPECT_EQ(joint->firstChannel, 0);
  EXPECT_EQ(joint->lastChannel, 0);
  EXPECT_EQ(joint->frames, 0);
  EXPECT_EQ(joint->Xf, nullptr);
  EXPECT_EQ(joint->rotOrder, nullptr);
  for (int code : joint->Channels) EXPECT_EQ(code, 0);
  // memcmp compares the matrix byte for byte with the identity, so even the sign of each zero
  // entry must match.
  BbMatrix mx = BoJointGetMatrix(joint);
  BbMatrix id = BbMxIdent();
  EXPECT_EQ(std::memcmp(&mx, &id, sizeof mx), 0);
}

// BoJointGetSlots gives one slot per column from firstChannel through lastChannel, at most twelve.
// Slot i carries column first + i and the code in Channels[i].
TEST(BoSkeleton, SlotsFollowTheColumnRangeUpToTwelve) {
  Joints joints;
  BoJoint *joint = joints.Make("hip");
  // The distinct codes 100 + i let each slot's code be traced back to its Channels index.
  for (int i = 0; i < BO_JOINT_SLOTS; i++) joint->Channels[i] = 100 + i;
  // Rows: an inverted range (5..4) gives no slot. -5..INT_MAX is capped at twelve slots, columns
  // -5 through 6. INT_MAX-7..INT_MAX gives eight slots ending exactly at INT_MAX. INT_MIN..INT_MIN
  // gives one slot. INT_MAX..INT_MIN is inverted and gives none, although subtracting these ends
  // would overflow int.
  struct Case {
    int first, last;
    int count;       // slots the range reaches
    int lastColumn;  // column of the last of them
  } cases[] = {
      {0, 0, 1, 0},
      {1, 3, 3, 3},
      {5, 4, 0, 0},
      {7, 7, 1, 7},
      {-5, 2147483647, 12, 6},
      {2147483640, 2147483647, 8, 2147483647},
      {-2147483647 - 1, -2147483647 - 1, 1, -2147483647 - 1},
      {2147483647, -2147483647 - 1, 0, 0},
  };
  for (const Case &c : cases) {
    joint->firstChannel = c.first;
    joint->lastChannel = c.last;
    // Sized to BO_JOINT_SLOTS, the most slots the call can fill.
    BoJointSlot slots[BO_JOINT_SLOTS];
    const int count = BoJointGetSlots(joint, slots);
    // ASSERT leaves the test on a wrong count, so the loop below never reads slots that were not
    // written.
    ASSERT_EQ(count, c.count) << c.first << ".." << c.last;
    for (int i = 0; i < count; i++) {
      EXPECT_EQ(slots[i].column, c.first + i) << c.first << ".." << c.last;
      EXPECT_EQ(slots[i].code, 100 + i);
    }
    // The last column is checked on its own, and only when at least one slot came back.
    if (count > 0) {
      EXPECT_EQ(slots[count - 1].column, c.lastColumn);
    }
  }
}

// Codes XPos through ZRot map to the track names "xpos" to "zrot" and back, to an axis letter, and
// to a rotation flag. Codes outside that range (-1, ZRot + 1) have no name and are not rotations.
TEST(BoSkeleton, NamesAxesAndRotations) {
  struct Case {
    int code;
    const char *track;  // null: no code
    char axis;
    bool rotation;
  } cases[] = {
      {BoChannelXPos, "xpos", 'x', false},
      {BoChannelYPos, "ypos", 'y', false},
      {BoChannelZPos, "zpos", 'z', false},
      {BoChannelXRot, "xrot", 'x', true},
      {BoChannelYRot, "yrot", 'y', true},
      {BoChannelZRot, "zrot", 'z', true},
      {-1, nullptr, 0, false},
      {BoChannelZRot + 1, nullptr, 0, false},
  };
  for (const Case &c : cases) {
    // For a code with no name, only the null name and the false rotation flag are checked; the
    // axis is not asked for.
    if (c.track == nullptr) {
      EXPECT_EQ(BoChannelTrackName(c.code), nullptr) << c.code;
    } else {
      // Each name must parse back to the code it came from.
      EXPECT_STREQ(BoChannelTrackName(c.code), c.track);
      EXPECT_EQ(BoChannelFromTrackName(c.track), c.code);
      EXPECT_EQ(BoChannelAxis(c.code), c.axis) << c.code;
    }
    EXPECT_EQ(BoChannelIsRotation(c.code), c.rotation) << c.code;
  }
  for (const char *other : {"", "Xrot", "xrot ", "rot", "xrotx"})
    EXPECT_EQ(BoChannelFromTrackName(other), -1) << "'" << other << "'";
}

// Position setters round each component to two decimals. The expected value is c.out printed with
// "%.2f" and read back, so it is the float nearest the printed text. Examples from the table:
// 1.005f lies just below 1.005 and gives 1.00; the exact tie 0.125 gives 0.12 while 0.375 gives
// 0.38; -0.004 keeps its sign as -0.0.
TEST(BoSkeleton, RoundsPositionsToTwoDecimals) {
  Joints joints;
  struct Case {
    float in, out;
  } cases[] = {
      {1.004f, 1.0f},   {-0.006f, -0.01f}, {2.345f, 2.35f},           {1.005f, 1.0f},
      {-0.004f, -0.0f}, {0.125f, 0.12f},   {0.375f, 0.38f},           {-12.5f, -12.5f},
      {1e30f, 1e30f},   {0.0f, 0.0f},      {123456.789f, 123456.79f},
  };
  for (const Case &c : cases) {
    // Each case uses a fresh joint, and all of them are released with joints.
    BoJoint *joint = joints.Make("j");
    // The old position gets the value in all three components, the new one only in x, so both
    // setters are checked.
    BoJointSetOldPosition(joint, {{c.in, c.in, c.in}});
    BoJointSetNewPosition(joint, {{c.in, 0.0f, 0.0f}});
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", (double)c.out);
    float expected = (float)std::atof(text);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(Bits(joint->oldPos.vec[i]), Bits(expected)) << c.in;
    }
    EXPECT_EQ(Bits(joint->newPos.vec[0]), Bits(expected)) << c.in;
    // Setting positions leaves done at 0; only SetNewRotate sets it (next test).
    EXPECT_EQ(joint->done, 0);
  }
}

// The rounding against its definition, the "%.2f" text read back with strtod, on many
// floats: every 16411th float of either sign (zeros, subnormals, the largest and the
// infinities among them), the floats around every two-decimal value up to +-1000 (with
// their ties of two decimals such as 0.125), and NaNs with payloads.
TEST(BoSkeleton, RoundedPositionsAreTheirTwoDecimalTextReadBack) {
  std::vector<float> values;
  // The counter is 64-bit, so stepping 16411 past the bit pattern of +infinity ends the loop
  // instead of wrapping a 32-bit value. All these floats are non-negative; negatives are added
  // below.
  for (uint64_t bits = 0; bits <= 0x7f800000u; bits += 16411) {
    values.push_back(FromBits(static_cast<uint32_t>(bits)));
  }
  // These patterns are added explicitly because the stride can step over them.
  for (uint32_t bits :
       {0x7f7fffffu, 0x7f800000u, 0x00000001u, 0x7fc00000u, 0x7f800001u, 0x7fc12345u}) {
    values.push_back(FromBits(bits));
  }
  // For each hundredth from 0 to 1000: the float nearest it, the float on either side of it, and
  // the float nearest the halfway point to the next hundredth, where "%.2f" must decide a tie.
  for (int hundredths = 0; hundredths <= 100000; hundredths++) {
    const float near = (float)((double)hundredths / 100.0);
    values.push_back(near);
    values.push_back(std::nextafter(near, 0.0f));
    values.push_back(std::nextafter(near, 1e9f));
    values.push_back((float)(((double)hundredths + 0.5) / 100.0));
  }
  // The size is fixed before mirroring, so the loop negates only the originals and not the values
  // it appends.
  const size_t count = values.size();
  for (size_t i = 0; i < count; i++) values.push_back(-values[i]);

  Joints joints;
  BoJoint *joint = joints.Make("j");
  // Three values per call. The modulo wraps the last group back to the start, so the indices stay
  // in range whatever the total count is.
  for (size_t i = 0; i < values.size(); i += 3) {
    BbVector pos = {
        {values[i], values[(i + 1) % values.size()], values[(i + 2) % values.size()]}};
    BoJointSetOldPosition(joint, pos);
    for (int k = 0; k < 3; k++) {
      char text[64];
      std::snprintf(text, sizeof text, "%.2f", (double)pos.vec[k]);
      // The definition is checked per component, with strtod reading back the text that "%.2f"
      // printed for that same input.
      const float expected = (float)std::strtod(text, nullptr);
      // ASSERT stops at the first mismatch among the several hundred thousand values. The message
      // shows the input's bits in hex and the printed text.
      ASSERT_EQ(Bits(joint->oldPos.vec[k]), Bits(expected))
          << "0x" << std::hex << Bits(pos.vec[k]) << " (" << text << ")";
    }
  }
}

// Rotations are stored without the two-decimal rounding (10.123 stays). Only the new rotation's
// setter sets done to 1.
TEST(BoSkeleton, StoresRotationsUnchangedAndMarksTheNewOneDone) {
  Joints joints;
  BoJoint *joint = joints.Make("j");
  BoJointSetOldRotate(joint, {{10.123f, 0.0f, -5.5f}});
  EXPECT_EQ(joint->oldRot.vec[0], 10.123f);
  EXPECT_EQ(joint->oldRot.vec[2], -5.5f);
  EXPECT_EQ(joint->done, 0);
  BoJointSetNewRotate(joint, {{1.0f, 2.0f, 3.0f}});
  EXPECT_EQ(joint->done, 1);
  EXPECT_EQ(joint->newRot.vec[1], 2.0f);
}

// Applies mx to p as a point and returns the product in a separate vector.
BbVector Map(const BbMatrix &mx, BbVector p) {
  BbVector out;
  BbMxMultMxVec(&mx, &p, &out);
  return out;
}

// BoJointSetMatrix builds the correction from the four rest values. Zero or equal rest rotations
// give the identity. The old rotation acts as given and the new one inversely: 30 about x maps
// (0,10,0) to (0,8.66,5) in one case and to (0,8.66,-5) in the other. Twists of +-170 about z
// cancel out, while 140 stays.
TEST(BoSkeleton, CorrectsRestRotationAndPosition) {
  Joints joints;
  // The position turn happens only when a zero component of the old position becomes nonzero.
  // Worked off-plane case: |(0,10,10)| = 14.142 along (1,1,1)/1.732 gives 8.165 per component.
  // Coinciding zeros, no zeros, or a zero new component give no turn.
  struct Case {
    const char *what;
    BbVector oldPos, newPos, oldRot, newRot;
    BbVector point, mapped;
  } cases[] = {
      {"all rest values zero", {}, {}, {}, {}, {{1, 2, 3}}, {{1, 2, 3}}},
      {"equal rest rotations",
       {{0, 5, 0}},
       {{0, 7, 0}},
       {{10, 20, 30}},
       {{10, 20, 30}},
       {{1, 2, 3}},
       {{1, 2, 3}}},
      {"old 30 about x", {}, {}, {{30, 0, 0}}, {}, {{0, 10, 0}}, {{0, 8.660254f, 5}}},
      {"new 30 about x", {}, {}, {}, {{30, 0, 0}}, {{0, 10, 0}}, {{0, 8.660254f, -5}}},
      {"140 about z stays",
       {},
       {},
       {{0, 0, 140}},
       {},
       {{1, 0, 0}},
       {{-0.76604444f, 0.64278761f, 0}}},
      {"170 about z is composed away",
       {},
       {},
       {{0, 0, 170}},
       {},
       {{1, 2, 3}},
       {{1, 2, 3}}},
      {"-170 about z is composed away",
       {},
       {},
       {{0, 0, -170}},
       {},
       {{1, 2, 3}},
       {{1, 2, 3}}},
      {"position leaves the y axis for x",
       {{0, 10, 0}},
       {{10, 0, 0}},
       {},
       {},
       {{0, 10, 0}},
       {{10, 0, 0}}},
      {"position leaves the x axis for y",
       {{10, 0, 0}},
       {{0, 10, 0}},
       {},
       {},
       {{1, 0, 0}},
       {{0, 1, 0}}},
      {"position turn and rest rotation",
       {{0, 10, 0}},
       {{10, 0, 0}},
       {{0, 0, 30}},
       {},
       {{0, 10, 0}},
       {{8.660254f, 5, 0}}},
      {"no zero in the old position: no turn",
       {{5, 5, 5}},
       {{-3, 8, 1}},
       {},
       {},
       {{1, 2, 3}},
       {{1, 2, 3}}},
      {"zero components stay zero: no turn",
       {{0, 10, 0}},
       {{0, 25, 0}},
       {},
       {},
       {{1, 2, 3}},
       {{1, 2, 3}}},
      {"from the origin", {}, {{10, 0, 0}}, {}, {}, {{0, 10, 0}}, {{10, 0, 0}}},
      // Rest positions off the x-y plane: the old direction turns onto the new one, so
      // the old position goes to the new direction at the old length.
      {"off the x-y plane: (0, 10, 10) to (10, 10, 10)",
       {{0, 10, 10}},
       {{10, 10, 10}},
       {},
       {},
       {{0, 10, 10}},
       {{8.164966f, 8.164966f, 8.164966f}}},
      {"off the x-y plane: (0, -10, 10) to (5, -10, 10)",
       {{0, -10, 10}},
       {{5, -10, 10}},
       {},
       {},
       {{0, -10, 10}},
       {{4.714045f, -9.428090f, 9.428090f}}},
      {"off the x-y plane: (0, 10, -10) to (10, 10, -10)",
       {{0, 10, -10}},
       {{10, 10, -10}},
       {},
       {},
       {{0, 10, -10}},
       {{8.164966f, 8.164966f, -8.164966f}}},
      {"on the z axis: (0, 0, 10) to (10, 0, 10)",
       {{0, 0, 10}},
       {{10, 0, 10}},
       {},
       {},
       {{0, 0, 10}},
       {{7.071068f, 0, 7.071068f}}},
      {"to the origin: a zero new component never disagrees",
       {{0, 10, 0}},
       {},
       {},
       {},
       {{1, 2, 3}},
       {{1, 2, 3}}},
  };
  // A fresh joint per case, and all four rest values are set before BoJointSetMatrix reads them.
  for (const Case &c : cases) {
    BoJoint *joint = joints.Make("j");
    BoJointSetOldPosition(joint, c.oldPos);
    BoJointSetOldRotate(joint, c.oldRot);
    BoJointSetNewRotate(joint, c.newRot);
    BoJointSetNewPosition(joint, c.newPos);
    BoJointSetMatrix(joint);
    BbVector got = Map(BoJointGetMatrix(joint), c.point);
    for (int i = 0; i < 3; i++) {
      // 2e-4 absorbs float trigonometry error on coordinates of size up to about 10.
      EXPECT_NEAR(got.vec[i], c.mapped.vec[i], 2e-4) << c.what << " component " << i;
    }
  }
}

// The finished matrix is read back in "ZXY" order, and its first angle is compared with the table.
// A twist of exactly 150 is kept, and so is 140. The 160 row, combined with a new rotation of 20
// about x, is expected to end near 1.2.
TEST(BoSkeleton, TwistLimitActsFirstOnAPoint) {
  Joints joints;
  struct Case {
    BbVector oldRot, newRot;
    float zAngle;  // the z angle ("ZXY") of the finished matrix
  } cases[] = {
      {{0, 0, 150}, {}, 150.0f},  // exactly the limit is left alone
      {{0, 0, 140}, {}, 140.0f},
      {{0, 0, 160}, {{20, 0, 0}}, 1.2f},
  };
  for (const Case &c : cases) {
    BoJoint *joint = joints.Make("j");
    BoJointSetOldRotate(joint, c.oldRot);
    BoJointSetNewRotate(joint, c.newRot);
    BoJointSetMatrix(joint);
    BbVector angles;
    // The order must be accepted (return 1) before the angles it wrote are read.
    ASSERT_EQ(BbXfChangeRotOrder(&angles, "ZXY", joint->mx.mx), 1);
    // 0.05 degrees of slack for trigonometry in float.
    EXPECT_NEAR(angles.vec[0], c.zAngle, 0.05) << c.oldRot.vec[2];
  }
}

// BoJointGetCorrectionSteps reports which of the two optional steps the last BoJointSetMatrix
// took. Negative zero counts as zero for the direction turn. A twist of exactly 150 does not
// trigger the limit, but 160 and -170 do. The memcmp shows that querying leaves the matrix as it
// was.
TEST(BoSkeleton, SaysWhichOptionalStepsTheCorrectionTook) {
  struct Case {
    const char *what;
    BbVector oldPos, newPos, oldRot;
    int directionTurn, twistLimit;
  } cases[] = {
      {"rest rotation only", {{0, 10, 0}}, {{0, 12, 0}}, {{10, 0, 0}}, 0, 0},
      {"position leaves its axis", {{0, 10, 0}}, {{3, 10, 0}}, {}, 1, 0},
      {"negative zero counts as zero", {{-0.0f, 10, 0}}, {{3, 10, 0}}, {}, 1, 0},
      {"a zero new component never disagrees", {{3, 10, 0}}, {{0, 10, 0}}, {}, 0, 0},
      {"twist exactly at the limit", {}, {}, {{0, 0, 150}}, 0, 0},
      {"twist beyond the limit", {}, {}, {{0, 0, 160}}, 0, 1},
      {"both", {{0, 10, 0}}, {{3, 10, 0}}, {{0, 0, -170}}, 1, 1},
  };
  for (const Case &c : cases) {
    // Declared inside the loop, so each case's hierarchy is released at the end of its iteration.
    Joints joints;
    BoJoint *joint = joints.Make("j");
    BoJointSetOldPosition(joint, c.oldPos);
    BoJointSetOldRotate(joint, c.oldRot);
    // The new rotation is zero in every case, so any twist comes only from the old rotation.
    BoJointSetNewRotate(joint, {});
    BoJointSetNewPosition(joint, c.newPos);
    BoJointSetMatrix(joint);
    const BbMatrix before = joint->mx;
    // Preset to -1, so a 0 that comes back must have been written by the call.
    int directionTurn = -1, twistLimit = -1;
    BoJointGetCorrectionSteps(joint, &directionTurn, &twistLimit);
    EXPECT_EQ(directionTurn, c.directionTurn) << c.what;
    EXPECT_EQ(twistLimit, c.twistLimit) << c.what;
    EXPECT_EQ(std::memcmp(&before, &joint->mx, sizeof before), 0) << c.what;
  }
}

// One distinct transform per frame, each starting with scale 1. A count of 0 or less leaves frames
// at 0 and Xf null.
TEST(BoSkeleton, MakesOneTransformPerFrame) {
  Joints joints;
  BoJoint *joint = joints.Make("j");
  BoJointCreateXforms(joint, 3);
  ASSERT_EQ(joint->frames, 3);
  ASSERT_NE(joint->Xf, nullptr);
  EXPECT_NE(joint->Xf[0], joint->Xf[1]);
  EXPECT_NE(joint->Xf[1], joint->Xf[2]);
  for (int f = 0; f < 3; f++) EXPECT_EQ(BoXformGetScale(joint->Xf[f]).vec[0], 1.0f);

  for (int frames : {0, -4}) {
    BoJoint *other = joints.Make("k");
    BoJointCreateXforms(other, frames);
    EXPECT_EQ(other->frames, 0);
    EXPECT_EQ(other->Xf, nullptr);
  }
  // A null joint must be ignored; the test only needs this call to return.
  BoJointCreateXforms(nullptr, 2);
}

// A second call replaces what the joint holds: no transforms for 0 or a negative count,
// a fresh array for a positive one. The earlier array is the caller's to release; the
// current one goes with the joint's hierarchy.
TEST(BoSkeleton, ASecondCallReplacesTheEarlierTransforms) {
  // Zero, two negative counts and a positive one, each replacing a first array of three.
  for (int frames : {0, -1, -4, 2}) {
    Joints joints;
    BoJoint *joint = joints.Make("j");
    BoJointCreateXforms(joint, 3);
    BoXform **earlier = joint->Xf;
    ASSERT_NE(earlier, nullptr);
    BoJointCreateXforms(joint, frames);
    if (frames > 0) {
      EXPECT_EQ(joint->frames, frames);
      ASSERT_NE(joint->Xf, nullptr);
      EXPECT_NE(joint->Xf, earlier);
    } else {
      EXPECT_EQ(joint->frames, 0) << frames;
      EXPECT_EQ(joint->Xf, nullptr) << frames;
    }
    // The bound is 3, the count from the first call, whatever the second call asked for.
    for (int e = 0; e < 3; e++) BoXformDelete(earlier[e]);
    std::free(earlier);
  }
}

// The destroyer gives back everything; the sanitized build runs this with leak
// detection on, so a block left unreachable fails there.
TEST(BoSkeleton, HierarchyWithJointsAndTheirTransforms) {
  // Joints with four transforms and with none are added to the support hierarchy, so deleting it
  // has to release both kinds.
  BoHierarchy *hierarchy = OneJointHierarchy();
  BoJoint *withFrames = BoJointCreate("knee");
  BoJointCreateXforms(withFrames, 4);
  BoHierarchyAddJoint(hierarchy, withFrames);
  BoJoint *noFrames = BoJointCreate("ankle");
  BoJointCreateXforms(noFrames, 0);
  BoHierarchyAddJoint(hierarchy, noFrames);
  BoHierarchyDelete(hierarchy);
  // An empty hierarchy and a null one go through the same destroyer.
  BoHierarchyDelete(BoHierarchyCreate());
  BoHierarchyDelete(nullptr);
}

}  // namespace
