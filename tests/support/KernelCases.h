// The vector paths of BoKernel against the scalar formulas, value by value: sweeps of
// float angles and streams of arctangent pairs of every kind that matters. Shared by the
// quick suite (samples) and the exhaustive one (everything); no test framework here.
#ifndef TRELVIN_KERNELCASES_H
#define TRELVIN_KERNELCASES_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "BoKernel.h"
#include "FloatBits.h"
#include "GbRotation.h"

namespace kernelcases {

using floatbits::Bits;
using floatbits::FromBits;

// Equal bits, or both NaN.
inline bool Same(float a, float b) {
  return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b));
}

// The first angle of `angles` whose sine or cosine by `path` differs from the scalar
// formula, described; empty when all agree.
inline std::string CheckSineCosine(BoKernelPath path, const std::vector<float> &angles) {
  const int count = static_cast<int>(angles.size());
  std::vector<float> sines(angles.size()), cosines(angles.size());
  BoKernelSineCosine(path, angles.data(), count, sines.data(), cosines.data());
  for (int i = 0; i < count; i++) {
    const double radians = GbDegreesToRadians(angles[i]);
    const float sine = (float)GbSnap(std::sin(radians));
    const float cosine = (float)GbSnap(std::cos(radians));
    if (!Same(sines[i], sine) || !Same(cosines[i], cosine)) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "angle %.9g (0x%08x): sine 0x%08x, expected 0x%08x; cosine 0x%08x, "
                    "expected 0x%08x",
                    angles[i], Bits(angles[i]), Bits(sines[i]), Bits(sine),
                    Bits(cosines[i]), Bits(cosine));
      return text;
    }
  }
  return "";
}

// The same for arctangent pairs.
inline std::string CheckArcTangent(BoKernelPath path, const std::vector<double> &y,
                                   const std::vector<double> &x) {
  const int count = static_cast<int>(y.size());
  std::vector<float> radians(y.size());
  BoKernelArcTangent(path, y.data(), x.data(), count, radians.data());
  for (int i = 0; i < count; i++) {
    const float expected = (float)std::atan2(y[i], x[i]);
    if (!Same(radians[i], expected)) {
      char text[200];
      std::snprintf(text, sizeof text, "atan2(%a, %a): 0x%08x, expected 0x%08x", y[i],
                    x[i], Bits(radians[i]), Bits(expected));
      return text;
    }
  }
  return "";
}

// One arctangent pair of a kind picked at random: matrix-like entries, special values
// (zeros of both signs, +-1, tiny and subnormal floats, the largest float, infinities,
// NaN), equal magnitudes, the Z-Y-X reading's theta pair (an entry against the square
// root of two others' squares), random float bit patterns, and pairs whose arctangent
// lies next to a boundary between two floats (next to the midpoint of two neighbours,
// with double arguments, and the same rounded to float).
inline void ArcTangentPair(std::mt19937_64 &random, double *y, double *x) {
  static const float specials[] = {0.0f,
                                   -0.0f,
                                   1.0f,
                                   -1.0f,
                                   1e-45f,
                                   -1e-45f,
                                   1e-40f,
                                   -3e-39f,
                                   std::numeric_limits<float>::min(),
                                   -std::numeric_limits<float>::min(),
                                   std::numeric_limits<float>::max(),
                                   -std::numeric_limits<float>::max(),
                                   1e-7f,
                                   -1e-30f,
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN()};
  const int nspecials = sizeof specials / sizeof specials[0];
  std::uniform_real_distribution<float> entry(-1.0f, 1.0f);
  std::uniform_real_distribution<float> angle(-3.1415926f, 3.1415926f);
  const uint64_t pick = random() % 8;
  if (pick == 0) {
    *y = specials[random() % nspecials];
    *x = random() % 2 ? (double)specials[random() % nspecials] : (double)entry(random);
    if (random() % 2) std::swap(*y, *x);
  } else if (pick == 1) {
    const float magnitude = random() % 2 ? entry(random) : specials[random() % nspecials];
    *y = random() % 2 ? magnitude : -magnitude;
    *x = random() % 2 ? magnitude : -magnitude;
  } else if (pick == 2) {
    const double c0 = entry(random), c1 = entry(random);
    double sumOfSquares = c0 * c0;
    sumOfSquares = sumOfSquares + c1 * c1;
    *y = (double)(-entry(random));
    *x = (double)(float)std::sqrt(sumOfSquares);
  } else if (pick == 3) {
    *y = FromBits(static_cast<uint32_t>(random()));
    *x = FromBits(static_cast<uint32_t>(random()));
  } else if (pick == 4 || pick == 5) {
    const float low = angle(random);
    const float high = std::nextafter(low, 4.0f);
    const double midpoint = ((double)low + (double)high) / 2.0;
    const double scale = std::ldexp(1.0, static_cast<int>(random() % 200) - 100);
    *y = scale * std::sin(midpoint);
    *x = scale * std::cos(midpoint);
    if (pick == 5) {
      *y = (double)(float)*y;
      *x = (double)(float)*x;
    }
  } else {
    *y = entry(random);
    *x = entry(random);
  }
}

}  // namespace kernelcases

#endif
