// Matrix transforms and Euler angles: exact rotation matrices, the snapping of small
// sines and cosines, composition order, the "unknown axis" and "no such option"
// messages, and the five rotation orders read back, bit for bit against a reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "BoXform.h"
#include "GbTransform.h"
#include "TestSupport.h"

using testsupport::Bits;
using testsupport::Show;
using testsupport::StdoutCapture;

namespace {

// All sixteen entries compared by bit pattern, so +0 against -0 and NaN payloads count as
// differences.
void ExpectSameMatrix(const BbMatrix &actual, const BbMatrix &expected) {
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      EXPECT_SAME_BITS(actual.mx[i][j], expected.mx[i][j])
          << "[" << i << "][" << j << "]";
    }
  }
}

// Upper 3x3 compared bit for bit, the rest against the identity.
void ExpectRotation(const BbMatrix &actual, const float (&rows)[3][3]) {
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      // Outside the upper 3x3 the identity is expected: 1 at [3][3], 0 elsewhere.
      const float expected = (i < 3 && j < 3) ? rows[i][j] : (i == j ? 1.0f : 0.0f);
      EXPECT_SAME_BITS(actual.mx[i][j], expected) << "[" << i << "][" << j << "]";
    }
  }
}

// Rotates the cleared matrix, which the tests treat as the identity, about one axis.
BbMatrix Rotated(float degrees, char axis) {
  BbMatrix m = GbXformClear();
  GbXformRotateDeg(&m, degrees, axis);
  return m;
}

BbVector Vec(float x, float y, float z) {
  return BbVector{{x, y, z}};
}

// Passes p as both input and output of BbMxMultMxVec, so the product is written over the point.
BbVector Apply(const BbMatrix &m, BbVector p) {
  BbMxMultMxVec(&m, &p, &p);
  return p;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A target with distinctive entries, several of them signed zeros.
BbMatrix SampleTarget() {
  // memcpy fills mx row by row, so row 3 holds 10, -20, 30, 1, the translation row in the
  // translate tests.
  BbMatrix t;
  const float entries[16] = {0.5f, -0.0f, 2.0f,  0.0f, -1.25f, 3.0f,   -0.0f, 0.0f,
                             7.0f, 0.25f, -4.0f, 0.0f, 10.0f,  -20.0f, 30.0f, 1.0f};
  std::memcpy(t.mx, entries, sizeof entries);
  return t;
}

// ---------------------------------------------------------------------------------
// Reference of the rotation: sine and cosine in double, snapped, the general three-axis
// formula for every entry, composed in front of the target.

double RefSnap(double value) {
  // An open interval: exactly +-1e-6 is kept, not snapped.
  return (value > -1e-6 && value < 1e-6) ? 0.0 : value;
}

// Only the chosen axis gets its snapped sine and cosine; the other two keep s = 0 and c = 1. The
// general three-axis matrix then reduces to one rotation, while its zero entries keep the signs
// the products give. For a turn about z, w[0][2] = -sy is -0.
BbMatrix RefRotateRad(const BbMatrix &target, float angle, int axisIndex) {
  double s[3] = {0.0, 0.0, 0.0}, c[3] = {1.0, 1.0, 1.0};
  s[axisIndex] = RefSnap(std::sin((double)angle));
  c[axisIndex] = RefSnap(std::cos((double)angle));
  const double sx = s[0], cx = c[0], sy = s[1], cy = c[1], sz = s[2], cz = c[2];
  const double w[4][4] = {
      {cy * cz, cy * sz, -sy, 0.0},
      {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0.0},
      {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0.0},
      {0.0, 0.0, 0.0, 1.0},
  };
  BbMatrix d;
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      double sum = 0;
      for (int k = 0; k < 4; k++) {
        // Each work entry is rounded to float before the multiply, as a float matrix would hold
        // it. The products are summed in double and rounded to float once.
        const double term = (double)(float)w[i][k] * (double)target.mx[k][j];
        // The sum starts from the first term instead of from 0, because 0.0 + -0.0 is +0 and would
        // lose a -0 product.
        sum = k == 0 ? term : sum + term;
      }
      d.mx[i][j] = (float)sum;
    }
  }
  return d;
}

// ---------------------------------------------------------------------------------
// Rotations

