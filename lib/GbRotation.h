// GbRotation: the rotation arithmetic that the library's transforms and the program's
// motion conversion share, so that both compute every rotation the same way. Internal
// to the project: built with the library and the program, not installed.
//
// Conventions as in GbTransform.h: angles in degrees are widened to double, turned
// into radians and rounded to float once; sines and cosines are taken in double and
// snapped to +0 inside (-1e-6, 1e-6); every stored matrix entry is rounded to float once;
// an Euler reading keeps its angles as float radians and turns them into degrees with
// one double product at the end.
#ifndef TRELVIN_GBROTATION_H
#define TRELVIN_GBROTATION_H

#include <cmath>

#include "BbMatrixSum.h"
#include "BbVector.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

constexpr double GB_PI = 3.141592653589793;
constexpr double GB_DEGREES_PER_RADIAN = 57.29577951308232;
constexpr float GB_HALF_PI = 1.5707963705062866f;  // pi / 2 rounded to float

constexpr double GB_SNAP_LIMIT = 1e-6;

// Sines and cosines strictly inside (-1e-6, 1e-6) become +0.
inline double GbSnap(double value) {
  return (value > -GB_SNAP_LIMIT && value < GB_SNAP_LIMIT) ? 0.0 : value;
}

// An angle in degrees as GbXformRotateDeg takes it: ((double)angle * pi) / 180, rounded
// to float.
inline float GbDegreesToRadians(float angle) {
  const double product = (double)angle * GB_PI;
  return (float)(product / 180.0);
}

#if defined(__x86_64__)
// The snap on four lanes (AVX2) and on eight (AVX-512), for the conversion's batched
// kernels: the same comparisons, so every lane gives the scalar result. Callers must be
// compiled for the instruction set.
__attribute__((target("avx2"))) inline __m256d GbSnap4(__m256d value) {
  const __m256d inside =
      _mm256_and_pd(_mm256_cmp_pd(value, _mm256_set1_pd(-GB_SNAP_LIMIT), _CMP_GT_OQ),
                    _mm256_cmp_pd(value, _mm256_set1_pd(GB_SNAP_LIMIT), _CMP_LT_OQ));
  return _mm256_andnot_pd(inside, value);
}

__attribute__((target("avx512f"))) inline __m512d GbSnap8(__m512d value) {
  const __mmask8 inside =
      _mm512_cmp_pd_mask(value, _mm512_set1_pd(-GB_SNAP_LIMIT), _CMP_GT_OQ) &
      _mm512_cmp_pd_mask(value, _mm512_set1_pd(GB_SNAP_LIMIT), _CMP_LT_OQ);
  return _mm512_maskz_mov_pd((__mmask8)~inside, value);
}
#endif

inline float GbRadiansToDegrees(float radians) {
  return (float)((double)radians * GB_DEGREES_PER_RADIAN);
}

// The rotation work matrix: the general three-axis formula, even when two axes are
// neutral (sine +0, cosine 1), because it fixes the signs of the zero entries (row 0,
// column 2 is -0 about x and about z). Triple products are formed left to right; rows
// and column 3 are those of the identity.
inline BbMatrix GbRotationWorkMatrix(double sinx, double cosx, double siny, double cosy,
                                     double sinz, double cosz) {
  BbMatrix w = BbMxIdent();
  w.mx[0][0] = (float)(cosy * cosz);
  w.mx[0][1] = (float)(cosy * sinz);
  w.mx[0][2] = (float)(-siny);
  w.mx[1][0] = (float)(sinx * siny * cosz - cosx * sinz);
  w.mx[1][1] = (float)(sinx * siny * sinz + cosx * cosz);
  w.mx[1][2] = (float)(sinx * cosy);
  w.mx[2][0] = (float)(cosx * siny * cosz + sinx * sinz);
  w.mx[2][1] = (float)(cosx * siny * sinz - sinx * cosz);
  w.mx[2][2] = (float)(cosx * cosy);
  return w;
}

