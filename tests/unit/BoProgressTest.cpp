// The progress line's share of the work, as the conversion shows it.
#include <gtest/gtest.h>

#include "BoProgress.h"

namespace {

// Whole percents rounded down, never above 100 nor below 0: a line that says 100% while
// rows are left, or 1% before any, tells the user something false.
TEST(BoProgress, PercentIsTheShareRoundedDown) {
  const struct {
    long long done, size;
    int percent;
  } cases[] = {
      {0, 100, 0},
      {1, 100, 1},
      {99, 100, 99},
      {100, 100, 100},
      {150, 100, 100},
      {-1, 100, 0},
      {1, 3, 33},
      {2, 3, 66},
      {1, 1000, 0},
      {999, 1000, 99},
      {5000000000LL, 10000000000LL, 50},
  };
  for (const auto &c : cases)
    EXPECT_EQ(BoProgressPercent(c.done, c.size), c.percent) << c.done << " of " << c.size;
}

}  // namespace
