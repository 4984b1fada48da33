// BoKernel: batched sines, cosines and arctangents, exact by construction.
//
// A vector path computes each value in double with glibc's vector library (libmvec,
// through the x86-64 vector function ABI), whose results lie within a few units in the
// last place of the exact value. A value is kept only when its float outcome cannot
// depend on that error: the exact value lies within |d| * 2^-45 of the computed d (a
// margin of 128 units in the last place), and rounding to float, preceded for sines and
// cosines by the snap to +0 inside (-1e-6, 1e-6), gives the same float at both ends of
// that interval. Snapping and rounding are monotone, so the float is then the same for
// every value in the interval, the exact one included, and so for glibc's scalar result,
// which lies in it too. Any other value (about 2 in 10 million), and every input outside
// the range the exhaustive tests sweep, is computed again with the scalar formula.
//
// The vector functions are called only from functions compiled for the instruction set
// they need, and only on a processor that offers it; the rest of the program keeps the
// generic x86-64 instruction set.
#include "BoKernel.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "GbRotation.h"

#if defined(__x86_64__)
#define BO_KERNEL_X86 1
#endif

namespace {

// Angles beyond +-720 degrees, NaN and infinities take the scalar formula.
constexpr float kAngleLimit = 720.0f;

// Arctangent arguments outside [2^-160, 2^160] in magnitude (every nonzero float lies
// inside), zeros, NaN and infinities take the scalar formula; inside, y / x stays far
// from the double's underflow and overflow.
constexpr double kArgumentLow = 0x1p-160;
constexpr double kArgumentHigh = 0x1p160;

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

// The exact value lies within |d| * kMargin of the computed d.
constexpr double kMargin = 0x1p-45;

}  // namespace

#ifdef BO_KERNEL_X86

// glibc's vector variants of sincos and atan2 (libmvec), 'd' for AVX2 and 'e' for
// AVX-512, take and return their vectors in registers. They are reached through these
// trampolines, which load the registers from memory and call them, so that no compiler
// passes a vector to an outside function itself (clang passes 256- and 512-bit vectors to
// a declared function in memory, whatever the target attributes say). sincos takes,
// besides the angles, one vector of pointers for the sines and one for the cosines.
namespace {

// SinCos4(x, sines, cosines), ArcTangent4(y, x, result) and the 8-lane forms: the
// arguments are in rdi, rsi, rdx.
__attribute__((naked)) void SinCos4(const double *, double *const *, double *const *) {
  asm("vmovupd (%rdi), %ymm0\n\t"
      "vmovdqu (%rsi), %ymm1\n\t"
      "vmovdqu (%rdx), %ymm2\n\t"
      "jmp _ZGVdN4vvv_sincos@PLT\n\t");
}

__attribute__((naked)) void SinCos8(const double *, double *const *, double *const *) {
  asm("vmovupd (%rdi), %zmm0\n\t"
      "vmovdqu64 (%rsi), %zmm1\n\t"
      "vmovdqu64 (%rdx), %zmm2\n\t"
      "jmp _ZGVeN8vvv_sincos@PLT\n\t");
}

// The pushed register keeps the stack aligned to 16 bytes at the call.
__attribute__((naked)) void ArcTangent4(const double *, const double *, double *) {
  asm("push %rdx\n\t"
      "vmovupd (%rdi), %ymm0\n\t"
      "vmovupd (%rsi), %ymm1\n\t"
      "call _ZGVdN4vv_atan2@PLT\n\t"
      "pop %rdx\n\t"
      "vmovupd %ymm0, (%rdx)\n\t"
      "vzeroupper\n\t"
      "ret\n\t");
}

__attribute__((naked)) void ArcTangent8(const double *, const double *, double *) {
  asm("push %rdx\n\t"
      "vmovupd (%rdi), %zmm0\n\t"
      "vmovupd (%rsi), %zmm1\n\t"
      "call _ZGVeN8vv_atan2@PLT\n\t"
      "pop %rdx\n\t"
      "vmovupd %zmm0, (%rdx)\n\t"
      "vzeroupper\n\t"
      "ret\n\t");
}

// The work goes in chunks of kChunk values, each in three passes over arrays on the
// stack (the arguments, the vector calls, the settling), so that the processor overlaps
// the independent lanes of a pass instead of waiting on one batch at a time. A chunk's
// arrays are padded to whole vectors with zero angles and (1, 1) pairs; a lane that does
// not settle, or lies outside the range, is computed again on its own.
constexpr int kChunk = 64;

// The lanes whose result has settled, as bits; *low receives each lane's float.
__attribute__((target("avx2"))) inline unsigned Settled4(__m256d d, bool snap,
                                                         float *low) {
  const __m256d margin =
      _mm256_mul_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), d), _mm256_set1_pd(kMargin));
  __m256d lowEnd = _mm256_sub_pd(d, margin), highEnd = _mm256_add_pd(d, margin);
  if (snap) {
    lowEnd = GbSnap4(lowEnd);
    highEnd = GbSnap4(highEnd);
  }
  const __m128 lowFloat = _mm256_cvtpd_ps(lowEnd), highFloat = _mm256_cvtpd_ps(highEnd);
  _mm_storeu_ps(low, lowFloat);
  return (unsigned)_mm_movemask_ps(_mm_cmp_ps(lowFloat, highFloat, _CMP_EQ_OQ));
}