TEST(GbTransform, QuarterAndHalfTurnsAreExact) {
  // Snapping makes the cosine of 90 exactly 0 and the sine of 180 exactly 0, so every entry is an
  // exact 0 or +-1. For example, 90 about z puts 1 at [0][1] and -1 at [1][0].
  struct Case {
    float degrees;
    char axis;
    float rows[3][3];
  };
  const Case cases[] = {
      {90, 'z', {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
      {180, 'z', {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
      {-90, 'z', {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
      {90, 'x', {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
      {270, 'x', {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
      {90, 'y', {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
      {-180, 'y', {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {0, 'y', {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const Case &c : cases) {
    // Labels every failure in this iteration with the angle and axis.
    SCOPED_TRACE(std::to_string(c.degrees) + " about " + c.axis);
    ExpectRotation(Rotated(c.degrees, c.axis), c.rows);
  }
}

TEST(GbTransform, ZeroAngleLeavesTargetAndCaseDoesNotMatter) {
  for (char axis : {'x', 'y', 'z'}) {
    BbMatrix m = SampleTarget();
    // Sine 0 and cosine 1 reproduce the target's values. Zero entries may change sign through the
    // products, so the check below uses value equality, where -0 equals +0.
    GbXformRotateDeg(&m, 0.0f, axis);
    // Entries that are not zero keep their bits; zeros keep their value.
    const BbMatrix t = SampleTarget();
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 4; j++) EXPECT_EQ(m.mx[i][j], t.mx[i][j]) << axis << i << j;
    }

    BbMatrix lower = SampleTarget(), upper = SampleTarget();
    GbXformRotateDeg(&lower, 33.0f, axis);
    // The upper-case letter of the same axis must give the same bits.
    GbXformRotateDeg(&upper, 33.0f, (char)(axis - 'a' + 'A'));
    ExpectSameMatrix(upper, lower);
  }
}

TEST(GbTransform, UnknownAxisPrintsAndLeavesTargetUnchanged) {
  // Letters outside x, y and z in either case, NUL, and a byte above 127. Each call prints
  // "unknown axis" without a newline, so the two calls give the joined text.
  for (char axis : {'w', '1', '\0', 'a', (char)0xF8}) {
    BbMatrix rad = SampleTarget(), deg = SampleTarget();
    // Standard output is captured from Start until Stop returns the text.
    StdoutCapture capture;
    capture.Start();
    GbXformRotateRad(&rad, 1.0f, axis);
    GbXformRotateDeg(&deg, 45.0f, axis);
    EXPECT_EQ(capture.Stop(), "unknown axisunknown axis") << (int)axis;
    ExpectSameMatrix(rad, SampleTarget());
    ExpectSameMatrix(deg, SampleTarget());
  }
}

// Sines and cosines strictly inside (-1e-6, 1e-6) snap to +0. No float has a sine of
// exactly 1e-6: 1e-6f lies just below the threshold, the next float just above.
TEST(GbTransform, SnapsValuesBelowOneMillionth) {
  const float below = 1e-6f;
  const float above = std::nextafter(below, 1.0f);
  ASSERT_LT(std::sin((double)below), 1e-6);
  ASSERT_GT(std::sin((double)above), 1e-6);

  // Rotating by +-1e-6f gives the identity bit for bit. The sine snaps to +0, and the cosine of so
  // small an angle rounds to 1 in float.
  BbMatrix snapped = GbXformClear();
  GbXformRotateRad(&snapped, below, 'z');
  ExpectSameMatrix(snapped, GbXformClear());
  BbMatrix negative = GbXformClear();
  GbXformRotateRad(&negative, -below, 'x');
  ExpectSameMatrix(negative, GbXformClear());

  BbMatrix kept = GbXformClear();
  GbXformRotateRad(&kept, above, 'z');
  // The kept sine sits at [0][1] and its negation at [1][0].
  EXPECT_SAME_BITS(kept.mx[0][1], (float)std::sin((double)above));
  EXPECT_SAME_BITS(kept.mx[1][0], (float)-std::sin((double)above));

  // The same threshold for the cosine, near a quarter turn.
  float cosBelow = 1.5707963705062866f;  // cos about -4.4e-8
  while (std::cos((double)std::nextafter(cosBelow, 0.0f)) < 1e-6) {
    cosBelow = std::nextafter(cosBelow, 0.0f);
  }
  const float cosAbove = std::nextafter(cosBelow, 0.0f);
  BbMatrix cosSnapped = GbXformClear(), cosKept = GbXformClear();
  GbXformRotateRad(&cosSnapped, cosBelow, 'z');
  GbXformRotateRad(&cosKept, cosAbove, 'z');
  // With the cosine snapped, the sine of this angle rounds to exactly 1 in float.
  EXPECT_SAME_BITS(cosSnapped.mx[0][0], 0.0f);
  EXPECT_SAME_BITS(cosSnapped.mx[0][1], 1.0f);
  EXPECT_SAME_BITS(cosKept.mx[0][0], (float)std::cos((double)cosAbove));
}

// Multiples of 90 degrees: the degree value is turned into a float radian value, whose
// sine or cosine snaps as long as it is within 1e-6 of zero. Some large multiples still
// snap (2070, 2160), others do not (1890, 1980).
TEST(GbTransform, MultiplesOfNinetySnapWhereTheFloatAngleAllows) {
  // k from -120 to 120 covers -10800 to 10800 degrees. The expected entries use the degree
  // conversion tested below, snapped as the code does it, and are compared by value.
  for (int k = -120; k <= 120; k++) {
    const float degrees = (float)(90 * k);
    const float radians = (float)(((double)degrees * 3.141592653589793) / 180.0);
    double s = std::sin((double)radians), c = std::cos((double)radians);
    if (std::fabs(s) < 1e-6) s = 0.0;
    if (std::fabs(c) < 1e-6) c = 0.0;
    const float rows[3][3] = {
        {(float)c, (float)s, 0}, {(float)-s, (float)c, 0}, {0, 0, 1}};
    const BbMatrix m = Rotated(degrees, 'z');
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++) {
        EXPECT_EQ(m.mx[i][j], rows[i][j]) << degrees << " [" << i << "][" << j << "]";
      }
    }
  }
  // 1890 and 1980 are odd and even quarter turns whose float radian values miss the axis by more
  // than 1e-6, so the entry that would be 0 is not. 2070, 2160 and 1800 snap.
  EXPECT_NE(Rotated(1890, 'z').mx[0][0], 0.0f);
  EXPECT_NE(Rotated(1980, 'z').mx[0][1], 0.0f);
  EXPECT_SAME_BITS(Rotated(2070, 'z').mx[0][0], 0.0f);
  EXPECT_SAME_BITS(Rotated(2160, 'z').mx[0][1], 0.0f);
  EXPECT_SAME_BITS(Rotated(1800, 'z').mx[0][1], 0.0f);
}

// The whole rotation against the reference, bit for bit, on a target full of signed
// zeros so that the signs of the work matrix's zero entries show; angles of every kind.
TEST(GbTransform, RotateRadMatchesReferenceBitForBit) {
  // A fixed seed keeps each run's angle sequence the same.
  std::mt19937 engine(7u);
  const char axes[] = {'x', 'y', 'z', 'X', 'Y', 'Z'};
  const float specials[] = {0.0f,       -0.0f,      kNaN,       kInf,   -kInf,
                            1e-6f,      -1e-6f,     1e30f,      -3e38f, 1e-40f,
                            1.5707964f, 3.1415927f, -1.5707964f};
  std::uniform_real_distribution<float> ordinary(-10.0f, 10.0f);
  std::uniform_int_distribution<int> quarter(-40, 40);
  for (int round = 0; round < 6000; round++) {
    float angle;
    // The rounds cycle through special values, multiples of a quarter turn (where snapping
    // decides), arbitrary bit patterns (NaNs, infinities, subnormals) and ordinary angles.
    switch (round % 4) {
      case 0:
        angle = specials[engine() % (sizeof specials / sizeof specials[0])];
        break;
      case 1:
        angle = (float)(quarter(engine) * 1.5707963267948966);
        break;
      case 2: {
        uint32_t bits = engine();
        std::memcpy(&angle, &bits, sizeof angle);
        break;
      }
      default:
        angle = ordinary(engine);
    }
    // Indexes 0..5 pick a letter, and modulo 3 gives the reference the same axis for either case.
    const int axisIndex = (int)(engine() % 6);
    BbMatrix target = SampleTarget();
    // On every third round the target is redrawn, about half its entries -0, so the sign of each
    // product shows.
    if (round % 3 == 0) {
      for (auto &row : target.mx) {
        for (float &entry : row) entry = (engine() % 2) ? -0.0f : ordinary(engine);
      }
    }
    const BbMatrix expected = RefRotateRad(target, angle, axisIndex % 3);
    BbMatrix actual = target;
    GbXformRotateRad(&actual, angle, axes[axisIndex]);
    SCOPED_TRACE("angle " + Show(angle) + " axis " + axes[axisIndex]);
    ExpectSameMatrix(actual, expected);
    // Stops at the first failing round, to keep the output short.
    if (HasFailure()) break;
  }
}

// Degrees become radians as ((double)angle * pi) / 180, rounded to float once.
TEST(GbTransform, ConvertsWithOneRoundingToFloat) {
  std::mt19937 engine(11u);
  std::uniform_real_distribution<float> degrees(-4000.0f, 4000.0f);
  for (int round = 0; round < 3000; round++) {
    // The first eight rounds are the quarter turns from -360 to 270; the rest are drawn at random.
    const float angle = round < 8 ? 90.0f * (float)(round - 4) : degrees(engine);
    const float radians = (float)(((double)angle * 3.141592653589793) / 180.0);
    BbMatrix viaDeg = SampleTarget(), viaRad = SampleTarget();
    GbXformRotateDeg(&viaDeg, angle, "xyz"[round % 3]);
    GbXformRotateRad(&viaRad, radians, "xyz"[round % 3]);
    SCOPED_TRACE("degrees " + Show(angle));
    // The degree call must give exactly what the radian call gives for the once-rounded value.
    ExpectSameMatrix(viaDeg, viaRad);
    if (HasFailure()) break;
  }
}

// ---------------------------------------------------------------------------------
// Translation, scale and composition order

TEST(GbTransform, NewestTransformActsOnThePointFirst) {
  const BbVector t = Vec(10, 20, 30);

  BbMatrix turn = GbXformClear();
  // The translation is applied first and the rotation after it, yet the point is turned first:
  // (1,0,0) becomes (0,1,0) and then (10,21,30).
  GbXformTranslate(&turn, &t);
  GbXformRotateDeg(&turn, 90, 'z');
  const BbVector turned = Apply(turn, Vec(1, 0, 0));
  EXPECT_SAME_BITS(turned.vec[0], 10.0f);
  EXPECT_SAME_BITS(turned.vec[1], 21.0f);
  EXPECT_SAME_BITS(turned.vec[2], 30.0f);

  BbMatrix grow = GbXformClear();
  GbXformTranslate(&grow, &t);
  // (1,0,0) is scaled to (2,0,0) and then translated to (12,20,30); the origin only moves to
  // (10,20,30).
  GbXformScale(&grow, 2.0f);
  const BbVector origin = Apply(grow, Vec(0, 0, 0));
  const BbVector scaled = Apply(grow, Vec(1, 0, 0));
  EXPECT_SAME_BITS(origin.vec[0], 10.0f);
  EXPECT_SAME_BITS(scaled.vec[0], 12.0f);
  EXPECT_SAME_BITS(scaled.vec[1], 20.0f);

  const BbVector factors = Vec(2, 3, -4);
  BbMatrix perAxis = GbXformClear();
  GbXformTranslate(&perAxis, &t);
  // Per-axis factors: (1,1,1) becomes (2,3,-4) and then (12,23,26).
  GbXformScaleVec(&perAxis, &factors);
  const BbVector stretched = Apply(perAxis, Vec(1, 1, 1));
  EXPECT_SAME_BITS(stretched.vec[0], 12.0f);
  EXPECT_SAME_BITS(stretched.vec[1], 23.0f);
  EXPECT_SAME_BITS(stretched.vec[2], 26.0f);
}

TEST(GbTransform, ZeroScaleKeepsOnlyTheTranslationRow) {
  BbMatrix m = SampleTarget();
  // A zero factor clears rows 0 to 2 and leaves row 3, the translation row, alone.
  GbXformScale(&m, 0.0f);
  for (int i = 0; i < 3; i++) {
    // Value comparison, because zero times a negative entry gives -0.
    for (int j = 0; j < 4; j++) EXPECT_EQ(m.mx[i][j], 0.0f) << i << j;
  }
  for (int j = 0; j < 4; j++) EXPECT_SAME_BITS(m.mx[3][j], SampleTarget().mx[3][j]);

  BbMatrix v = SampleTarget();
  const BbVector factors = Vec(2, -1, 0.5f);
  GbXformScaleVec(&v, &factors);
  // By value: a zero entry comes out as +0 whatever its sign was (the other terms of
  // the row product are +0).
  for (int j = 0; j < 4; j++) {
    EXPECT_EQ(v.mx[0][j], 2.0f * SampleTarget().mx[0][j]);
    EXPECT_EQ(v.mx[1][j], -SampleTarget().mx[1][j]);
    EXPECT_EQ(v.mx[2][j], 0.5f * SampleTarget().mx[2][j]);
    EXPECT_SAME_BITS(v.mx[3][j], SampleTarget().mx[3][j]);
  }
}

// ---------------------------------------------------------------------------------
// Euler angles

const char *const kOrders[] = {"XYZ", "ZXY", "YZX", "YXZ", "ZYX"};

// Applies the three rotations in the letters' order, so the last letter's rotation acts first on a
// point.
BbMatrix Build(const char *order, float a, float b, float c) {
  BbMatrix m = GbXformClear();
  const float angles[3] = {a, b, c};
  for (int i = 0; i < 3; i++) GbXformRotateDeg(&m, angles[i], order[i]);
  return m;
}

// Preset to NaN, so a component the call did not write cannot pass; the order must be accepted
// (return 1).
BbVector Read(const char *order, const BbMatrix &m) {
  BbVector angle = Vec(kNaN, kNaN, kNaN);
  EXPECT_EQ(BbXfChangeRotOrder(&angle, order, m.mx), 1) << order;
  return angle;
}

// The signs follow each order's formulas. In ZYX: atan2(+0, 1) = +0, then atan2(-0, 1) = -0, then
// +0 again. In XYZ: the negated entries give -0, 0 and -0.
TEST(GbTransform, IdentityGivesSignedZerosPerOrder) {
  struct Case {
    const char *order;
    float expected[3];
  };
  const Case cases[] = {
      {"XYZ", {-0.0f, 0.0f, -0.0f}}, {"ZXY", {-0.0f, 0.0f, -0.0f}},
      {"YZX", {-0.0f, 0.0f, -0.0f}}, {"YXZ", {0.0f, -0.0f, 0.0f}},
      {"ZYX", {0.0f, -0.0f, 0.0f}},
  };
  const BbMatrix identity = GbXformClear();
  for (const Case &c : cases) {
    const BbVector angle = Read(c.order, identity);
    for (int i = 0; i < 3; i++) EXPECT_SAME_BITS(angle.vec[i], c.expected[i]) << c.order;
  }
}

// The sine of either half turn snaps to +0, so [0][1] is +0 and [0][0] is -1. atan2(+0, -1) is
// +pi, and converting it gives +180 both times.
TEST(GbTransform, HalfTurnAboutZReadsPlus180EitherWay) {
  for (float degrees : {180.0f, -180.0f}) {
    const BbVector angle = Read("ZYX", Rotated(degrees, 'z'));
    EXPECT_SAME_BITS(angle.vec[0], 180.0f) << degrees;
  }
}

// Distance in degrees from the nearest multiple of 90.
double DistanceToQuarter(double degrees) {
  const double r = std::fmod(std::fabs(degrees), 90.0);
  return std::fmin(r, 90.0 - r);
}

TEST(GbTransform, RoundTripsRandomAnglesInEveryOrder) {
  std::mt19937 engine(12345u);
  // The middle angle stays inside +-89.9, away from gimbal lock.
  std::uniform_real_distribution<float> outer(-180.0f, 180.0f), middle(-89.9f, 89.9f);
  for (const char *order : kOrders) {
    int done = 0;
    while (done < 2000) {
      const float a = outer(engine), b = middle(engine), c = outer(engine);
      // Triples within 0.001 degrees of a quarter turn are redrawn; `done` counts only the triples
      // kept.
      if (DistanceToQuarter(a) < 0.001 || DistanceToQuarter(b) < 0.001 ||
          DistanceToQuarter(c) < 0.001) {
        continue;
      }
      done++;
      const BbVector angle = Read(order, Build(order, a, b, c));
      EXPECT_NEAR(angle.vec[0], a, 2e-5) << order << " " << a << " " << b << " " << c;
      EXPECT_NEAR(angle.vec[1], b, 2e-5) << order << " " << a << " " << b << " " << c;
      EXPECT_NEAR(angle.vec[2], c, 2e-5) << order << " " << a << " " << b << " " << c;
      if (HasFailure()) return;
    }
  }
}

// A middle angle of exactly +-90 makes the test element exactly +-1: the outer angles
// share their combination and the result rebuilds the matrix.
TEST(GbTransform, GimbalLockSplitsOuterAnglesAndRebuilds) {
  // At a middle angle of 90, only the difference of the outer angles is fixed (30 - 10 = 20). The
  // reading splits it evenly, as 10 and -10.
  const BbMatrix locked = Build("ZYX", 30, 90, 10);
  const BbVector angle = Read("ZYX", locked);
  EXPECT_FLOAT_EQ(angle.vec[0], 10.0f);
  EXPECT_SAME_BITS(angle.vec[1], 90.0f);
  EXPECT_FLOAT_EQ(angle.vec[2], -10.0f);
  // In this case, rebuilding from the split angles gives the same matrix bit for bit.
  ExpectSameMatrix(Build("ZYX", angle.vec[0], angle.vec[1], angle.vec[2]), locked);

  for (const char *order : kOrders) {
    for (float b : {90.0f, -90.0f}) {
      // In the other orders the rebuilt matrix only has to agree within 1e-6.
      const BbMatrix m = Build(order, 25, b, -40);
      const BbVector got = Read(order, m);
      EXPECT_SAME_BITS(got.vec[1], b) << order;
      const BbMatrix rebuilt = Build(order, got.vec[0], got.vec[1], got.vec[2]);
      for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
          EXPECT_NEAR(rebuilt.mx[i][j], m.mx[i][j], 1e-6) << order << " " << b;
        }
      }
    }
  }
}

// Which elements the gimbal-lock branch reads, per order and sign. The matrix is all
// ones except the test element (+-1) and the arctangent's second element (0), so
// reading the intended elements gives +-45 degrees, and any other element 22.5.
TEST(GbTransform, GimbalLockReadsTheTabledElements) {
  struct Case {
    const char *order;
    int testRow, testColumn;
    float testValue;
    int xRow, xColumn;
    float expected[3];
  };
  const Case cases[] = {
      {"XYZ", 2, 0, 1, 1, 1, {45, 90, 45}},    {"XYZ", 2, 0, -1, 1, 1, {45, -90, -45}},
      {"ZXY", 1, 2, 1, 0, 0, {45, 90, 45}},    {"ZXY", 1, 2, -1, 2, 1, {45, -90, -45}},
      {"YZX", 0, 1, 1, 2, 2, {45, 90, 45}},    {"YZX", 0, 1, -1, 1, 0, {45, -90, -45}},
      {"YXZ", 2, 1, 1, 0, 0, {-45, -90, -45}}, {"YXZ", 2, 1, -1, 0, 0, {45, 90, -45}},
      {"ZYX", 0, 2, 1, 1, 1, {-45, -90, -45}}, {"ZYX", 0, 2, -1, 1, 1, {-45, 90, 45}},
  };
  // Worked for XYZ +1: the test element [2][0] is 1 and [1][1] is 0, so phi = atan2(1, 0) / 2 = 45
  // and psi = phi. Reading [1][1] as 1 instead would give atan2(1, 1) / 2 = 22.5.
  for (const Case &c : cases) {
    BbMatrix m;
    for (auto &row : m.mx) {
      for (float &entry : row) entry = 1.0f;
    }
    m.mx[c.testRow][c.testColumn] = c.testValue;
    m.mx[c.xRow][c.xColumn] = 0.0f;
    const BbVector angle = Read(c.order, m);
    for (int i = 0; i < 3; i++) {
      EXPECT_FLOAT_EQ(angle.vec[i], c.expected[i]) << c.order << " " << c.testValue;
    }
  }
}

// Only exactly +-1 locks: the largest float below 1 takes the general branch.
TEST(GbTransform, NearlyOneTakesTheGeneralBranch) {
  BbMatrix m;
  // Zeroed first, so every entry not set below is +0.
  std::memset(&m, 0, sizeof m);
  m.mx[0][2] = -0.99999994f;
  m.mx[1][1] = 1;
  m.mx[1][2] = 1;
  const BbVector angle = Read("ZYX", m);
  // General: phi = atan2(0, 0), theta = atan2(1 - 2^-24, 0), psi = atan2(1, 0).
  EXPECT_SAME_BITS(angle.vec[0], 0.0f);
  EXPECT_FLOAT_EQ(angle.vec[1], 90.0f);
  EXPECT_FLOAT_EQ(angle.vec[2], 90.0f);
}

// Orders are case-sensitive and must be exactly one of the five three-letter strings. Anything
// else prints the message with the order, returns 0 and leaves the angles as they were.
TEST(GbTransform, RefusesUnknownOrders) {
  const BbMatrix m = Rotated(30, 'x');
  for (const char *order : {"xyz", "XZY", "ZYX ", "", "ZY", "ZYXZ"}) {
    BbVector angle = Vec(1.5f, -2.5f, 3.5f);
    StdoutCapture capture;
    capture.Start();
    const int result = BbXfChangeRotOrder(&angle, order, m.mx);
    EXPECT_EQ(capture.Stop(),
              std::string("BbXfChangeRtOrder: no such option ") + order + ".\n");
    EXPECT_EQ(result, 0);
    EXPECT_SAME_BITS(angle.vec[0], 1.5f);
    EXPECT_SAME_BITS(angle.vec[1], -2.5f);
    EXPECT_SAME_BITS(angle.vec[2], 3.5f);
  }
}

// Reference reader, one order at a time, straight from the tables: float locals,
// double arctangents and square root, negations in float, degrees by one product.
BbVector RefRead(const std::string &order, const float R[4][4]) {
  // The float nearest pi/2, used for the middle angle in the lock branches.
  const float halfPi = 1.5707963705062866f;
  float phi, theta, psi;
  // half takes the arctangent in double and halves it before the one rounding to float. at and
  // root widen their float inputs and round once.
  auto half = [](double y, double x) { return (float)(std::atan2(y, x) * 0.5); };
  auto at = [](float y, float x) { return (float)std::atan2((double)y, (double)x); };
  auto root = [](float a, float b) {
    return (float)std::sqrt((double)a * (double)a + (double)b * (double)b);
  };
  // Each branch tests one element. Anything but exactly +-1 takes the general formulas, and so
  // does NaN, since fabs(NaN) != 1.0f is true.
  if (order == "XYZ") {
    const float t = R[2][0];
    if (std::fabs(t) != 1.0f) {
      phi = at(-R[2][1], R[2][2]);
      theta = at(R[2][0], root(R[2][2], R[2][1]));
      psi = at(-R[1][0], R[0][0]);
    } else if (t == 1.0f) {
      theta = halfPi, phi = half(R[1][2], R[1][1]), psi = phi;
    } else {
      theta = -halfPi, phi = half(R[1][2], R[1][1]), psi = -phi;
    }
  } else if (order == "ZXY") {
    const float t = R[1][2];
    if (std::fabs(t) != 1.0f) {
      phi = at(-R[1][0], R[1][1]);
      theta = at(R[1][2], root(R[2][2], R[0][2]));
      psi = at(-R[0][2], R[2][2]);
    } else if (t == 1.0f) {
      theta = halfPi, phi = half(R[0][1], R[0][0]), psi = phi;
    } else {
      theta = -halfPi, phi = half(R[0][1], R[2][1]), psi = -phi;
    }
  } else if (order == "YZX") {
    const float t = R[0][1];
    if (std::fabs(t) != 1.0f) {
      phi = at(-R[0][2], R[0][0]);
      theta = at(R[0][1], root(R[0][2], R[0][0]));
      psi = at(-R[2][1], R[1][1]);
    } else if (t == 1.0f) {
      theta = halfPi, phi = half(R[2][0], R[2][2]), psi = phi;
    } else {
      theta = -halfPi, phi = half(R[2][0], R[1][0]), psi = -phi;
    }
  } else if (order == "YXZ") {
    const float t = R[2][1];
    if (std::fabs(t) != 1.0f) {
      phi = at(R[2][0], R[2][2]);
      theta = at(-R[2][1], root(R[1][1], R[0][1]));
      psi = at(R[0][1], R[1][1]);
    } else if (t == 1.0f) {
      theta = -halfPi, phi = half(-R[1][0], R[0][0]), psi = phi;
    } else {
      theta = halfPi, phi = half(R[1][0], R[0][0]), psi = -phi;
    }
  } else {  // ZYX
    const float t = R[0][2];
    if (std::fabs(t) != 1.0f) {
      phi = at(R[0][1], R[0][0]);
      theta = at(-R[0][2], root(R[0][0], R[0][1]));
      psi = at(R[1][2], R[2][2]);
    } else if (t == 1.0f) {
      theta = -halfPi, phi = half(-R[1][0], R[1][1]), psi = phi;
    } else {
      theta = halfPi, phi = half(-R[1][0], R[1][1]), psi = -phi;
    }
  }
  // Radians become degrees by one double product with 180/pi, rounded to float.
  return Vec((float)(phi * 57.29577951308232), (float)(theta * 57.29577951308232),
             (float)(psi * 57.29577951308232));
}

// Rotation matrices (many with exact 0 and +-1 entries) and arbitrary matrices with
// signed zeros, +-1 in the test positions, infinities and NaN, read in every order.
TEST(GbTransform, ChangeRotOrderMatchesReferenceBitForBit) {
  std::mt19937 engine(99u);
  std::uniform_real_distribution<float> degrees(-360.0f, 360.0f), entry(-2.0f, 2.0f);
  const float pool[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, kNaN, kInf, -kInf, 1e-30f};
  for (int round = 0; round < 4000; round++) {
    BbMatrix m;
    if (round % 2 == 0) {
      // Half the angles are multiples of 90 from -360 to 360, which give exact 0 and +-1 entries
      // and so hit the lock branches.
      auto angle = [&]() {
        return (engine() % 2) ? 90.0f * (float)((int)(engine() % 9) - 4)
                              : degrees(engine);
      };
      const char *order = kOrders[engine() % 5];
      m = Build(order, angle(), angle(), angle());
    } else {
      // The other rounds fill all sixteen entries, about half from the pool of signed zeros, +-1,
      // NaN, infinities and a tiny value.
      for (auto &row : m.mx) {
        for (float &value : row) {
          value = (engine() % 2) ? pool[engine() % (sizeof pool / sizeof pool[0])]
                                 : entry(engine);
        }
      }
    }
    // Every matrix is read in all five orders.
    for (const char *order : kOrders) {
      const BbVector actual = Read(order, m);
      const BbVector expected = RefRead(order, m.mx);
      for (int i = 0; i < 3; i++) {
        EXPECT_SAME_BITS(actual.vec[i], expected.vec[i]) << order << " round " << round;
      }
    }
    if (HasFailure()) break;
  }
}

}  // namespace

// Attitudes of three-point frames (roll/pitch/yaw, the alias rotations, six degrees of
// freedom), where the caller's points end up, and the segment matrix built from a body,
// a motion and an object transform.

namespace {

// "%.9g" prints enough digits to tell any two floats apart.
std::string Text(const BbVector &v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", v.vec[0], v.vec[1], v.vec[2]);
  return text;
}

// Compared by value: some expected zeros come out as -0.
void ExpectNear(const BbVector &actual, const BbVector &expected, double tolerance,
                const std::string &what) {
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(actual.vec[i], expected.vec[i], tolerance)
        << what << ": got " << Text(actual) << ", expected " << Text(expected);
  }
}

// ---------------------------------------------------------------------------------
// Attitude cases with the points' final places.

struct FrameCase {
  // The frame's origin, its main point and its side point. The main direction runs from the first
  // point to the second; the normal is main x (third - second).
  BbVector points[3];
  BbVector attitude;  // degrees
  BbVector moved[3];  // the points afterwards
};

// The angles come back in degrees, and the points are changed in place. The frame is translated so
// the first point is at the origin, then turned by yaw about z and by roll about x until the main
// point lies on +y; pitch is read from the normal but not applied. Example: main (-1,0,0) gives
// yaw atan2(1,0) = 90 and lands on (0,1,0).
TEST(GbTransform, ReadsFramesAndMovesThePoints) {
  // For the 45-degree case, the main point (0,1,1) ends on +y at length sqrt 2.
  const float root2 = (float)std::sqrt(2.0);
  const FrameCase cases[] = {
      {{Vec(0, 0, 0), Vec(0, 1, 0), Vec(0, 1, 1)},
       Vec(0, 0, 0),
       {Vec(0, 0, 0), Vec(0, 1, 0), Vec(0, 1, 1)}},
      {{Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0)},
       Vec(0, 90, 0),
       {Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0)}},
      {{Vec(0, 0, 0), Vec(0, 1, 0), Vec(-1, 1, 0)},
       Vec(0, -90, 0),
       {Vec(0, 0, 0), Vec(0, 1, 0), Vec(-1, 1, 0)}},
      {{Vec(0, 0, 0), Vec(-1, 0, 0), Vec(-1, 0, 1)},
       Vec(0, 0, 90),
       {Vec(0, 0, 0), Vec(0, 1, 0), Vec(0, 1, 1)}},
      {{Vec(0, 0, 0), Vec(3, 0, 0), Vec(0, 0, 1)},
       Vec(0, 0, -90),
       {Vec(0, 0, 0), Vec(0, 3, 0), Vec(0, 0, 1)}},
      {{Vec(0, 0, 0), Vec(0, 0, 5), Vec(0, 0, 1)},
       Vec(90, 0, 0),
       {Vec(0, 0, 0), Vec(0, 5, 0), Vec(0, 1, 0)}},
      {{Vec(0, 0, 0), Vec(0, 1, 1), Vec(0, 1, 2)},
       Vec(45, 0, 0),
       {Vec(0, 0, 0), Vec(0, root2, 0), Vec(0, 1.5f * root2, 0.5f * root2)}},
      {{Vec(1, 2, 3), Vec(1, 2, 3), Vec(4, 5, 6)},
       Vec(0, 0, 0),
       {Vec(0, 0, 0), Vec(0, 0, 0), Vec(3, 3, 3)}},
      // Translated first: the same frame as the fourth case, moved by (10, 20, 30).
      {{Vec(10, 20, 30), Vec(9, 20, 30), Vec(9, 20, 31)},
       Vec(0, 0, 90),
       {Vec(0, 0, 0), Vec(0, 1, 0), Vec(0, 1, 1)}},
  };
  int row = 0;
  for (const FrameCase &c : cases) {
    const std::string what = "case " + std::to_string(row++);
    BbVector points[3] = {c.points[0], c.points[1], c.points[2]};
    ExpectNear(GbXfGetRollPitchYaw(points), c.attitude, 1e-5, what + " attitude");
    for (int i = 0; i < 3; i++) {
      ExpectNear(points[i], c.moved[i], 1e-6, what + " point " + std::to_string(i));
    }
  }
}

TEST(GbTransform, DiagonalMainPointLandsOnPlusYRoundedToFloat) {
  BbVector points[3] = {Vec(0, 0, 0), Vec(0, 1, 1), Vec(0, 1, 2)};
  GbXfGetRollPitchYaw(points);
  // The moved main point's y must equal sqrt 2 rounded to float, bit for bit.
  EXPECT_SAME_BITS(points[1].vec[1], (float)std::sqrt(2.0));
}

// The main point is turned onto +x: first about z by atan2(y, x), then about y by atan2(-z, x).
// The x angle comes from the normal as atan2(-nz, -ny). Example: main (0,1,0) gives 90 about z and
// lands on (1,0,0).
TEST(GbTransform, ReadsFramesAgainstPlusX) {
  const FrameCase cases[] = {
      {{Vec(0, 0, 0), Vec(0, 1, 0), Vec(0, 1, 1)},
       Vec(0, 0, 90),
       {Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 0, 1)}},
      {{Vec(0, 0, 0), Vec(0, 0, 2), Vec(0, 0, 3)},
       Vec(0, -90, 0),
       {Vec(0, 0, 0), Vec(2, 0, 0), Vec(3, 0, 0)}},
      {{Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 0, 1)},
       Vec(0, 0, 0),
       {Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 0, 1)}},
      {{Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, -1, 0)},
       Vec(90, 0, 0),
       {Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, -1, 0)}},
      {{Vec(5, 5, 5), Vec(5, 5, 5), Vec(6, 6, 6)},
       Vec(0, 0, 0),
       {Vec(0, 0, 0), Vec(0, 0, 0), Vec(1, 1, 1)}},
  };
  int row = 0;
  for (const FrameCase &c : cases) {
    const std::string what = "case " + std::to_string(row++);
    BbVector points[3] = {c.points[0], c.points[1], c.points[2]};
    ExpectNear(GbXfGetAliasRotations(points), c.attitude, 1e-5, what + " attitude");
    for (int i = 0; i < 3; i++) {
      ExpectNear(points[i], c.moved[i], 1e-6, what + " point " + std::to_string(i));
    }
  }
}

// GbXfGetSixDOF gives the first point before the move, the roll/pitch/yaw attitude and the length
// of the main vector. Example: main (0,3,4) has length 5 and roll atan2(4, 3) = 53.13; main
// (-12,0,0) has length 12 and yaw 90.
TEST(GbTransform, PositionBeforeTheMoveAndLengthOfTheMainAxis) {
  struct Case {
    BbVector points[3];
    BbVector position, attitude;
    float length;
  };
  const Case cases[] = {
      {{Vec(1, 2, 3), Vec(1, 2, 3), Vec(4, 5, 6)}, Vec(1, 2, 3), Vec(0, 0, 0), 0.0f},
      {{Vec(1, 1, 1), Vec(1, 4, 5), Vec(1, 4, 6)},
       Vec(1, 1, 1),
       Vec(53.1301f, 0, 0),
       5.0f},
      {{Vec(-2, 0, 0), Vec(-14, 0, 0), Vec(-14, 0, 1)},
       Vec(-2, 0, 0),
       Vec(0, 0, 90),
       12.0f},
  };
  for (const Case &c : cases) {
    BbVector points[3] = {c.points[0], c.points[1], c.points[2]};
    const GbXfSixDOF six = GbXfGetSixDOF(points);
    // Tolerance 0: the position must match exactly.
    ExpectNear(six.position, c.position, 0, "position");
    ExpectNear(six.attitude, c.attitude, 1e-4, "attitude");
    EXPECT_NEAR(six.length, c.length, 1e-6);
    // The points are moved in place here too.
    ExpectNear(points[0], Vec(0, 0, 0), 0, "moved origin");
  }
}

// What the angles mean: rebuilt by rotations in the documented order they carry the
// reference axes onto the frame's unit direction and unit normal.
TEST(GbTransform, RebuiltRotationCarriesAxesOntoTheFrame) {
  std::mt19937 engine(4242u);
  std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
  for (int round = 0; round < 1000; round++) {
    BbVector given[3];
    for (BbVector &p : given)
      p = Vec(coordinate(engine), coordinate(engine), coordinate(engine));
    BbVector main, side;
    BbVectorSub(&main, given[1], given[0]);
    BbVectorSub(&side, given[2], given[1]);
    BbVector normal = BbVectorCross(&main, &side);
    // Frames with a short main vector or a nearly degenerate normal are skipped.
    if (BbVectorLen(main) < 0.5f || BbVectorLen(normal) < 0.5f) continue;
    BbVectorNorm(&main);
    BbVectorNorm(&normal);
    const std::string what = "round " + std::to_string(round);

    BbVector points[3] = {given[0], given[1], given[2]};
    const BbVector rpy = GbXfGetRollPitchYaw(points);
    BbMatrix m = GbXformClear();
    // Applied z, then x, then y, so on a point y acts first and z last. +y must land on the unit
    // main direction and +x on the unit normal.
    GbXformRotateDeg(&m, rpy.vec[2], 'z');
    GbXformRotateDeg(&m, rpy.vec[0], 'x');
    GbXformRotateDeg(&m, rpy.vec[1], 'y');
    BbVector y = Vec(0, 1, 0), x = Vec(1, 0, 0);
    BbMxMultMxVec(&m, &y, &y);
    BbMxMultMxVec(&m, &x, &x);
    ExpectNear(y, main, 2e-5, what + " roll/pitch/yaw direction");
    ExpectNear(x, normal, 2e-5, what + " roll/pitch/yaw normal");

    BbVector again[3] = {given[0], given[1], given[2]};
    const BbVector alias = GbXfGetAliasRotations(again);
    BbMatrix a = GbXformClear();
    // Applied z, then y, then x, so x acts first. +x must land on the main direction and -y on the
    // normal.
    GbXformRotateDeg(&a, alias.vec[2], 'z');
    GbXformRotateDeg(&a, alias.vec[1], 'y');
    GbXformRotateDeg(&a, alias.vec[0], 'x');
    BbVector ax = Vec(1, 0, 0), minusY = Vec(0, -1, 0);
    BbMxMultMxVec(&a, &ax, &ax);
    BbMxMultMxVec(&a, &minusY, &minusY);
    ExpectNear(ax, main, 2e-5, what + " alias direction");
    ExpectNear(minusY, normal, 2e-5, what + " alias normal");
    if (HasFailure()) break;
  }
}

// ---------------------------------------------------------------------------------
// Bit-exact reference for frames in general position (no zero coordinates and no
// quarter-turn angles, so no zero-sign subtleties): the points are moved with plain
// double expressions, the angles taken with the single-precision arctangent.

double Snapped(double value) {
  return (value > -1e-6 && value < 1e-6) ? 0.0 : value;
}

// Turns p about `axis` by `angle` radians as a row vector times the work matrix.
BbVector RefTurn(BbVector p, float angle, char axis) {
  // Sine and cosine are snapped and rounded to float, as the matrix would hold them, and then
  // widened for the double products.
  const double c = (float)Snapped(std::cos((double)angle));
  const double s = (float)Snapped(std::sin((double)angle));
  const double x = p.vec[0], y = p.vec[1], z = p.vec[2];
  switch (axis) {
    case 'z':
      // Each turned coordinate is computed in double and rounded once to float; the coordinate on
      // the axis is kept as it was.
      return Vec((float)(x * c - y * s), (float)(x * s + y * c), p.vec[2]);
    case 'y':
      return Vec((float)(x * c + z * s), p.vec[1], (float)(z * c - x * s));
    default:
      return Vec(p.vec[0], (float)(y * c - z * s), (float)(y * s + z * c));
  }
}

// Only points 1 and 2 are turned; point 0 is already at the origin.
void RefMove(BbVector *points, float angle, char axis) {
  for (int i = 1; i < 3; i++) points[i] = RefTurn(points[i], angle, axis);
}

// The difference is taken in float, the cross product in double with one rounding per component.
// points[1] serves as the main vector because point 0 is at the origin.
BbVector RefNormal(const BbVector *points) {
  BbVector u = points[1], v;
  for (int i = 0; i < 3; i++) v.vec[i] = points[2].vec[i] - points[1].vec[i];
  const double ux = u.vec[0], uy = u.vec[1], uz = u.vec[2];
  const double vx = v.vec[0], vy = v.vec[1], vz = v.vec[2];
  return Vec((float)(uy * vz - uz * vy), (float)(uz * vx - ux * vz),
             (float)(ux * vy - uy * vx));
}

// One double product per angle, rounded to float.
BbVector Degrees(float a, float b, float c) {
  return Vec((float)(a * 57.29577951308232), (float)(b * 57.29577951308232),
             (float)(c * 57.29577951308232));
}

void RefTranslate(BbVector *points) {
  // The origin is copied first, because the loop zeroes points[0] on its first pass.
  const BbVector origin = points[0];
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) points[i].vec[j] = points[i].vec[j] - origin.vec[j];
  }
}