#if defined(__x86_64__)
// A double rounded to float and widened back, on four lanes.
__attribute__((target("avx2"))) inline __m256d GbRoundToFloat4(__m256d value) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(value));
}

// The value rounded to float when `round`, else as it is.
__attribute__((target("avx2"))) inline __m256d GbRoundToFloatIf4(bool round,
                                                                 __m256d value) {
  return round ? GbRoundToFloat4(value) : value;
}

// GbRotationWorkMatrix on four lanes: rows 0 to 2, columns 0 to 2 of each lane's work
// matrix into w[3 * row + column], every entry rounded to float (and held as a double);
// the same operations in the same order, so each lane gives the scalar entries. Where
// every lane turns about one axis alone (the sine and cosine of the two others +0 and 1),
// each entry is a product or a difference of that sine or cosine with zeros and ones,
// exact in double and already a float, and `round` false leaves the rounding out. The
// caller must be compiled for AVX2.
__attribute__((target("avx2"))) inline void GbRotationWorkMatrix4(
    __m256d sinx, __m256d cosx, __m256d siny, __m256d cosy, __m256d sinz, __m256d cosz,
    __m256d w[9], bool round) {
  const __m256d sinxSiny = _mm256_mul_pd(sinx, siny);
  const __m256d cosxSiny = _mm256_mul_pd(cosx, siny);
  w[0] = GbRoundToFloatIf4(round, _mm256_mul_pd(cosy, cosz));
  w[1] = GbRoundToFloatIf4(round, _mm256_mul_pd(cosy, sinz));
  w[2] = GbRoundToFloatIf4(round, _mm256_xor_pd(siny, _mm256_set1_pd(-0.0)));
  w[3] = GbRoundToFloatIf4(
      round, _mm256_sub_pd(_mm256_mul_pd(sinxSiny, cosz), _mm256_mul_pd(cosx, sinz)));
  w[4] = GbRoundToFloatIf4(
      round, _mm256_add_pd(_mm256_mul_pd(sinxSiny, sinz), _mm256_mul_pd(cosx, cosz)));
  w[5] = GbRoundToFloatIf4(round, _mm256_mul_pd(sinx, cosy));
  w[6] = GbRoundToFloatIf4(
      round, _mm256_add_pd(_mm256_mul_pd(cosxSiny, cosz), _mm256_mul_pd(sinx, sinz)));
  w[7] = GbRoundToFloatIf4(
      round, _mm256_sub_pd(_mm256_mul_pd(cosxSiny, sinz), _mm256_mul_pd(sinx, cosz)));
  w[8] = GbRoundToFloatIf4(round, _mm256_mul_pd(cosx, cosy));
}

// The same two on eight lanes (AVX-512).
__attribute__((target("avx512f"))) inline __m512d GbRoundToFloat8(__m512d value) {
  return _mm512_maskz_cvtps_pd(0xFF, _mm512_maskz_cvtpd_ps(0xFF, value));
}

__attribute__((target("avx512f"))) inline __m512d GbRoundToFloatIf8(bool round,
                                                                    __m512d value) {
  return round ? GbRoundToFloat8(value) : value;
}

__attribute__((target("avx512f"))) inline void GbRotationWorkMatrix8(
    __m512d sinx, __m512d cosx, __m512d siny, __m512d cosy, __m512d sinz, __m512d cosz,
    __m512d w[9], bool round) {
  const __m512d sinxSiny = _mm512_mul_pd(sinx, siny);
  const __m512d cosxSiny = _mm512_mul_pd(cosx, siny);
  const __m512i signBit = _mm512_set1_epi64((long long)0x8000000000000000ull);
  w[0] = GbRoundToFloatIf8(round, _mm512_mul_pd(cosy, cosz));
  w[1] = GbRoundToFloatIf8(round, _mm512_mul_pd(cosy, sinz));
  w[2] = GbRoundToFloatIf8(
      round, _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(siny), signBit)));
  w[3] = GbRoundToFloatIf8(
      round, _mm512_sub_pd(_mm512_mul_pd(sinxSiny, cosz), _mm512_mul_pd(cosx, sinz)));
  w[4] = GbRoundToFloatIf8(
      round, _mm512_add_pd(_mm512_mul_pd(sinxSiny, sinz), _mm512_mul_pd(cosx, cosz)));
  w[5] = GbRoundToFloatIf8(round, _mm512_mul_pd(sinx, cosy));
  w[6] = GbRoundToFloatIf8(
      round, _mm512_add_pd(_mm512_mul_pd(cosxSiny, cosz), _mm512_mul_pd(sinx, sinz)));
  w[7] = GbRoundToFloatIf8(
      round, _mm512_sub_pd(_mm512_mul_pd(cosxSiny, sinz), _mm512_mul_pd(sinx, cosz)));
  w[8] = GbRoundToFloatIf8(round, _mm512_mul_pd(cosx, cosy));
}
#endif