__attribute__((target("avx512f"))) inline unsigned Settled8(__m512d d, bool snap,
                                                            float *low) {
  const __m512d margin = _mm512_mul_pd(_mm512_abs_pd(d), _mm512_set1_pd(kMargin));
  __m512d lowEnd = _mm512_sub_pd(d, margin), highEnd = _mm512_add_pd(d, margin);
  if (snap) {
    lowEnd = GbSnap8(lowEnd);
    highEnd = GbSnap8(highEnd);
  }
  const __m256 lowFloat = _mm512_maskz_cvtpd_ps(0xFF, lowEnd);
  const __m256 highFloat = _mm512_maskz_cvtpd_ps(0xFF, highEnd);
  _mm256_storeu_ps(low, lowFloat);
  return (unsigned)_mm256_movemask_ps(_mm256_cmp_ps(lowFloat, highFloat, _CMP_EQ_OQ));
}

// Lanes of angles inside +-kAngleLimit, as bits.
__attribute__((target("avx2"))) inline unsigned AnglesInRange4(__m128 angle) {
  return (unsigned)_mm_movemask_ps(_mm_cmp_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), angle),
                                              _mm_set1_ps(kAngleLimit), _CMP_LE_OQ));
}

__attribute__((target("avx2"))) inline unsigned AnglesInRange8(__m256 angle) {
  return (unsigned)_mm256_movemask_ps(
      _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), angle),
                    _mm256_set1_ps(kAngleLimit), _CMP_LE_OQ));
}

// Lanes whose argument lies in [kArgumentLow, kArgumentHigh] in magnitude.
__attribute__((target("avx2"))) inline __m256d ArgumentsInRange4(__m256d v) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
  return _mm256_and_pd(
      _mm256_cmp_pd(magnitude, _mm256_set1_pd(kArgumentLow), _CMP_GE_OQ),
      _mm256_cmp_pd(magnitude, _mm256_set1_pd(kArgumentHigh), _CMP_LE_OQ));
}

__attribute__((target("avx512f"))) inline __mmask8 ArgumentsInRange8(__m512d v) {
  const __m512d magnitude = _mm512_abs_pd(v);
  return _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(kArgumentLow), _CMP_GE_OQ) &
         _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(kArgumentHigh), _CMP_LE_OQ);
}

