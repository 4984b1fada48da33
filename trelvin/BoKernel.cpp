// BoKernel: batched sines, cosines and arctangents, exact by construction.
//
// A vector path computes each value in double with this module's own inline kernels
// (BoKernelLanes.h): the sines and cosines from the angle reduced by pi/2 with fused
// products and odd and even polynomials on [-pi/4, pi/4], the arctangents from the
// ratio of the smaller argument to the larger, reduced by pi/4 where it exceeds
// tan(pi/8), and an odd polynomial; both lie within a few units in the last place of the
// exact value. A value is kept only when its float outcome cannot
// depend on that error: the exact value lies within |d| * 2^-45 of the computed d (a
// margin of 128 to 256 units in the last place), and no rounding boundary of a float
// lies in that interval (d's bits below the float's last place are far from a midpoint's,
// BoKernelSettled8), nor, for sines and cosines, the limit of the snap to +0 inside
// (-1e-6, 1e-6). The float is then the same for every value in the interval, the exact
// one included, and so for glibc's scalar result, which lies in it too. Any other value
// (about 2 in 10 million), and every input outside the range the exhaustive tests sweep,
// is computed again with the scalar formula. The exhaustive sweep checks every float
// angle of the range, so the sines' and cosines' margin is verified, not only argued.
//
// The vector functions are called only from functions compiled for the instruction set
// they need, and only on a processor that offers it; the rest of the program keeps the
// generic x86-64 instruction set.
#include "BoKernel.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "BoKernelLanes.h"
#include "GbRotation.h"

#if defined(__x86_64__)
#define BO_KERNEL_X86 1
#endif

namespace {

void ScalarSineCosine(float angle, float *sine, float *cosine) {
  const double radians = GbDegreesToRadians(angle);
  *sine = (float)GbSnap(std::sin(radians));
  *cosine = (float)GbSnap(std::cos(radians));
}

// The arctangents the C standard fixes for a zero argument (its Annex F, which glibc
// follows): atan2(+-0, x) is +-0 for x > 0 or x = +0, and +-pi for x < 0 or x = -0;
// atan2(y, +-0) is +-pi/2 by the sign of a nonzero y. The doubles are the nearest to pi
// and pi/2, rounded to float as atan2's would be. About one in ten of an exported row's
// arctangents meets a zero (its tiny channels), and these take no call.
float ScalarArcTangent(double y, double x) {
  if (y == 0.0 && x == x)
    return std::signbit(x) ? (float)std::copysign(GB_PI, y) : (float)y;
  if (x == 0.0 && y == y) return (float)std::copysign(0.5 * GB_PI, y);
  return (float)std::atan2(y, x);
}

}  // namespace

#ifdef BO_KERNEL_X86

namespace {

// Eight values at a time (four with AVX2), straight from and to the arrays; the last
// ones through vectors padded with zero angles and (1, 1) pairs.
__attribute__((target("avx2,fma"))) void SineCosineAvx2(const float *angles, int count,
                                                        float *sines, float *cosines) {
  __m128 s, c;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    BoKernelSineCosineEvery4(_mm_loadu_ps(angles + i), 0xF, &s, &c);
    _mm_storeu_ps(sines + i, s);
    _mm_storeu_ps(cosines + i, c);
  }
  if (i == count) return;
  const int n = count - i;
  alignas(16) float angle[4] = {0.0f, 0.0f, 0.0f, 0.0f}, sine[4], cosine[4];
  std::memcpy(angle, angles + i, (size_t)n * sizeof(float));
  BoKernelSineCosineEvery4(_mm_load_ps(angle), (1u << n) - 1, &s, &c);
  _mm_store_ps(sine, s);
  _mm_store_ps(cosine, c);
  std::memcpy(sines + i, sine, (size_t)n * sizeof(float));
  std::memcpy(cosines + i, cosine, (size_t)n * sizeof(float));
}