// The work matrix of a rotation about 'x', 'y' or 'z' (lower case) whose snapped sine
// and cosine are given.
inline BbMatrix GbAxisWorkMatrix(double sine, double cosine, char axis) {
  if (axis == 'x') return GbRotationWorkMatrix(sine, cosine, 0.0, 1.0, 0.0, 1.0);
  if (axis == 'y') return GbRotationWorkMatrix(0.0, 1.0, sine, cosine, 0.0, 1.0);
  return GbRotationWorkMatrix(0.0, 1.0, 0.0, 1.0, sine, cosine);
}

// One matrix element as an Euler reading uses it, possibly negated.
struct GbElement {
  int row;
  int column;
  bool negated;
};

// Negated in float before widening, so the arctangent sees the sign of a zero.
inline double GbReadElement(const float R[4][4], GbElement e) {
  const float value = e.negated ? -R[e.row][e.column] : R[e.row][e.column];
  return (double)value;
}

// The gimbal-lock reading for one sign of the test element: theta = +-pi/2,
// phi = atan2(y, x) / 2, psi = +-phi.
struct GbLockRule {
  bool thetaNegative;
  GbElement y;
  GbElement x;
  bool psiNegated;
};

// How one rotation order reads a matrix: phi about its first letter, theta about the
// middle one, psi about the last.
struct GbOrderRule {
  const char *name;
  GbElement test;          // +-1 exactly means gimbal lock
  GbElement cos0, cos1;    // costheta = sqrt(cos0^2 + cos1^2)
  GbElement phiY, phiX;    // phi = atan2(phiY, phiX)
  GbElement thetaY;        // theta = atan2(thetaY, costheta)
  GbElement psiY, psiX;    // psi = atan2(psiY, psiX)
  GbLockRule plus, minus;  // test element +1 and -1
};

constexpr bool GB_NEG = true;   // element negated
constexpr bool GB_POS = false;  // element as it stands