// Writes the settled values of a chunk and recomputes the others.
inline void StoreSineCosine(const float *angles, int n, const uint64_t settled,
                            const float *sine, const float *cosine, float *sines,
                            float *cosines) {
  if (settled == (n == 64 ? ~0ull : (1ull << n) - 1)) {
    std::memcpy(sines, sine, (size_t)n * sizeof(float));
    std::memcpy(cosines, cosine, (size_t)n * sizeof(float));
    return;
  }
  for (int i = 0; i < n; i++) {
    if (settled >> i & 1) {
      sines[i] = sine[i];
      cosines[i] = cosine[i];
    } else {
      ScalarSineCosine(angles[i], &sines[i], &cosines[i]);
    }
  }
}

inline void StoreArcTangent(const double *y, const double *x, int n, uint64_t settled,
                            const float *low, float *radians) {
  for (int i = 0; i < n; i++) {
    radians[i] = settled >> i & 1 ? low[i] : ScalarArcTangent(y[i], x[i]);
  }
}

// Where each lane's sine and cosine go.
inline void Pointers(double *s, double *c, int lanes, double **sinePointers,
                     double **cosinePointers) {
  for (int i = 0; i < lanes; i++) {
    sinePointers[i] = s + i;
    cosinePointers[i] = c + i;
  }
}

inline int ChunkLength(int count) {
  return count < kChunk ? count : kChunk;
}

__attribute__((target("avx2,fma"))) void SineCosineAvx2(const float *angles, int count,
                                                        float *sines, float *cosines) {
  for (; count > 0;
       count -= kChunk, angles += kChunk, sines += kChunk, cosines += kChunk) {
    const int n = ChunkLength(count), lanes = (n + 3) & ~3;
    alignas(32) float padded[kChunk];
    std::memcpy(padded, angles, (size_t)n * sizeof(float));
    for (int i = n; i < lanes; i++) padded[i] = 0.0f;
    alignas(32) double radians[kChunk], s[kChunk], c[kChunk];
    uint64_t settled = 0;
    for (int i = 0; i < lanes; i += 4) {
      const __m128 angle = _mm_load_ps(padded + i);
      _mm256_store_pd(radians + i, GbDegreesToRadians4(angle));
      settled |= (uint64_t)AnglesInRange4(angle) << i;
    }
    double *sinePointers[kChunk], *cosinePointers[kChunk];
    Pointers(s, c, lanes, sinePointers, cosinePointers);
    for (int i = 0; i < lanes; i += 4) {
      SinCos4(radians + i, sinePointers + i, cosinePointers + i);
    }
    alignas(32) float sine[kChunk], cosine[kChunk];
    for (int i = 0; i < lanes; i += 4) {
      settled &= ~((uint64_t)(~(Settled4(_mm256_load_pd(s + i), true, sine + i) &
                                Settled4(_mm256_load_pd(c + i), true, cosine + i)) &
                              0xF)
                   << i);
    }
    StoreSineCosine(angles, n, settled, sine, cosine, sines, cosines);
  }
}

__attribute__((target("avx512f"))) void SineCosineAvx512(const float *angles, int count,
                                                         float *sines, float *cosines) {
  for (; count > 0;
       count -= kChunk, angles += kChunk, sines += kChunk, cosines += kChunk) {
    const int n = ChunkLength(count), lanes = (n + 7) & ~7;
    alignas(32) float padded[kChunk];
    std::memcpy(padded, angles, (size_t)n * sizeof(float));
    for (int i = n; i < lanes; i++) padded[i] = 0.0f;
    alignas(64) double radians[kChunk], s[kChunk], c[kChunk];
    uint64_t settled = 0;
    for (int i = 0; i < lanes; i += 8) {
      const __m256 angle = _mm256_load_ps(padded + i);
      _mm512_store_pd(radians + i, GbDegreesToRadians8(angle));
      settled |= (uint64_t)AnglesInRange8(angle) << i;
    }
    double *sinePointers[kChunk], *cosinePointers[kChunk];
    Pointers(s, c, lanes, sinePointers, cosinePointers);
    for (int i = 0; i < lanes; i += 8) {
      SinCos8(radians + i, sinePointers + i, cosinePointers + i);
    }
    alignas(32) float sine[kChunk], cosine[kChunk];
    for (int i = 0; i < lanes; i += 8) {
      settled &= ~((uint64_t)(~(Settled8(_mm512_load_pd(s + i), true, sine + i) &
                                Settled8(_mm512_load_pd(c + i), true, cosine + i)) &
                              0xFF)
                   << i);
    }
    StoreSineCosine(angles, n, settled, sine, cosine, sines, cosines);
  }
}

