// BoKernelLanes: BoKernel's vector paths lane by lane, for callers that hold their values
// in registers (the plan's compositions): the sines and cosines, the arctangents, and the
// settling test both use. BoKernel's batches go through the same functions, so that its
// tests and sweeps check what the plan runs. Internal to the program: the header is
// included only by the conversion's own modules.
#ifndef TRELVIN_BOKERNELLANES_H
#define TRELVIN_BOKERNELLANES_H

#if defined(__x86_64__)
#include <immintrin.h>

#include "BoKernel.h"
#include "GbRotation.h"

// Sine and cosine on [-pi/4, pi/4]: odd and even polynomials in y^2.
constexpr double BO_KERNEL_SINE[6] = {
    -1.66666666666666324348e-01, 8.33333333332248946124e-03,  -1.98412698298579493134e-04,
    2.75573137070700676789e-06,  -2.50507602534068634195e-08, 1.58969099521155010221e-10};
constexpr double BO_KERNEL_COSINE[6] = {
    4.16666666666666019037e-02, -1.38888888888741095749e-03,
    2.48015872894767294178e-05, -2.75573143513906633035e-07,
    2.08757232129817482790e-09, -1.13596475577881948265e-11};
// pi/2 as the double nearest to it and the rest, and 2/pi.
constexpr double BO_KERNEL_HALF_PI_HIGH = 1.5707963267948966;
constexpr double BO_KERNEL_HALF_PI_LOW = 6.123233995736766e-17;
constexpr double BO_KERNEL_TWO_OVER_PI = 0.6366197723675814;
// Added to a number of magnitude below 2^51, rounds it to the nearest whole number (ties
// to even) and leaves that in the low mantissa bits.
constexpr double BO_KERNEL_INTEGER_SHIFT = 0x1.8p52;
// Angles beyond +-720 degrees take the scalar formula.
constexpr float BO_KERNEL_ANGLE_LIMIT = 720.0f;
// Arctangent arguments outside [2^-160, 2^160] in magnitude (every nonzero float lies
// inside), zeros, NaN and infinities take the scalar formula; inside, y / x stays far
// from the double's underflow and overflow.
constexpr double BO_KERNEL_ARGUMENT_LOW = 0x1p-160;
constexpr double BO_KERNEL_ARGUMENT_HIGH = 0x1p160;

// An angle in degrees to radians rounded to float, as GbDegreesToRadians gives them, on
// eight lanes (AVX-512) and on four (AVX2) for angles up to BO_KERNEL_ANGLE_LIMIT in
// magnitude: the product with pi times the double nearest 1/180 instead of divided by
// 180. That quotient may be a unit off in the double's last place, but its float is the
// same for every float angle of the range (all of them tried, and the exhaustive sweep
// checks every one's sine and cosine); a multiplication takes a fraction of a division's
// time.
constexpr double BO_KERNEL_DEGREE = 1.0 / 180.0;

__attribute__((target("avx512f"))) inline __m512d BoKernelRadians8(__m256 angle) {
  const __m512d product =
      _mm512_mul_pd(_mm512_maskz_cvtps_pd(0xFF, angle), _mm512_set1_pd(GB_PI));
  const __m512d quotient = _mm512_mul_pd(product, _mm512_set1_pd(BO_KERNEL_DEGREE));
  return _mm512_maskz_cvtps_pd(0xFF, _mm512_maskz_cvtpd_ps(0xFF, quotient));
}

__attribute__((target("avx2"))) inline __m256d BoKernelRadians4(__m128 angle) {
  const __m256d product = _mm256_mul_pd(_mm256_cvtps_pd(angle), _mm256_set1_pd(GB_PI));
  const __m256d quotient = _mm256_mul_pd(product, _mm256_set1_pd(BO_KERNEL_DEGREE));
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(quotient));
}

// The exact value lies within |d| * BO_KERNEL_MARGIN of a computed d.
constexpr double BO_KERNEL_MARGIN = 0x1p-45;

