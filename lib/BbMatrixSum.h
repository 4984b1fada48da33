// BbMatrixSum: the one order in which an element of a 4x4 matrix product is summed,
// shared by the vector module's BbMxMultLeft and the rotation arithmetic (GbRotation.h),
// so that every product in the project rounds alike. Internal to the project: built
// with the library and the program, not installed.
#ifndef TRELVIN_BBMATRIXSUM_H
#define TRELVIN_BBMATRIXSUM_H

#include "BbVector.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Element [i][j] of m x t in double, the four products summed in column order.
inline double BbMxElementSum(const BbMatrix *m, const BbMatrix *t, int i, int j) {
  double sum = (double)m->mx[i][0] * (double)t->mx[0][j];
  sum = sum + (double)m->mx[i][1] * (double)t->mx[1][j];
  sum = sum + (double)m->mx[i][2] * (double)t->mx[2][j];
  sum = sum + (double)m->mx[i][3] * (double)t->mx[3][j];
  return sum;
}

#if defined(__x86_64__)
// The same sum on four lanes (AVX2): lane by lane the products m0 x t0 to m3 x t3,
// added in the same order, each operation correctly rounded, so every lane gives
// BbMxElementSum's double; the Last form takes the product m3 x t3 already formed, for
// callers that form it once for several sums. The caller must be compiled for AVX2.
__attribute__((target("avx2"))) inline __m256d BbMxElementSumLast4(__m256d m0, __m256d t0,
                                                                   __m256d m1, __m256d t1,
                                                                   __m256d m2, __m256d t2,
                                                                   __m256d last) {
  __m256d sum = _mm256_mul_pd(m0, t0);
  sum = _mm256_add_pd(sum, _mm256_mul_pd(m1, t1));
  sum = _mm256_add_pd(sum, _mm256_mul_pd(m2, t2));
  sum = _mm256_add_pd(sum, last);
  return sum;
}

__attribute__((target("avx2"))) inline __m256d BbMxElementSum4(__m256d m0, __m256d t0,
                                                               __m256d m1, __m256d t1,
                                                               __m256d m2, __m256d t2,
                                                               __m256d m3, __m256d t3) {
  return BbMxElementSumLast4(m0, t0, m1, t1, m2, t2, _mm256_mul_pd(m3, t3));
}

// The same on eight lanes (AVX-512).
__attribute__((target("avx512f"))) inline __m512d BbMxElementSumLast8(
    __m512d m0, __m512d t0, __m512d m1, __m512d t1, __m512d m2, __m512d t2,
    __m512d last) {
  __m512d sum = _mm512_mul_pd(m0, t0);
  sum = _mm512_add_pd(sum, _mm512_mul_pd(m1, t1));
  sum = _mm512_add_pd(sum, _mm512_mul_pd(m2, t2));
  sum = _mm512_add_pd(sum, last);
  return sum;
}

__attribute__((target("avx512f"))) inline __m512d BbMxElementSum8(__m512d m0, __m512d t0,
                                                                  __m512d m1, __m512d t1,
                                                                  __m512d m2, __m512d t2,
                                                                  __m512d m3,
                                                                  __m512d t3) {
  return BbMxElementSumLast8(m0, t0, m1, t1, m2, t2, _mm512_mul_pd(m3, t3));
}

// BbMxElementSumLast4 and 8 where every factor is a float (held as a double) and the
// last product is a zero (+0 times a finite entry, as a work matrix's column 3 gives it
// in rows 0 to 2): each product of two floats is exact in double, and a fused
// multiply-add of an exact product rounds once, as the add of that product does; and a
// zero added last or first gives the same sum, zero signs included (a nonzero partial
// sum is unchanged by it; the sum comes out -0 in either order exactly when every term
// is -0, and an exact cancellation gives +0 either way). So these start from that zero
// and give the same double with three operations instead of five. The caller must be
// compiled for AVX2 with FMA (AVX-512F).
__attribute__((target("avx2,fma"))) inline __m256d BbMxElementSumOfFloatsLastZero4(
    __m256d m0, __m256d t0, __m256d m1, __m256d t1, __m256d m2, __m256d t2,
    __m256d lastZero) {
  __m256d sum = _mm256_fmadd_pd(m0, t0, lastZero);
  sum = _mm256_fmadd_pd(m1, t1, sum);
  sum = _mm256_fmadd_pd(m2, t2, sum);
  return sum;
}

__attribute__((target("avx512f"))) inline __m512d BbMxElementSumOfFloatsLastZero8(
    __m512d m0, __m512d t0, __m512d m1, __m512d t1, __m512d m2, __m512d t2,
    __m512d lastZero) {
  __m512d sum = _mm512_fmadd_pd(m0, t0, lastZero);
  sum = _mm512_fmadd_pd(m1, t1, sum);
  sum = _mm512_fmadd_pd(m2, t2, sum);
  return sum;
}
#endif

#endif
