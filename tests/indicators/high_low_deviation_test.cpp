#include "indicators/high_low_deviation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/expectations.h"
#include "testing/indicator_bars.h"
#include "util/error.h"

namespace dovar7 {
namespace {

using testing::BarsOf;
using testing::kUntouched;
using testing::UntouchedSeries;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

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
      // A NaN high is stored, not skipped: a finite value left in the slot
      // could pass a later test that a NaN fails.
      {"NaN high is stored", 100, 101, kNaN, 90, kNaN},
      {"NaN average compares false and is stored", kNaN, 101, 110, 90, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarSeries bars = BarsOf({.close = {c.close}, .high = {c.high}, .low = {c.low}});
    SingleSeries average{};
    average[1] = c.average;
    SingleSeries deviation = UntouchedSeries();
    HighLowDeviation(bars, 1, average, deviation);
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(deviation[1])) << deviation[1];
    } else {
      EXPECT_EQ(deviation[1], c.want);
    }
    EXPECT_EQ(deviation[0], kUntouched);
    EXPECT_EQ(deviation[2], kUntouched);
  }
}

// A deviation beyond the single range (a huge high over a tiny average) is an
// overflow naming the bar file.
TEST(HighLowDeviationTest, OverflowIsErrorSixNamingTheBarFile) {
  BarSeries bars = BarsOf({.close = {1}, .high = {3e38f}, .low = {0}});
  bars.file = "w/1/w1301";
  SingleSeries average{};
  average[1] = 1e-30f;
  SingleSeries deviation = UntouchedSeries();
  if (const auto e = testing::ExpectError([&] { HighLowDeviation(bars, 1, average, deviation); })) {
    EXPECT_EQ(e->number(), kOverflow);
    EXPECT_EQ(e->path(), bars.file);
  }
}

}  // namespace
}  // namespace dovar7