// Whether d's float is settled, read off d's bits. Where floats are normal, a float's
// rounding boundaries (the midpoints between neighbours) are the doubles whose 29
// mantissa bits below the float's last place read BO_KERNEL_MIDPOINT; d's margin, below
// 2^-44 of the power of two at or below |d|, is under BO_KERNEL_MARGIN_UNITS units in
// d's last place. So where those bits lie further than that from the midpoint's, no
// boundary lies within the margin (across a power of two neither: the nearest boundary
// beyond one lies 2^-25 of it away), and every value of the margin, the exact one among
// them, rounds to d's float.
constexpr long long BO_KERNEL_LOW_BITS = 0x1FFFFFFF;
constexpr long long BO_KERNEL_MIDPOINT = 0x10000000;
constexpr long long BO_KERNEL_MARGIN_UNITS = 256;
// Normal floats lie in [2^-126, 2^128); a sine or cosine within the margin of the snap
// limit may snap or not (the bounds are wider than the margin).
constexpr double BO_KERNEL_FLOAT_LOW = 0x1p-126;
constexpr double BO_KERNEL_FLOAT_HIGH = 0x1p128;
constexpr double BO_KERNEL_SNAP_LOW = GB_SNAP_LIMIT * (1.0 - 0x1p-40);
constexpr double BO_KERNEL_SNAP_HIGH = GB_SNAP_LIMIT * (1.0 + 0x1p-40);

// The lanes whose value d has settled, as bits, and in *value the float of d, snapped
// first when `snap`: settled where every value within d's margin gives that same float.
// With `snap`, d snapped to +0 is settled unless it lies by the snap limit, and d kept
// (then at least 1e-6, a normal float) where its bits are far from a midpoint's; without,
// a zero, or d within the normal floats with its bits far from a midpoint's. The caller
// leaves out the lanes whose d is not a finite computed value.
__attribute__((target("avx2,avx512f"))) inline unsigned BoKernelSettled8(__m512d d,
                                                                         bool snap,
                                                                         __m256 *value) {
  const __m512d magnitude = _mm512_abs_pd(d);
  const __m512i low =
      _mm512_and_si512(_mm512_castpd_si512(d), _mm512_set1_epi64(BO_KERNEL_LOW_BITS));
  // Bits within the margin of the midpoint's give 0 to twice the margin; all others,
  // below it wrapping round, give more.
  const __m512i offset = _mm512_sub_epi64(
      low, _mm512_set1_epi64(BO_KERNEL_MIDPOINT - BO_KERNEL_MARGIN_UNITS));
  const __mmask8 far =
      _mm512_cmpgt_epu64_mask(offset, _mm512_set1_epi64(2 * BO_KERNEL_MARGIN_UNITS));
  __mmask8 settled;
  __m512d rounded = d;
  if (snap) {
    const __mmask8 kept =
        _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(GB_SNAP_LIMIT), _CMP_NLT_UQ);
    rounded = _mm512_maskz_mov_pd(kept, d);
    const __mmask8 byTheLimit =
        _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(BO_KERNEL_SNAP_LOW), _CMP_GE_OQ) &
        _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(BO_KERNEL_SNAP_HIGH), _CMP_LE_OQ);
    settled = (far | (__mmask8)~kept) & (__mmask8)~byTheLimit;
  } else {
    const __mmask8 normal =
        _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(BO_KERNEL_FLOAT_LOW), _CMP_GE_OQ) &
        _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(BO_KERNEL_FLOAT_HIGH), _CMP_LT_OQ);
    const __mmask8 zero = _mm512_cmp_pd_mask(d, _mm512_setzero_pd(), _CMP_EQ_OQ);
    settled = far & (normal | zero);
  }
  *value = _mm512_maskz_cvtpd_ps(0xFF, rounded);
  return settled;
}