BbVector RefRollPitchYaw(BbVector *points) {
  RefTranslate(points);
  // Single-precision arctangents throughout. Turning by -yaw about z moves the main point onto the
  // y-z plane with a positive y.
  const float yaw = atan2f(-points[1].vec[0], points[1].vec[1]);
  RefMove(points, -yaw, 'z');
  const float roll = atan2f(points[1].vec[2], points[1].vec[1]);
  RefMove(points, -roll, 'x');
  const BbVector n = RefNormal(points);
  // Pitch is read from the normal of the already turned points.
  const float pitch = atan2f(-n.vec[2], n.vec[0]);
  return Degrees(roll, pitch, yaw);
}

BbVector RefAliasRotations(BbVector *points) {
  RefTranslate(points);
  // Turning by -aboutZ puts the main point into the x-z plane, and turning by -aboutY then puts it
  // on +x.
  const float aboutZ = atan2f(points[1].vec[1], points[1].vec[0]);
  RefMove(points, -aboutZ, 'z');
  const float aboutY = atan2f(-points[1].vec[2], points[1].vec[0]);
  RefMove(points, -aboutY, 'y');
  const BbVector n = RefNormal(points);
  const float aboutX = atan2f(-n.vec[2], -n.vec[1]);
  return Degrees(aboutX, aboutY, aboutZ);
}

