// The vector paths of the kernels against the scalar formulas, on samples: every 4099th
// float angle of the swept range and the special angles around it, and a million
// arctangent pairs. The exhaustive suite (label "exhaustive") sweeps every angle.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "BoKernel.h"
#include "KernelCases.h"

namespace {

using kernelcases::CheckArcTangent;
using kernelcases::CheckSineCosine;
using kernelcases::FromBits;

const BoKernelPath kPaths[] = {BoKernelScalar, BoKernelAvx2, BoKernelAvx512};

TEST(BoKernel, SineCosineMatchesTheScalarFormula) {
  std::vector<float> angles = {0.0f,
                               -0.0f,
                               90.0f,
                               -90.0f,
                               180.0f,
                               -180.0f,
                               270.0f,
                               360.0f,
                               720.0f,
                               -720.0f,
                               720.0001f,
                               1890.0f,
                               1e-30f,
                               -1e-45f,
                               1e30f,
                               -3e38f,
                               5e-5f,
                               -5.7e-5f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  for (uint32_t bits = 0; bits <= 0x44340000u; bits += 4099) {  // 0x44340000 is 720
    angles.push_back(FromBits(bits));
    angles.push_back(-FromBits(bits));
  }
  for (BoKernelPath path : kPaths) {
    if (!BoKernelOffered(path)) continue;
    // Whole chunks and a ragged end, and every short length.
    EXPECT_EQ(CheckSineCosine(path, angles), "") << "path " << path;
    for (size_t n = 1; n <= 17; n++) {
      std::vector<float> head(angles.begin(), angles.begin() + n);
      EXPECT_EQ(CheckSineCosine(path, head), "") << "path " << path << ", " << n;
    }
  }
}

TEST(BoKernel, ArcTangentMatchesTheScalarFormula) {
  std::mt19937_64 random(13);
  std::vector<double> y(4093), x(4093);  // not a whole number of chunks
  for (int batch = 0; batch < 250; batch++) {
    for (size_t i = 0; i < y.size(); i++)
      kernelcases::ArcTangentPair(random, &y[i], &x[i]);
    for (BoKernelPath path : kPaths) {
      if (!BoKernelOffered(path)) continue;
      ASSERT_EQ(CheckArcTangent(path, y, x), "") << "path " << path;
    }
  }
}

// The words of the first "flags" line of /proc/cpuinfo, each between blanks.
std::string ProcessorFlags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    std::string flags = " ";
    flags.append(line, line.find(':') + 1);
    flags.push_back(' ');
    return flags;
  }
  return " ";
}

// The paths offered are those the processor's flags allow, so that none drops out of
// the tests above unseen, and the best one is the widest offered.
TEST(BoKernel, OffersThePathsTheProcessorHas) {
  const std::string flags = ProcessorFlags();
  auto has = [&](const char *flag) {
    std::string word = " ";
    word += flag;
    word += ' ';
    return flags.find(word) != std::string::npos;
  };
#if defined(__x86_64__)
  EXPECT_EQ(BoKernelOffered(BoKernelAvx2), has("avx2") && has("fma")) << flags;
  EXPECT_EQ(BoKernelOffered(BoKernelAvx512), has("avx512f")) << flags;
#else
  (void)has;
  EXPECT_FALSE(BoKernelOffered(BoKernelAvx2));
  EXPECT_FALSE(BoKernelOffered(BoKernelAvx512));
#endif
  EXPECT_TRUE(BoKernelOffered(BoKernelScalar));
  const BoKernelPath widest = BoKernelOffered(BoKernelAvx512) ? BoKernelAvx512
                              : BoKernelOffered(BoKernelAvx2) ? BoKernelAvx2
                                                              : BoKernelScalar;
  EXPECT_EQ(BoKernelBest(), widest);
}

// A request for a path runs that path and no other: the scalar one above all, the only
// one a processor without the vector instruction sets can run. Every kernel reports the
// path that served it.
TEST(BoKernel, AForcedPathServesTheCall) {
  EXPECT_TRUE(BoKernelOffered(BoKernelScalar));
  EXPECT_TRUE(BoKernelOffered(BoKernelBest()));
#if !defined(__x86_64__)
  EXPECT_EQ(BoKernelBest(), BoKernelScalar);
#endif
  const std::vector<float> angles(70, 30.0f);  // a whole chunk and a ragged end
  const std::vector<double> y(70, 0.5), x(70, 2.0);
  std::vector<float> sines(70), cosines(70), radians(70);
  for (BoKernelPath path : kPaths) {
    if (!BoKernelOffered(path)) continue;
    for (int count : {1, 70}) {
      EXPECT_EQ(
          BoKernelSineCosine(path, angles.data(), count, sines.data(), cosines.data()),
          path)
          << "sine and cosine, path " << path << ", " << count << " values";
      EXPECT_EQ(BoKernelArcTangent(path, y.data(), x.data(), count, radians.data()), path)
          << "arctangent, path " << path << ", " << count << " values";
    }
  }
}

}  // namespace