__attribute__((target("avx2"))) inline unsigned BoKernelSettled4(__m256d d, bool snap,
                                                                 __m128 *value) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), d);
  const __m256i low =
      _mm256_and_si256(_mm256_castpd_si256(d), _mm256_set1_epi64x(BO_KERNEL_LOW_BITS));
  const __m256i centred = _mm256_sub_epi64(low, _mm256_set1_epi64x(BO_KERNEL_MIDPOINT));
  const __m256d far = _mm256_castsi256_pd(_mm256_or_si256(
      _mm256_cmpgt_epi64(centred, _mm256_set1_epi64x(BO_KERNEL_MARGIN_UNITS)),
      _mm256_cmpgt_epi64(_mm256_set1_epi64x(-BO_KERNEL_MARGIN_UNITS), centred)));
  __m256d settled;
  __m256d rounded = d;
  if (snap) {
    const __m256d kept =
        _mm256_cmp_pd(magnitude, _mm256_set1_pd(GB_SNAP_LIMIT), _CMP_NLT_UQ);
    rounded = _mm256_and_pd(kept, d);
    const __m256d byTheLimit = _mm256_and_pd(
        _mm256_cmp_pd(magnitude, _mm256_set1_pd(BO_KERNEL_SNAP_LOW), _CMP_GE_OQ),
        _mm256_cmp_pd(magnitude, _mm256_set1_pd(BO_KERNEL_SNAP_HIGH), _CMP_LE_OQ));
    // Far, or snapped (not kept), and not by the limit.
    settled = _mm256_andnot_pd(
        byTheLimit,
        _mm256_or_pd(
            far, _mm256_cmp_pd(magnitude, _mm256_set1_pd(GB_SNAP_LIMIT), _CMP_LT_OQ)));
  } else {
    const __m256d normal = _mm256_and_pd(
        _mm256_cmp_pd(magnitude, _mm256_set1_pd(BO_KERNEL_FLOAT_LOW), _CMP_GE_OQ),
        _mm256_cmp_pd(magnitude, _mm256_set1_pd(BO_KERNEL_FLOAT_HIGH), _CMP_LT_OQ));
    const __m256d zero = _mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_EQ_OQ);
    settled = _mm256_and_pd(far, _mm256_or_pd(normal, zero));
  }
  *value = _mm256_cvtpd_ps(rounded);
  return (unsigned)_mm256_movemask_pd(settled);
}

// The sines and cosines of eight angles (AVX-512) and of four (AVX2 with FMA): each
// returns, as bits, the lanes it settled, whose sines and cosines are
// BoKernelSineCosine's floats; every other lane (an angle beyond +-720 degrees, NaN, an
// infinity, or about one value in a million too close to a rounding boundary) must be
// computed with the scalar path. The caller must be compiled for the instruction set.
__attribute__((target("avx2,avx512f"))) inline unsigned BoKernelSineCosine8(
    __m256 angles, __m256 *sines, __m256 *cosines) {
  const unsigned inRange = (unsigned)_mm256_movemask_ps(
      _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), angles),
                    _mm256_set1_ps(BO_KERNEL_ANGLE_LIMIT), _CMP_LE_OQ));
  const __m512d r = BoKernelRadians8(angles);
  // r = k pi/2 + y, |y| <= pi/4, k the nearest whole number to r 2/pi (|k| <= 8 in the
  // range), which `shifted` holds in its low mantissa bits; y to a few units in its last
  // place.
  const __m512d shifted =
      _mm512_add_pd(_mm512_mul_pd(r, _mm512_set1_pd(BO_KERNEL_TWO_OVER_PI)),
                    _mm512_set1_pd(BO_KERNEL_INTEGER_SHIFT));
  const __m512d k = _mm512_sub_pd(shifted, _mm512_set1_pd(BO_KERNEL_INTEGER_SHIFT));
  __m512d y = _mm512_fnmadd_pd(k, _mm512_set1_pd(BO_KERNEL_HALF_PI_HIGH), r);
  y = _mm512_fnmadd_pd(k, _mm512_set1_pd(BO_KERNEL_HALF_PI_LOW), y);
  const __m512d z = _mm512_mul_pd(y, y);
  __m512d sinePoly = _mm512_set1_pd(BO_KERNEL_SINE[5]);
  __m512d cosinePoly = _mm512_set1_pd(BO_KERNEL_COSINE[5]);
  for (int i = 4; i >= 0; i--) {
    sinePoly = _mm512_fmadd_pd(z, sinePoly, _mm512_set1_pd(BO_KERNEL_SINE[i]));
    cosinePoly = _mm512_fmadd_pd(z, cosinePoly, _mm512_set1_pd(BO_KERNEL_COSINE[i]));
  }
  const __m512d sineY = _mm512_fmadd_pd(_mm512_mul_pd(y, z), sinePoly, y);
  const __m512d cosineY =
      _mm512_fmadd_pd(_mm512_mul_pd(z, z), cosinePoly,
                      _mm512_fnmadd_pd(_mm512_set1_pd(0.5), z, _mm512_set1_pd(1.0)));
  // The quadrant k mod 4: sin r is sin y, cos y, -sin y, -cos y; cos r is cos y, -sin y,
  // -cos y, sin y.
  const __m512i quadrant = _mm512_castpd_si512(shifted);
  const __mmask8 odd = _mm512_test_epi64_mask(quadrant, _mm512_set1_epi64(1));
  const __mmask8 half = _mm512_test_epi64_mask(quadrant, _mm512_set1_epi64(2));
  const __m512i signBit = _mm512_set1_epi64((long long)0x8000000000000000ull);
  const __m512i sineBits = _mm512_castpd_si512(_mm512_mask_blend_pd(odd, sineY, cosineY));
  const __m512i cosineBits =
      _mm512_castpd_si512(_mm512_mask_blend_pd(odd, cosineY, sineY));
  const __m512d sine =
      _mm512_castsi512_pd(_mm512_mask_xor_epi64(sineBits, half, sineBits, signBit));
  const __m512d cosine = _mm512_castsi512_pd(
      _mm512_mask_xor_epi64(cosineBits, odd ^ half, cosineBits, signBit));
  return inRange & BoKernelSettled8(sine, true, sines) &
         BoKernelSettled8(cosine, true, cosines);
}