TEST(GbTransform, MatchesReferenceBitForBitInGeneralPosition) {
  std::mt19937 engine(777u);
  std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
  // Coordinates drawn from a continuous range make exact zeros and quarter turns practically
  // absent, as the section comment requires.
  for (int round = 0; round < 3000; round++) {
    BbVector given[3];
    for (BbVector &p : given)
      p = Vec(coordinate(engine), coordinate(engine), coordinate(engine));
    const std::string what = "round " + std::to_string(round);

    BbVector points[3] = {given[0], given[1], given[2]};
    BbVector reference[3] = {given[0], given[1], given[2]};
    // Both the angles and the moved points 1 and 2 must match the reference bit for bit.
    const BbVector rpy = GbXfGetRollPitchYaw(points), refRpy = RefRollPitchYaw(reference);
    for (int i = 0; i < 3; i++) {
      EXPECT_SAME_BITS(rpy.vec[i], refRpy.vec[i]) << what;
      for (int j = 1; j < 3; j++)
        EXPECT_SAME_BITS(points[j].vec[i], reference[j].vec[i]) << what;
    }

    BbVector alias[3] = {given[0], given[1], given[2]};
    BbVector refAlias[3] = {given[0], given[1], given[2]};
    const BbVector got = GbXfGetAliasRotations(alias), want = RefAliasRotations(refAlias);
    for (int i = 0; i < 3; i++) {
      EXPECT_SAME_BITS(got.vec[i], want.vec[i]) << what;
      for (int j = 1; j < 3; j++)
        EXPECT_SAME_BITS(alias[j].vec[i], refAlias[j].vec[i]) << what;
    }
    if (HasFailure()) break;
  }
}

