// The exhaustive sweep of the scanner's exact decimal path (label "exhaustive", with the
// kernel sweep): 200 million decimal tokens of 1 to 19 significant digits (signs, leading
// zeros, exponents, points halfway between floats and their neighbours one unit away in
// the last digit, values next to FLT_MAX and the subnormals), and in one batch of eight
// tokens of 20 to 40 digits (multiples of 2^64 and of 10^19 among them), each read alone
// and in lines, against strtof, bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "DecimalCases.h"

namespace {

constexpr int kThreads = 2;
constexpr int kBatches = 2000000;  // per thread
constexpr int kTokens = 50;        // per batch

void Sweep(int part, std::string *failure) {
  decimalcases::Maker maker(5000 + part);
  for (int batch = 0; batch < kBatches && failure->empty(); batch++) {
    // One batch in eight mixes in tokens of 20 to 40 digits.
    *failure = decimalcases::CheckTokens(&maker, kTokens, batch % 8 == 0);
  }
}

TEST(BoMotionScanSweep, HundredsOfMillionsOfDecimalTokens) {
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int part = 0; part < kThreads; part++) {
    threads.emplace_back(Sweep, part, &failures[part]);
  }
  for (std::thread &t : threads) t.join();
  for (const std::string &failure : failures) EXPECT_EQ(failure, "");
}

}  // namespace