__attribute__((target("avx2,fma"))) inline unsigned BoKernelSineCosine4(__m128 angles,
                                                                        __m128 *sines,
                                                                        __m128 *cosines) {
  const unsigned inRange = (unsigned)_mm_movemask_ps(
      _mm_cmp_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), angles),
                 _mm_set1_ps(BO_KERNEL_ANGLE_LIMIT), _CMP_LE_OQ));
  const __m256d r = BoKernelRadians4(angles);
  const __m256d shifted =
      _mm256_add_pd(_mm256_mul_pd(r, _mm256_set1_pd(BO_KERNEL_TWO_OVER_PI)),
                    _mm256_set1_pd(BO_KERNEL_INTEGER_SHIFT));
  const __m256d k = _mm256_sub_pd(shifted, _mm256_set1_pd(BO_KERNEL_INTEGER_SHIFT));
  __m256d y = _mm256_fnmadd_pd(k, _mm256_set1_pd(BO_KERNEL_HALF_PI_HIGH), r);
  y = _mm256_fnmadd_pd(k, _mm256_set1_pd(BO_KERNEL_HALF_PI_LOW), y);
  const __m256d z = _mm256_mul_pd(y, y);
  __m256d sinePoly = _mm256_set1_pd(BO_KERNEL_SINE[5]);
  __m256d cosinePoly = _mm256_set1_pd(BO_KERNEL_COSINE[5]);
  for (int i = 4; i >= 0; i--) {
    sinePoly = _mm256_fmadd_pd(z, sinePoly, _mm256_set1_pd(BO_KERNEL_SINE[i]));
    cosinePoly = _mm256_fmadd_pd(z, cosinePoly, _mm256_set1_pd(BO_KERNEL_COSINE[i]));
  }
  const __m256d sineY = _mm256_fmadd_pd(_mm256_mul_pd(y, z), sinePoly, y);
  const __m256d cosineY =
      _mm256_fmadd_pd(_mm256_mul_pd(z, z), cosinePoly,
                      _mm256_fnmadd_pd(_mm256_set1_pd(0.5), z, _mm256_set1_pd(1.0)));
  const __m256i quadrant = _mm256_castpd_si256(shifted);
  const __m256d odd = _mm256_castsi256_pd(_mm256_cmpeq_epi64(
      _mm256_and_si256(quadrant, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
  const __m256d half = _mm256_castsi256_pd(_mm256_cmpeq_epi64(
      _mm256_and_si256(quadrant, _mm256_set1_epi64x(2)), _mm256_set1_epi64x(2)));
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d sine =
      _mm256_xor_pd(_mm256_blendv_pd(sineY, cosineY, odd), _mm256_and_pd(half, signBit));
  const __m256d cosine = _mm256_xor_pd(_mm256_blendv_pd(cosineY, sineY, odd),
                                       _mm256_and_pd(_mm256_xor_pd(odd, half), signBit));
  return inRange & BoKernelSettled4(sine, true, sines) &
         BoKernelSettled4(cosine, true, cosines);
}
// Lanes whose arctangent argument lies in [BO_KERNEL_ARGUMENT_LOW,
// BO_KERNEL_ARGUMENT_HIGH] in magnitude.
__attribute__((target("avx2"))) inline __m256d BoKernelArgumentsInRange4(__m256d v) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
  return _mm256_and_pd(
      _mm256_cmp_pd(magnitude, _mm256_set1_pd(BO_KERNEL_ARGUMENT_LOW), _CMP_GE_OQ),
      _mm256_cmp_pd(magnitude, _mm256_set1_pd(BO_KERNEL_ARGUMENT_HIGH), _CMP_LE_OQ));
}

__attribute__((target("avx512f"))) inline __mmask8 BoKernelArgumentsInRange8(__m512d v) {
  const __m512d magnitude = _mm512_abs_pd(v);
  return _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(BO_KERNEL_ARGUMENT_LOW),
                            _CMP_GE_OQ) &
         _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(BO_KERNEL_ARGUMENT_HIGH),
                            _CMP_LE_OQ);
}