// ---------------------------------------------------------------------------------
// Segment matrix

struct XformValues {
  // The three vectors one transform record carries.
  BbVector translate, rotate, scale;
};

const XformValues kNeutral = {Vec(0, 0, 0), Vec(0, 0, 0), Vec(1, 1, 1)};

// State 2 stores the values without saving them.
BoXform *MakeXform(const XformValues &values) {
  BoXform *xform = BoXformCreate();
  BoXformSetTrans(xform, values.translate, 2);
  BoXformSetRotate(xform, values.rotate, 2);
  BoXformSetScale(xform, values.scale, 2);
  return xform;
}

// GbXfBuildBodyMotionSegment composes the three records so that the object's transform acts first,
// then the motion's, then the body's. Within one record, scale acts before rotation and rotation
// before translation. Rotations act y, then x, then z: (1,0,0) turns 90 about y to (0,0,-1), then
// 90 about x to (0,1,0).
TEST(GbTransform, ObjectActsFirstThenMotionThenBody) {
  struct Case {
    const char *what;
    XformValues body, motion, object;
    BbVector point, expected;
  };
  const Case cases[] = {
      {"neutral", kNeutral, kNeutral, kNeutral, Vec(1, 2, 3), Vec(1, 2, 3)},
      {"object translation before motion rotation",
       kNeutral,
       {Vec(0, 0, 0), Vec(0, 0, 90), Vec(1, 1, 1)},
       {Vec(1, 0, 0), Vec(0, 0, 0), Vec(1, 1, 1)},
       Vec(0, 0, 0),
       Vec(0, 1, 0)},
      {"object scale, then body translation",
       {Vec(5, 0, 0), Vec(0, 0, 0), Vec(1, 1, 1)},
       kNeutral,
       {Vec(0, 0, 0), Vec(0, 0, 0), Vec(2, 2, 2)},
       Vec(1, 0, 0),
       Vec(7, 0, 0)},
      {"y before x",
       kNeutral,
       kNeutral,
       {Vec(0, 0, 0), Vec(90, 90, 0), Vec(1, 1, 1)},
       Vec(1, 0, 0),
       Vec(0, 1, 0)},
      {"y before x, in the body record",
       {Vec(0, 0, 0), Vec(90, 90, 0), Vec(1, 1, 1)},
       kNeutral,
       kNeutral,
       Vec(1, 0, 0),
       Vec(0, 1, 0)},
      {"x before z",
       kNeutral,
       {Vec(0, 0, 0), Vec(90, 0, 90), Vec(1, 1, 1)},
       kNeutral,
       Vec(0, 1, 0),
       Vec(0, 0, 1)},
      {"y before z",
       kNeutral,
       kNeutral,
       {Vec(0, 0, 0), Vec(0, 90, 90), Vec(1, 1, 1)},
       Vec(1, 0, 0),
       Vec(0, 0, -1)},
      {"scale before rotation",
       kNeutral,
       kNeutral,
       {Vec(0, 0, 0), Vec(0, 0, 90), Vec(2, 1, 1)},
       Vec(1, 0, 0),
       Vec(0, 2, 0)},
      {"rotation before translation",
       {Vec(5, 0, 0), Vec(0, 0, 90), Vec(1, 1, 1)},
       kNeutral,
       kNeutral,
       Vec(1, 0, 0),
       Vec(5, 1, 0)},
  };
  for (const Case &c : cases) {
    // Each case builds three fresh records and deletes them after the check.
    BoXform *body = MakeXform(c.body), *motion = MakeXform(c.motion),
            *object = MakeXform(c.object);
    const BbMatrix m = GbXfBuildBodyMotionSegment(body, motion, object);
    BbVector p = c.point;
    BbMxMultMxVec(&m, &p, &p);
    // Tolerance 0: snapped quarter turns make every coordinate exact.
    ExpectNear(p, c.expected, 0, c.what);
    BoXformDelete(body);
    BoXformDelete(motion);
    BoXformDelete(object);
  }
}

