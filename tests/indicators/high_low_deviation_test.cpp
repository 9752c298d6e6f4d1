#include "indicators/high_low_deviation.h"

#include <gtest/gtest.h>

#include "indicators/indicator_bars.h"

namespace dovar7 {
namespace {

using testing::BarsOf;
using testing::kUntouched;
using testing::UntouchedSeries;

TEST(HighLowDeviationTest, ExtremeChosenByCloseAgainstAverage) {
  struct Case {
    const char* name;
    float average, close, high, low;
    float want;
  };
  const Case cases[] = {
      {"close above average takes the high", 100, 101, 110, 90, 10},
      {"close equal to average takes the low", 100, 100, 110, 95, -5},
      {"close below average takes the low", 100, 99, 110, 90, -10},
      // In single steps the result would be 7.3044834f.
      {"quotient and percent in double", 251.9f, 260, 270.3f, 250, 7.30448389f},
      {"zero average is skipped", 0, 100, 110, 90, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarSeries bars = BarsOf({.close = {c.close}, .high = {c.high}, .low = {c.low}});
    SingleSeries average{};
    average[1] = c.average;
    SingleSeries deviation = UntouchedSeries();
    HighLowDeviation(bars, 1, average, deviation);
    EXPECT_EQ(deviation[1], c.want);
    EXPECT_EQ(deviation[0], kUntouched);
    EXPECT_EQ(deviation[2], kUntouched);
  }
}

}  // namespace
}  // namespace dovar7