// Arctangent on [-tan(pi/8), tan(pi/8)]: atan(u) = u + u z P(z) with z = u^2, P the
// polynomial below (a Chebyshev fit of (atan(u) / u - 1) / z on z in [0, 0.171575],
// which holds (tan(pi/8) (1 + 2^-40))^2, so that the few roundings of u's reduction stay
// inside; its coefficients rounded to double). Evaluated exactly, u + u z P(z) lies
// within 2^-52.7 of atan(u), relative, at 40,000 evenly spaced points of that z range
// (measured against a 40-digit arctangent); the error is a smooth function with ten sign
// changes there, and its steps between neighbouring points stay below a hundredth of its
// largest size.
constexpr double BO_KERNEL_ARCTANGENT[10] = {
    -0.3333333333333325,  0.199999999998984,   -0.14285714266094843, 0.11111109636419148,
    -0.0909085255345069,  0.07691055091087587, -0.0664961298428845,  0.05736327806182032,
    -0.04483320257872131, 0.022750330423069814};
// tan(pi/8), and pi/4 as the nearest double.
constexpr double BO_KERNEL_TAN_EIGHTH_PI = 0.41421356237309503;
constexpr double BO_KERNEL_QUARTER_PI = 0.7853981633974483;

// atan2(y, x) in double on eight lanes (AVX-512) and on four (AVX2 with FMA), for
// finite arguments whose magnitudes lie in [BO_KERNEL_ARGUMENT_LOW,
// BO_KERNEL_ARGUMENT_HIGH]; within 14 units of 2^-53 of the exact value, relative (other
// lanes give some number). With a = min(|y|, |x|), b = max(|y|, |x|): atan(a / b) is the
// polynomial of u = a / b where a <= tan(pi/8) b, else pi/4 plus that of
// u = (a - b) / (a + b); then pi/2 minus it where |y| > |x|, pi minus that where x is
// negative, and the sign of y.
//
// The bound, with e = 2^-53 (a / b lies in [2^-320, 1], so nothing underflows): u is
// off by a relative 3e at most (the difference, the sum and the quotient rounded once
// each), which moves atan(u) by no more than 3e of itself, since v / (1 + v^2) <=
// atan(v); the polynomial adds 1.3e, and its evaluation a little over 1e (the final
// fused u + (u z) P rounds once, and u z P, at most 0.06 of u, carries the few e of z,
// u z and the sum of P's terms, which fall off by 0.17 from each to the next). So
// atan(u) is within 6e of itself. Each of the three steps then adds a constant (at most
// 2^-54 of itself off) to a term of opposite sign or pi/8 away, whose size stays at or
// below the result's, and rounds once: pi/4 + r adds e for pi/4 (at most twice the
// result), e for the rounding and keeps 6e of the term: 8e; pi/2 - r, pi/2 at most twice
// the result: 8e + 2e + e = 11e; pi - r likewise: 14e. A value that BoKernelSettled
// keeps is thus exactly rounded, and so is glibc's atan2, which lies within a unit of
// 2^-52 of the exact value and so inside the margin too. The exhaustive sweep draws tens
// of millions of pairs, boundary cases among them.
__attribute__((target("avx2,fma,avx512f"))) inline __m512d BoKernelArcTangentValue8(
    __m512d y, __m512d x) {
  const __m512d ay = _mm512_abs_pd(y), ax = _mm512_abs_pd(x);
  const __mmask8 swapped = _mm512_cmp_pd_mask(ay, ax, _CMP_GT_OQ);
  const __m512d a = _mm512_maskz_min_pd(0xFF, ay, ax);
  const __m512d b = _mm512_maskz_max_pd(0xFF, ay, ax);
  const __mmask8 reduced = _mm512_cmp_pd_mask(
      a, _mm512_mul_pd(b, _mm512_set1_pd(BO_KERNEL_TAN_EIGHTH_PI)), _CMP_GT_OQ);
  const __m512d numerator = _mm512_mask_sub_pd(a, reduced, a, b);
  const __m512d denominator = _mm512_mask_add_pd(b, reduced, a, b);
  const __m512d u = _mm512_div_pd(numerator, denominator);
  const __m512d z = _mm512_mul_pd(u, u);
  __m512d poly = _mm512_set1_pd(BO_KERNEL_ARCTANGENT[9]);
  for (int i = 8; i >= 0; i--)
    poly = _mm512_fmadd_pd(z, poly, _mm512_set1_pd(BO_KERNEL_ARCTANGENT[i]));
  __m512d r = _mm512_fmadd_pd(_mm512_mul_pd(u, z), poly, u);
  r = _mm512_mask_add_pd(r, reduced, r, _mm512_set1_pd(BO_KERNEL_QUARTER_PI));
  r = _mm512_mask_sub_pd(r, swapped, _mm512_set1_pd(0.5 * GB_PI), r);
  const __m512i signBit = _mm512_set1_epi64((long long)0x8000000000000000ull);
  const __mmask8 xNegative = _mm512_test_epi64_mask(_mm512_castpd_si512(x), signBit);
  r = _mm512_mask_sub_pd(r, xNegative, _mm512_set1_pd(GB_PI), r);
  return _mm512_castsi512_pd(_mm512_or_si512(
      _mm512_castpd_si512(r), _mm512_and_si512(_mm512_castpd_si512(y), signBit)));
}