__attribute__((target("avx2,fma"))) void ArcTangentAvx2(const double *y, const double *x,
                                                        int count, float *radians) {
  for (; count > 0; count -= kChunk, y += kChunk, x += kChunk, radians += kChunk) {
    const int n = ChunkLength(count), lanes = (n + 3) & ~3;
    alignas(32) double ys[kChunk], xs[kChunk], d[kChunk];
    std::memcpy(ys, y, (size_t)n * sizeof(double));
    std::memcpy(xs, x, (size_t)n * sizeof(double));
    for (int i = n; i < lanes; i++) ys[i] = xs[i] = 1.0;
    uint64_t settled = 0;
    const __m256d one = _mm256_set1_pd(1.0);
    for (int i = 0; i < lanes; i += 4) {
      const __m256d yv = _mm256_load_pd(ys + i), xv = _mm256_load_pd(xs + i);
      const __m256d inRange = _mm256_and_pd(ArgumentsInRange4(yv), ArgumentsInRange4(xv));
      _mm256_store_pd(ys + i, _mm256_blendv_pd(one, yv, inRange));
      _mm256_store_pd(xs + i, _mm256_blendv_pd(one, xv, inRange));
      settled |= (uint64_t)_mm256_movemask_pd(inRange) << i;
    }
    for (int i = 0; i < lanes; i += 4) {
      ArcTangent4(ys + i, xs + i, d + i);
    }
    alignas(32) float low[kChunk];
    for (int i = 0; i < lanes; i += 4) {
      settled &=
          ~((uint64_t)(~Settled4(_mm256_load_pd(d + i), false, low + i) & 0xF) << i);
    }
    StoreArcTangent(y, x, n, settled, low, radians);
  }
}

__attribute__((target("avx512f"))) void ArcTangentAvx512(const double *y, const double *x,
                                                         int count, float *radians) {
  for (; count > 0; count -= kChunk, y += kChunk, x += kChunk, radians += kChunk) {
    const int n = ChunkLength(count), lanes = (n + 7) & ~7;
    alignas(64) double ys[kChunk], xs[kChunk], d[kChunk];
    std::memcpy(ys, y, (size_t)n * sizeof(double));
    std::memcpy(xs, x, (size_t)n * sizeof(double));
    for (int i = n; i < lanes; i++) ys[i] = xs[i] = 1.0;
    uint64_t settled = 0;
    const __m512d one = _mm512_set1_pd(1.0);
    for (int i = 0; i < lanes; i += 8) {
      const __m512d yv = _mm512_load_pd(ys + i), xv = _mm512_load_pd(xs + i);
      const __mmask8 inRange = ArgumentsInRange8(yv) & ArgumentsInRange8(xv);
      _mm512_store_pd(ys + i, _mm512_mask_mov_pd(one, inRange, yv));
      _mm512_store_pd(xs + i, _mm512_mask_mov_pd(one, inRange, xv));
      settled |= (uint64_t)inRange << i;
    }
    for (int i = 0; i < lanes; i += 8) {
      ArcTangent8(ys + i, xs + i, d + i);
    }
    alignas(32) float low[kChunk];
    for (int i = 0; i < lanes; i += 8) {
      settled &=
          ~((uint64_t)(~Settled8(_mm512_load_pd(d + i), false, low + i) & 0xFF) << i);
    }
    StoreArcTangent(y, x, n, settled, low, radians);
  }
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