// clang-format off
inline constexpr GbOrderRule GB_ORDER_RULES[] = {
    //      test               costheta of                     phi: atan2(y, x)                theta: y           psi: atan2(y, x)
    {"XYZ", {2, 0, GB_POS}, {2, 2, GB_POS}, {2, 1, GB_POS}, {2, 1, GB_NEG}, {2, 2, GB_POS}, {2, 0, GB_POS}, {1, 0, GB_NEG}, {0, 0, GB_POS},
     // lock rows: {theta is -pi/2, atan2 y, atan2 x, psi is -phi}
     /* +1 */ {false, {1, 2, GB_POS}, {1, 1, GB_POS}, false},
     /* -1 */ {true,  {1, 2, GB_POS}, {1, 1, GB_POS}, true}},
    // For -1 the lock reading of "ZXY" and "YZX" takes another second argument than
    // for +1 (R[2][1] rather than R[0][0], R[1][0] rather than R[2][2]); the two are
    // equal for a rotation locked in that position.
    {"ZXY", {1, 2, GB_POS}, {2, 2, GB_POS}, {0, 2, GB_POS}, {1, 0, GB_NEG}, {1, 1, GB_POS}, {1, 2, GB_POS}, {0, 2, GB_NEG}, {2, 2, GB_POS},
     /* +1 */ {false, {0, 1, GB_POS}, {0, 0, GB_POS}, false},
     /* -1 */ {true,  {0, 1, GB_POS}, {2, 1, GB_POS}, true}},
    {"YZX", {0, 1, GB_POS}, {0, 2, GB_POS}, {0, 0, GB_POS}, {0, 2, GB_NEG}, {0, 0, GB_POS}, {0, 1, GB_POS}, {2, 1, GB_NEG}, {1, 1, GB_POS},
     /* +1 */ {false, {2, 0, GB_POS}, {2, 2, GB_POS}, false},
     /* -1 */ {true,  {2, 0, GB_POS}, {1, 0, GB_POS}, true}},
    {"YXZ", {2, 1, GB_POS}, {1, 1, GB_POS}, {0, 1, GB_POS}, {2, 0, GB_POS}, {2, 2, GB_POS}, {2, 1, GB_NEG}, {0, 1, GB_POS}, {1, 1, GB_POS},
     /* +1 */ {true,  {1, 0, GB_NEG}, {0, 0, GB_POS}, false},
     /* -1 */ {false, {1, 0, GB_POS}, {0, 0, GB_POS}, true}},
    {"ZYX", {0, 2, GB_POS}, {0, 0, GB_POS}, {0, 1, GB_POS}, {0, 1, GB_POS}, {0, 0, GB_POS}, {0, 2, GB_NEG}, {1, 2, GB_POS}, {2, 2, GB_POS},
     /* +1 */ {true,  {1, 0, GB_NEG}, {1, 1, GB_POS}, false},
     /* -1 */ {false, {1, 0, GB_NEG}, {1, 1, GB_POS}, true}},
};
// clang-format on

// The Z-Y-X reading, the one the motion conversion writes back.
inline constexpr const GbOrderRule &GB_ORDER_ZYX = GB_ORDER_RULES[4];

// True when the rule's test element is exactly +-1: the reading is then the lock one.
inline bool GbEulerLocked(const GbOrderRule &rule, const float R[4][4]) {
  const float test = R[rule.test.row][rule.test.column];
  const float magnitude = test < 0 ? -test : test;
  return magnitude == 1.0;
}

// The three angles of an unlocked reading, each in float radians; each is computed on
// its own.
inline float GbEulerPhi(const GbOrderRule &rule, const float R[4][4]) {
  return (float)std::atan2(GbReadElement(R, rule.phiY), GbReadElement(R, rule.phiX));
}

inline float GbEulerCosTheta(const GbOrderRule &rule, const float R[4][4]) {
  const double c0 = GbReadElement(R, rule.cos0);
  const double c1 = GbReadElement(R, rule.cos1);
  double sumOfSquares = c0 * c0;
  sumOfSquares = sumOfSquares + c1 * c1;
  return (float)std::sqrt(sumOfSquares);
}

inline float GbEulerTheta(const GbOrderRule &rule, const float R[4][4]) {
  const float costheta = GbEulerCosTheta(rule, R);
  return (float)std::atan2(GbReadElement(R, rule.thetaY), (double)costheta);
}

inline float GbEulerPsi(const GbOrderRule &rule, const float R[4][4]) {
  return (float)std::atan2(GbReadElement(R, rule.psiY), GbReadElement(R, rule.psiX));
}

// The lock reading, in float radians: vec[0] phi, vec[1] theta, vec[2] psi.
inline BbVector GbEulerLock(const GbOrderRule &rule, const float R[4][4]) {
  const float test = R[rule.test.row][rule.test.column];
  const GbLockRule &lock = test > 0 ? rule.plus : rule.minus;
  BbVector result;
  result.vec[1] = lock.thetaNegative ? -GB_HALF_PI : GB_HALF_PI;
  result.vec[0] =
      (float)(std::atan2(GbReadElement(R, lock.y), GbReadElement(R, lock.x)) * 0.5);
  result.vec[2] = lock.psiNegated ? -result.vec[0] : result.vec[0];
  return result;
}