__attribute__((target("avx2,fma"))) inline __m256d BoKernelArcTangentValue4(__m256d y,
                                                                            __m256d x) {
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d ay = _mm256_andnot_pd(signBit, y), ax = _mm256_andnot_pd(signBit, x);
  const __m256d swapped = _mm256_cmp_pd(ay, ax, _CMP_GT_OQ);
  const __m256d a = _mm256_min_pd(ay, ax), b = _mm256_max_pd(ay, ax);
  const __m256d reduced = _mm256_cmp_pd(
      a, _mm256_mul_pd(b, _mm256_set1_pd(BO_KERNEL_TAN_EIGHTH_PI)), _CMP_GT_OQ);
  const __m256d numerator = _mm256_blendv_pd(a, _mm256_sub_pd(a, b), reduced);
  const __m256d denominator = _mm256_blendv_pd(b, _mm256_add_pd(a, b), reduced);
  const __m256d u = _mm256_div_pd(numerator, denominator);
  const __m256d z = _mm256_mul_pd(u, u);
  __m256d poly = _mm256_set1_pd(BO_KERNEL_ARCTANGENT[9]);
  for (int i = 8; i >= 0; i--)
    poly = _mm256_fmadd_pd(z, poly, _mm256_set1_pd(BO_KERNEL_ARCTANGENT[i]));
  __m256d r = _mm256_fmadd_pd(_mm256_mul_pd(u, z), poly, u);
  r = _mm256_blendv_pd(r, _mm256_add_pd(r, _mm256_set1_pd(BO_KERNEL_QUARTER_PI)),
                       reduced);
  r = _mm256_blendv_pd(r, _mm256_sub_pd(_mm256_set1_pd(0.5 * GB_PI), r), swapped);
  // blendv picks by the sign bit of its mask: here x's.
  r = _mm256_blendv_pd(r, _mm256_sub_pd(_mm256_set1_pd(GB_PI), r), x);
  return _mm256_or_pd(r, _mm256_and_pd(y, signBit));
}