TEST(GbTransform, NeutralRecordsGiveTheIdentity) {
  BoXform *body = MakeXform(kNeutral), *motion = MakeXform(kNeutral),
          *object = MakeXform(kNeutral);
  const BbMatrix m = GbXfBuildBodyMotionSegment(body, motion, object);
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) EXPECT_EQ(m.mx[i][j], i == j ? 1.0f : 0.0f) << i << j;
  }
  BoXformDelete(body);
  BoXformDelete(motion);
  BoXformDelete(object);
}

// A missing record reads as zero scale: everything inside it collapses to one point.
TEST(GbTransform, MissingRecordCollapsesThePointsInsideIt) {
  // With the motion record null its scale reads zero, so every point inside it collapses to one
  // point, and the body's translation then places that point at (5,0,0).
  BoXform *body = MakeXform({Vec(5, 0, 0), Vec(0, 0, 0), Vec(1, 1, 1)});
  BoXform *object = MakeXform({Vec(3, 4, 5), Vec(10, 20, 30), Vec(2, 3, 4)});
  const BbMatrix m = GbXfBuildBodyMotionSegment(body, nullptr, object);
  for (const BbVector &point : {Vec(0, 0, 0), Vec(1, -2, 3), Vec(100, 50, -7)}) {
    BbVector p = point;
    BbMxMultMxVec(&m, &p, &p);
    ExpectNear(p, Vec(5, 0, 0), 0, "through a missing motion record");
  }
  // With all three null, every point goes to the origin.
  const BbMatrix none = GbXfBuildBodyMotionSegment(nullptr, nullptr, nullptr);
  BbVector p = Vec(1, 2, 3);
  BbMxMultMxVec(&none, &p, &p);
  ExpectNear(p, Vec(0, 0, 0), 0, "three missing records");
  BoXformDelete(body);
  BoXformDelete(object);
}

}  // namespace

