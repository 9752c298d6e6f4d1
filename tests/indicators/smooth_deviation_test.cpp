/*
 * Checks SmoothDeviation over two bars from bar 1. Slot 1 takes the deviation as its seed. Slot 2
 * moves toward the next deviation by weight/(length + 1) of the gap. Slots 0 and 3 must stay
 * untouched.
 */
#include "indicators/smooth_deviation.h"

#include <gtest/gtest.h>

#include "testing/indicator_bars.h"

namespace dovar7 {
namespace {

using testing::BarsOf;
using testing::kUntouched;
using testing::UntouchedSeries;

// Seeds at bar 1 and takes one step to bar 2.
TEST(SmoothDeviationTest, OneStepFromTheSeed) {
  struct Case {
    const char* name;
    float seed, next, weight, length;
    float want;
  };
  // Worked: weight 2 and length 12 give 2/13, so 0 + 2/13 × (13 − 0) = 2; weight 1 and length 2
  // give 3 + (6 − 3)/3 = 4.
  const Case cases[] = {
      {"factor 2/13 moves 0 to 2 toward 13", 0, 13, 2, 12, 2},
      // Rounding after each step instead would give 7.7230768f.
      {"multiply, divide and add in double", 9.8f, -3.7f, 2, 12, 7.7230773f},
      {"weight 1 length 2 moves a third", 3, 6, 1, 2, 4},
      {"divisor length + 1 of 0 skips the step", 3, 6, 2, -1, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarSeries bars = BarsOf({.close = {1, 1}});
    SingleSeries deviation{};
    deviation[1] = c.seed;
    deviation[2] = c.next;
    SingleSeries smoothed = UntouchedSeries();
    SmoothDeviation(bars, 1, deviation, smoothed, c.weight, c.length);
    EXPECT_EQ(smoothed[0], kUntouched);
    EXPECT_EQ(smoothed[1], c.seed);
    // Where length + 1 is 0, the step is skipped and slot 2 keeps kUntouched.
    EXPECT_EQ(smoothed[2], c.want);
    EXPECT_EQ(smoothed[3], kUntouched);
  }
}

}  // namespace
}  // namespace dovar7