// The arctangents of eight pairs (AVX-512) and of four (AVX2), in float radians, as
// BoKernelArcTangent gives them for the lanes of the returned bits; every other lane (an
// argument that is not finite or beyond 2^+-160, a nonzero one below 2^-160, or a value
// too close to a rounding boundary) must be computed with the scalar path. The
// arctangents of zero arguments are those the C standard fixes (its Annex F, which glibc
// follows): atan2(+-0, x) is +-0 for x > 0 or x = +0, and +-pi for x < 0 or x = -0;
// atan2(y, +-0) is +-pi/2 by the sign of a nonzero y; pi and pi/2 are the nearest
// doubles, rounded to float as atan2's would be.
__attribute__((target("avx2,fma,avx512f"))) inline unsigned BoKernelArcTangent8(
    __m512d y, __m512d x, __m256 *radians) {
  const __mmask8 inRange = BoKernelArgumentsInRange8(y) & BoKernelArgumentsInRange8(x);
  const __m512d zero = _mm512_setzero_pd();
  const __mmask8 yZero =
      _mm512_cmp_pd_mask(y, zero, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(x, x, _CMP_ORD_Q);
  const __mmask8 xZero = _mm512_cmp_pd_mask(x, zero, _CMP_EQ_OQ) &
                         _mm512_cmp_pd_mask(y, y, _CMP_ORD_Q) & (__mmask8)~yZero;
  const __m512i signBit = _mm512_set1_epi64((long long)0x8000000000000000ull);
  const __m512i ySign = _mm512_and_si512(_mm512_castpd_si512(y), signBit);
  const __mmask8 xNegative = _mm512_test_epi64_mask(_mm512_castpd_si512(x), signBit);
  const __m512d pi = _mm512_castsi512_pd(
      _mm512_or_si512(_mm512_castpd_si512(_mm512_set1_pd(GB_PI)), ySign));
  const __m512d halfPi = _mm512_castsi512_pd(
      _mm512_or_si512(_mm512_castpd_si512(_mm512_set1_pd(0.5 * GB_PI)), ySign));
  __m512d value = BoKernelArcTangentValue8(y, x);
  value = _mm512_mask_blend_pd(yZero, value, _mm512_mask_blend_pd(xNegative, y, pi));
  value = _mm512_mask_blend_pd(xZero, value, halfPi);
  return (inRange | yZero | xZero) & BoKernelSettled8(value, false, radians);
}

__attribute__((target("avx2,fma"))) inline unsigned BoKernelArcTangent4(__m256d y,
                                                                        __m256d x,
                                                                        __m128 *radians) {
  const __m256d inRange =
      _mm256_and_pd(BoKernelArgumentsInRange4(y), BoKernelArgumentsInRange4(x));
  const __m256d zero = _mm256_setzero_pd();
  const __m256d yZero =
      _mm256_and_pd(_mm256_cmp_pd(y, zero, _CMP_EQ_OQ), _mm256_cmp_pd(x, x, _CMP_ORD_Q));
  const __m256d xZero = _mm256_andnot_pd(
      yZero,
      _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_EQ_OQ), _mm256_cmp_pd(y, y, _CMP_ORD_Q)));
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d ySign = _mm256_and_pd(y, signBit);
  const __m256d pi = _mm256_or_pd(_mm256_set1_pd(GB_PI), ySign);
  const __m256d halfPi = _mm256_or_pd(_mm256_set1_pd(0.5 * GB_PI), ySign);
  // blendv picks by the sign bit of its mask: here x's.
  __m256d value = BoKernelArcTangentValue4(y, x);
  value = _mm256_blendv_pd(value, _mm256_blendv_pd(y, pi, x), yZero);
  value = _mm256_blendv_pd(value, halfPi, xZero);
  const __m256d special = _mm256_or_pd(yZero, xZero);
  return (unsigned)_mm256_movemask_pd(_mm256_or_pd(inRange, special)) &
         BoKernelSettled4(value, false, radians);
}