// Of the Z-Y-X triples that give one rotation, the one a reading turns into: the
// second solution (z + 180, 180 - y, x + 180) or not, and what each angle is shifted
// by, in degrees (whole turns, with the second solution's 180 folded in).
struct GbEulerChoice {
  bool second;
  double shift[3];  // about z, y, x
};

// The whole turns that bring `angle` nearest `previous`: of the two neighbouring
// shifts, the nearer one, the one of fewer turns on a tie.
inline double GbNearestTurns(double angle, double previous) {
  const double below = std::floor((previous - angle) / 360.0);
  const double above = below + 1.0;
  const double belowDistance = std::fabs(angle + 360.0 * below - previous);
  const double aboveDistance = std::fabs(angle + 360.0 * above - previous);
  if (belowDistance != aboveDistance)
    return belowDistance < aboveDistance ? below : above;
  return std::fabs(below) <= std::fabs(above) ? below : above;
}

// Chooses, for a Z-Y-X reading (degrees about z, y, x as stored), the equivalent triple
// nearest `previous`: each angle shifted by whole turns, and the second solution too
// when all three angles are kept (`axes` holds bit 0 for z, 1 for y, 2 for x). The
// distance is the sum of the absolute differences of the kept angles; a tie keeps the
// first solution. Returns false when the reading stands as it is: no shift, or an angle
// of either triple that is not finite.
inline bool GbEulerChoose(const float reading[3], const float previous[3], int axes,
                          GbEulerChoice *choice) {
  for (int i = 0; i < 3; i++) {
    if ((axes >> i & 1) && !(std::isfinite(reading[i]) && std::isfinite(previous[i])))
      return false;
  }
  // The first solution unshifted until a candidate is chosen (always the first one).
  *choice = {false, {0.0, 0.0, 0.0}};
  double best = 0.0;
  for (int second = 0; second < 2; second++) {
    if (second == 1 && axes != 7) break;
    GbEulerChoice candidate = {second == 1, {0.0, 0.0, 0.0}};
    double distance = 0.0;
    for (int i = 0; i < 3; i++) {
      if (!(axes >> i & 1)) continue;
      // The second solution: z + 180, 180 - y, x + 180.
      const double flipped =
          i == 1 ? 180.0 - (double)reading[i] : (double)reading[i] + 180.0;
      const double angle = second == 1 ? flipped : (double)reading[i];
      const double turns = GbNearestTurns(angle, (double)previous[i]);
      candidate.shift[i] = (second == 1 ? 180.0 : 0.0) + 360.0 * turns;
      distance = distance + std::fabs(angle + 360.0 * turns - (double)previous[i]);
    }
    if (second == 0 || distance < best) {
      *choice = candidate;
      best = distance;
    }
  }
  return choice->second || choice->shift[0] != 0.0 || choice->shift[1] != 0.0 ||
         choice->shift[2] != 0.0;
}

// The sign an angle of the reading takes in a chosen triple: -1 for y of the second
// solution (180 - y), else 1.
inline double GbEulerSign(const GbEulerChoice &choice, int i) {
  return choice.second && i == 1 ? -1.0 : 1.0;
}

// An angle of a chosen triple from the reading's angle in double degrees, its sign
// (GbEulerSign) and its shift, rounded to float once: sign x degrees + shift, which is
// shift + angle, or shift - angle for y of the second solution (the product by +-1 is
// exact, and adding the negated angle is the subtraction).
inline float GbEulerShifted(double degrees, double sign, double shift) {
  return (float)(sign * degrees + shift);
}

// Angle i of the chosen triple from the reading's angle in double degrees, rounded to
// float once.
inline float GbEulerChosen(const GbEulerChoice &choice, double degrees, int i) {
  return GbEulerShifted(degrees, GbEulerSign(choice, i), choice.shift[i]);
}

// A position about its rest: newRest + (value - oldRest) x ratio, in double, rounded to
// float once.
inline float GbScaleAboutRest(float value, float oldRest, float newRest, double ratio) {
  const double offset = (double)value - (double)oldRest;
  const double scaled = offset * ratio;
  return (float)((double)newRest + scaled);
}

#endif
