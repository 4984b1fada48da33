// BoKernel: the sines, cosines and arctangents of a motion row, many values per call.
// Every path gives the same floats, bit for bit, as the scalar formulas the library's
// rotations and Euler readings use; the vector paths only get there faster.
#ifndef TRELVIN_BOKERNEL_H
#define TRELVIN_BOKERNEL_H

// How the values are computed: glibc's scalar sin, cos and atan2 one value at a time, or
// four or eight at a time (AVX2 with FMA, AVX-512) with this module's own polynomials.
typedef enum _BoKernelPath { BoKernelScalar, BoKernelAvx2, BoKernelAvx512 } BoKernelPath;

// True when this processor can run `path` (BoKernelScalar always).
bool BoKernelOffered(BoKernelPath path);

// The fastest path this processor offers.
BoKernelPath BoKernelBest(void);

// For each of the `count` angles in degrees: sines[i] and cosines[i] are the sine and
// cosine of a rotation by angles[i] as GbXformRotateDeg takes them, rounded to float:
// (float)GbSnap(sin(r)) and (float)GbSnap(cos(r)) with r = GbDegreesToRadians(angles[i]),
// bit for bit, for every float (NaN and infinities included). `path` must be offered.
// Returns the path that computed the values.
BoKernelPath BoKernelSineCosine(BoKernelPath path, const float *angles, int count,
                                float *sines, float *cosines);

// For each of the `count` pairs: radians[i] is (float)atan2(y[i], x[i]), bit for bit,
// for every pair of doubles. `path` must be offered. Returns the path that computed the
// values.
BoKernelPath BoKernelArcTangent(BoKernelPath path, const double *y, const double *x,
                                int count, float *radians);

#endif