// GbXfNearestZYX: the triple nearest the previous one, of the same rotation; angles not
// shifted keep BbXfChangeRotOrder's bits.
TEST(GbTransform, NearestZYXTakesTheEquivalentTripleNearestThePreviousOne) {
  // GbXfNearestZYX returns the ZYX reading unless an equivalent triple lies nearer the previous
  // one, and returns 1 when it picks another triple. A shift of 360 takes -175 to 185. The second
  // solution (z+180, 180-y, x+180) takes (0,80,0) to (180,100,180). With only z allowed (1), z is
  // shifted but not flipped.
  struct Case {
    const char *what;
    float z, y, x;      // the rotation, composed z, then y, then x
    float previous[3];  // about z, y, x
    int axes;
    float expected[3];  // about z, y, x, to within 1e-3
    int changed;
  } cases[] = {
      {"near: the reading stands",
       170,
       10,
       -20,
       {160, 5, -25},
       GB_ZYX_ALL,
       {170, 10, -20},
       0},
      {"a turn up", -175, 10, 20, {178, 9, 19}, GB_ZYX_ALL, {185, 10, 20}, 1},
      {"a turn down on x", 10, 10, 175, {12, 9, -178}, GB_ZYX_ALL, {10, 10, -185}, 1},
      {"the second solution", 0, 80, 0, {180, 100, 180}, GB_ZYX_ALL, {180, 100, 180}, 1},
      {"z alone never flips", -170, 0, 0, {170, 0, 0}, 1, {190, 0, 0}, 1},
  };
  for (const Case &c : cases) {
    // Composed z, then y, then x, so the "ZYX" reading returns these angles.
    BbMatrix mx = BbMxIdent();
    GbXformRotateDeg(&mx, c.z, 'z');
    GbXformRotateDeg(&mx, c.y, 'y');
    GbXformRotateDeg(&mx, c.x, 'x');
    BbVector reading, chosen, previous = {{c.previous[0], c.previous[1], c.previous[2]}};
    BbXfChangeRotOrder(&reading, "ZYX", mx.mx);
    EXPECT_EQ(GbXfNearestZYX(&chosen, mx.mx, &previous, c.axes), c.changed) << c.what;
    for (int i = 0; i < 3; i++)
      EXPECT_NEAR(chosen.vec[i], c.expected[i], 1e-3) << c.what << ", angle " << i;
    // The same rotation: the chosen triple composed again gives the matrix.
    BbMatrix again = BbMxIdent();
    GbXformRotateDeg(&again, chosen.vec[0], 'z');
    GbXformRotateDeg(&again, chosen.vec[1], 'y');
    GbXformRotateDeg(&again, chosen.vec[2], 'x');
    // The rebuilt matrix is compared only when every axis was allowed.
    for (int r = 0; r < 3 && c.axes == GB_ZYX_ALL; r++)
      for (int k = 0; k < 3; k++)
        EXPECT_NEAR(again.mx[r][k], mx.mx[r][k], 2e-6) << c.what;
    // When nothing changed, the triple must be the plain reading, bit for bit.
    if (c.changed == 0) {
      for (int i = 0; i < 3; i++)
        EXPECT_SAME_BITS(chosen.vec[i], reading.vec[i]) << c.what;
    }
    // No previous row: the reading itself.
    BbVector first;
    // With no previous triple, the reading is returned unchanged and the result is 0.
    EXPECT_EQ(GbXfNearestZYX(&first, mx.mx, nullptr, c.axes), 0);
    for (int i = 0; i < 3; i++) EXPECT_SAME_BITS(first.vec[i], reading.vec[i]) << c.what;
  }
}

TEST(GbTransform, ScaleAboutRestRoundsOnce) {
  // 20 + (12 - 10) x 1.1 in double is 22.200000000000003, one rounding to float.
  EXPECT_SAME_BITS(GbXfScaleAboutRest(12.0f, 10.0f, 20.0f, 99.0 / 90.0),
                   (float)(20.0 + (12.0 - 10.0) * (99.0 / 90.0)));
  // 99 + (95 - 90) x 1.1 rounds to exactly 104.5f.
  EXPECT_SAME_BITS(GbXfScaleAboutRest(95.0f, 90.0f, 99.0f, 1.1), 104.5f);
}
