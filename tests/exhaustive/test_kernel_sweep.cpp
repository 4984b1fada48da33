// The exhaustive sweep of the kernels' vector paths (label "exhaustive", not in the quick
// suite; about a minute on two cores): every float angle in the range they serve, and
// tens of millions of arctangent pairs, against the scalar formulas, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BoKernel.h"
#include "KernelCases.h"

namespace {

using kernelcases::FromBits;

constexpr int kThreads = 2;
constexpr uint32_t kLimitBits = 0x44340000u;  // 720.0f

std::vector<BoKernelPath> VectorPaths() {
  std::vector<BoKernelPath> paths;
  for (BoKernelPath path : {BoKernelAvx2, BoKernelAvx512}) {
    if (BoKernelOffered(path)) paths.push_back(path);
  }
  return paths;
}

// Thread `part` of kThreads checks the magnitudes bits = part, part + kThreads, ... in
// batches, each magnitude with both signs; the first difference is kept.
void SweepAngles(int part, std::string *failure) {
  const std::vector<BoKernelPath> paths = VectorPaths();
  std::vector<float> angles;
  const uint32_t kBatch = 1u << 16;
  for (uint32_t start = part * kBatch; start <= kLimitBits && failure->empty();
       start += kThreads * kBatch) {
    angles.clear();
    for (uint32_t bits = start; bits < start + kBatch && bits <= kLimitBits; bits++) {
      angles.push_back(FromBits(bits));
      angles.push_back(FromBits(bits | 0x80000000u));
    }
    for (BoKernelPath path : paths) {
      std::string found = kernelcases::CheckSineCosine(path, angles);
      if (!found.empty()) *failure = "path " + std::to_string(path) + ": " + found;
    }
  }
}

// Runs the kThreads parts of a sweep at once; the first difference of each part.
std::vector<std::string> InParts(void (*sweep)(int, std::string *)) {
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int part = 0; part < kThreads; part++) {
    threads.emplace_back(sweep, part, &failures[part]);
  }
  for (std::thread &t : threads) t.join();
  return failures;
}

TEST(BoKernelSweep, EveryAngleInTheRange) {
  if (VectorPaths().empty()) GTEST_SKIP() << "no vector path on this processor";
  for (const std::string &failure : InParts(SweepAngles)) EXPECT_EQ(failure, "");
}

void SweepPairs(int part, std::string *failure) {
  const std::vector<BoKernelPath> paths = VectorPaths();
  std::mt19937_64 random(1000 + part);
  std::vector<double> y(1 << 16), x(1 << 16);
  for (int batch = 0; batch < 320 && failure->empty(); batch++) {
    for (size_t i = 0; i < y.size(); i++)
      kernelcases::ArcTangentPair(random, &y[i], &x[i]);
    for (BoKernelPath path : paths) {
      std::string found = kernelcases::CheckArcTangent(path, y, x);
      if (!found.empty()) *failure = "path " + std::to_string(path) + ": " + found;
    }
  }
}

// 2 x 320 x 65536: about 42 million pairs.
TEST(BoKernelSweep, TensOfMillionsOfArcTangentPairs) {
  if (VectorPaths().empty()) GTEST_SKIP() << "no vector path on this processor";
  for (const std::string &failure : InParts(SweepPairs)) EXPECT_EQ(failure, "");
}

}  // namespace