__attribute__((target("avx2,fma,avx512f"))) void SineCosineAvx512(const float *angles,
                                                                  int count, float *sines,
                                                                  float *cosines) {
  __m256 s, c;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    BoKernelSineCosineEvery8(_mm256_loadu_ps(angles + i), 0xFF, &s, &c);
    _mm256_storeu_ps(sines + i, s);
    _mm256_storeu_ps(cosines + i, c);
  }
  if (i == count) return;
  const int n = count - i;
  alignas(32) float angle[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  alignas(32) float sine[8], cosine[8];
  std::memcpy(angle, angles + i, (size_t)n * sizeof(float));
  BoKernelSineCosineEvery8(_mm256_load_ps(angle), (1u << n) - 1, &s, &c);
  _mm256_store_ps(sine, s);
  _mm256_store_ps(cosine, c);
  std::memcpy(sines + i, sine, (size_t)n * sizeof(float));
  std::memcpy(cosines + i, cosine, (size_t)n * sizeof(float));
}

__attribute__((target("avx2,fma"))) void ArcTangentAvx2(const double *y, const double *x,
                                                        int count, float *radians) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    _mm_storeu_ps(radians + i, BoKernelArcTangentEvery4(_mm256_loadu_pd(y + i),
                                                        _mm256_loadu_pd(x + i), 0xF));
  }
  if (i == count) return;
  const int n = count - i;
  alignas(32) double ys[4] = {1.0, 1.0, 1.0, 1.0}, xs[4] = {1.0, 1.0, 1.0, 1.0};
  alignas(16) float value[4];
  std::memcpy(ys, y + i, (size_t)n * sizeof(double));
  std::memcpy(xs, x + i, (size_t)n * sizeof(double));
  _mm_store_ps(value, BoKernelArcTangentEvery4(_mm256_load_pd(ys), _mm256_load_pd(xs),
                                               (1u << n) - 1));
  std::memcpy(radians + i, value, (size_t)n * sizeof(float));
}

__attribute__((target("avx2,fma,avx512f"))) void ArcTangentAvx512(const double *y,
                                                                  const double *x,
                                                                  int count,
                                                                  float *radians) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    _mm256_storeu_ps(radians + i, BoKernelArcTangentEvery8(_mm512_loadu_pd(y + i),
                                                           _mm512_loadu_pd(x + i), 0xFF));
  }
  if (i == count) return;
  const int n = count - i;
  alignas(64) double ys[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  alignas(64) double xs[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  alignas(32) float value[8];
  std::memcpy(ys, y + i, (size_t)n * sizeof(double));
  std::memcpy(xs, x + i, (size_t)n * sizeof(double));
  _mm256_store_ps(value, BoKernelArcTangentEvery8(_mm512_load_pd(ys), _mm512_load_pd(xs),
                                                  (1u << n) - 1));
  std::memcpy(radians + i, value, (size_t)n * sizeof(float));
}

}  // namespace

#endif  // BO_KERNEL_X86

bool BoKernelOffered(BoKernelPath path) {
#ifdef BO_KERNEL_X86
  if (path == BoKernelAvx2) {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }
  if (path == BoKernelAvx512) return __builtin_cpu_supports("avx512f");
#endif
  return path == BoKernelScalar;
}

BoKernelPath BoKernelBest(void) {
  if (BoKernelOffered(BoKernelAvx512)) return BoKernelAvx512;
  if (BoKernelOffered(BoKernelAvx2)) return BoKernelAvx2;
  return BoKernelScalar;
}

// Without the vector paths every request takes the scalar one.
BoKernelPath BoKernelSineCosine([[maybe_unused]] BoKernelPath path, const float *angles,
                                int count, float *sines, float *cosines) {
#ifdef BO_KERNEL_X86
  if (path == BoKernelAvx2) {
    SineCosineAvx2(angles, count, sines, cosines);
    return BoKernelAvx2;
  }
  if (path == BoKernelAvx512) {
    SineCosineAvx512(angles, count, sines, cosines);
    return BoKernelAvx512;
  }
#endif
  for (int i = 0; i < count; i++) ScalarSineCosine(angles[i], &sines[i], &cosines[i]);
  return BoKernelScalar;
}

BoKernelPath BoKernelArcTangent([[maybe_unused]] BoKernelPath path, const double *y,
                                const double *x, int count, float *radians) {
#ifdef BO_KERNEL_X86
  if (path == BoKernelAvx2) {
    ArcTangentAvx2(y, x, count, radians);
    return BoKernelAvx2;
  }
  if (path == BoKernelAvx512) {
    ArcTangentAvx512(y, x, count, radians);
    return BoKernelAvx512;
  }
#endif
  for (int i = 0; i < count; i++) radians[i] = ScalarArcTangent(y[i], x[i]);
  return BoKernelScalar;
}