// The lane kernels above with every lane of `wanted` that they do not settle computed
// again by the scalar path: each lane of `wanted` gets BoKernelSineCosine's (or
// BoKernelArcTangent's) floats, the others what the lane kernel left.
__attribute__((target("avx2,fma,avx512f"))) inline void BoKernelSineCosineEvery8(
    __m256 angles, unsigned wanted, __m256 *sines, __m256 *cosines) {
  const unsigned unsettled = ~BoKernelSineCosine8(angles, sines, cosines) & wanted;
  if (unsettled == 0) return;
  alignas(32) float angle[8], sine[8], cosine[8];
  _mm256_store_ps(angle, angles);
  _mm256_store_ps(sine, *sines);
  _mm256_store_ps(cosine, *cosines);
  for (int lane = 0; lane < 8; lane++) {
    if (unsettled >> lane & 1)
      BoKernelSineCosine(BoKernelScalar, angle + lane, 1, sine + lane, cosine + lane);
  }
  *sines = _mm256_load_ps(sine);
  *cosines = _mm256_load_ps(cosine);
}

__attribute__((target("avx2,fma"))) inline void BoKernelSineCosineEvery4(
    __m128 angles, unsigned wanted, __m128 *sines, __m128 *cosines) {
  const unsigned unsettled = ~BoKernelSineCosine4(angles, sines, cosines) & wanted;
  if (unsettled == 0) return;
  alignas(16) float angle[4], sine[4], cosine[4];
  _mm_store_ps(angle, angles);
  _mm_store_ps(sine, *sines);
  _mm_store_ps(cosine, *cosines);
  for (int lane = 0; lane < 4; lane++) {
    if (unsettled >> lane & 1)
      BoKernelSineCosine(BoKernelScalar, angle + lane, 1, sine + lane, cosine + lane);
  }
  *sines = _mm_load_ps(sine);
  *cosines = _mm_load_ps(cosine);
}

__attribute__((target("avx2,fma,avx512f"))) inline __m256 BoKernelArcTangentEvery8(
    __m512d y, __m512d x, unsigned wanted) {
  __m256 radians;
  const unsigned unsettled = ~BoKernelArcTangent8(y, x, &radians) & wanted;
  if (unsettled == 0) return radians;
  alignas(64) double ys[8], xs[8];
  alignas(32) float value[8];
  _mm512_store_pd(ys, y);
  _mm512_store_pd(xs, x);
  _mm256_store_ps(value, radians);
  for (int lane = 0; lane < 8; lane++) {
    if (unsettled >> lane & 1)
      BoKernelArcTangent(BoKernelScalar, ys + lane, xs + lane, 1, value + lane);
  }
  return _mm256_load_ps(value);
}

__attribute__((target("avx2,fma"))) inline __m128 BoKernelArcTangentEvery4(
    __m256d y, __m256d x, unsigned wanted) {
  __m128 radians;
  const unsigned unsettled = ~BoKernelArcTangent4(y, x, &radians) & wanted;
  if (unsettled == 0) return radians;
  alignas(32) double ys[4], xs[4];
  alignas(16) float value[4];
  _mm256_store_pd(ys, y);
  _mm256_store_pd(xs, x);
  _mm_store_ps(value, radians);
  for (int lane = 0; lane < 4; lane++) {
    if (unsettled >> lane & 1)
      BoKernelArcTangent(BoKernelScalar, ys + lane, xs + lane, 1, value + lane);
  }
  return _mm_load_ps(value);
}
#endif

#endif
