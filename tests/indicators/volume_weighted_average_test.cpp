#include "indicators/volume_weighted_average.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "testing/expectations.h"
#include "testing/indicator_bars.h"
#include "util/error.h"

namespace dovar7 {
namespace {

using testing::BarsOf;
using testing::kUntouched;
using testing::UntouchedSeries;

constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(VolumeWeightedAverageTest, RunningSumsAndUnwrittenBars) {
  struct Case {
    const char* name;
    std::vector<float> close;
    std::vector<double> volume;
    float period;
    std::vector<float> want;  // slots 1..n; kUntouched where nothing is written
  };
  const Case cases[] = {
      {"weights by volume", {10, 20, 30, 40}, {1, 3, 1, 1}, 2, {kUntouched, 17.5f, 22.5f, 35}},
      {"period 1 is the close", {7, 8}, {5, 9}, 1, {7, 8}},
      // The volume sum is a single: 2^24 + 1 rounds to 2^24 and adding 1 does not
      // move it, so closes of 1 average 1 + 2^-23. Sliding on, the float sum
      // reaches 0 (bars 3 and 4 unwritten) and then 2 where the true sum is 4:
      // bar 5 averages 2, not 1.
      {"float volume sum drifts past 2^24",
       {1, 1, 1, 1, 1},
       {16777217, 1, 1, 1, 3},
       2,
       {kUntouched, 1.00000012f, kUntouched, kUntouched, 2}},
      // 16777218 - 1 + 1 in double is 16777218 again; rounding to single after
      // the subtraction as well would give 16777216 and an average above 1.
      {"volume sum rounded once per slide",
       {1, 1, 1, 1},
       {1, 1, 16777216, 1},
       3,
       {kUntouched, kUntouched, 1, 1}},
      {"zero volume sum leaves the bar and goes on",
       {10, 20, 30},
       {1, -1, 2},
       2,
       {kUntouched, kUntouched, 40}},
      {"a NaN close is averaged as it comes",
       {10, kNaN, 30},
       {1, 1, 1},
       2,
       {kUntouched, kNaN, kNaN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarSeries bars = BarsOf({.close = c.close, .volume = c.volume});
    SingleSeries average = UntouchedSeries();
    VolumeWeightedAverage(bars, c.period, average);
    EXPECT_EQ(average[0], kUntouched);
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      SCOPED_TRACE(i + 1);
      if (std::isnan(c.want[i])) {
        EXPECT_TRUE(std::isnan(average[i + 1])) << average[i + 1];
      } else {
        EXPECT_EQ(average[i + 1], c.want[i]);
      }
    }
    EXPECT_EQ(average[c.want.size() + 1], kUntouched);
  }
}

// A step beyond the range of its variable is an overflow that names the bar
// file; nothing is skipped or stored as an infinity.
TEST(VolumeWeightedAverageTest, OverflowIsErrorSixNamingTheBarFile) {
  struct Case {
    const char* name;
    std::vector<float> close;
    std::vector<double> volume;
  };
  const Case cases[] = {
      {"volume sum beyond single", {1, 1}, {2e38, 2e38}},
      {"average beyond single", {kMax, kMax}, {16777217, 1}},
      {"price-volume product beyond double", {1e30f, 1}, {1e300, 1}},
      {"volume sum beyond single while sliding", {1, 1, 1}, {1, 3.4e38, 3.4e38}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarSeries bars = BarsOf({.close = c.close, .volume = c.volume});
    bars.file = "w/1/w1301";
    SingleSeries average = UntouchedSeries();
    if (const auto e = testing::ExpectError([&] { VolumeWeightedAverage(bars, 2, average); })) {
      EXPECT_EQ(e->number(), kOverflow);
      EXPECT_EQ(e->path(), bars.file);
    }
  }
}

}  // namespace
}  // namespace dovar7
