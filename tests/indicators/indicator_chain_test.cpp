// The three primitives chained as the weekly stage runs them: average,
// deviation, smoothing with period 13, weight 2 and length 12.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "indicators/high_low_deviation.h"
#include "indicators/smooth_deviation.h"
#include "indicators/volume_weighted_average.h"
#include "testing/indicator_bars.h"

namespace dovar7 {
namespace {

using testing::kUntouched;
using testing::UntouchedSeries;
using testing::WrittenSlots;

using Ranges = std::vector<std::pair<int, int>>;

std::vector<int> Expand(const Ranges& ranges) {
  std::vector<int> slots;
  for (const auto& [from, to] : ranges) {
    for (int k = from; k <= to; ++k) slots.push_back(k);
  }
  return slots;
}

// Bars first..300 with varying closes and volumes; the bars before the first
// hold zero prices and the volume of 1 that loading gives them.
BarSeries VaryingBars(int first) {
  BarSeries bars;
  for (int k = 1; k <= kBarCount; ++k) {
    bars.volume[k] = 1;
    if (k < first) continue;
    bars.adj_close[k] = static_cast<float>(100 + k % 7);
    bars.adj_high[k] = bars.adj_close[k] + 2;
    bars.adj_low[k] = bars.adj_close[k] - 3;
    bars.volume[k] = 1000 + k;
  }
  bars.first_bar = static_cast<float>(first);
  bars.last_bar = kBarCount;
  return bars;
}

TEST(IndicatorChainTest, SlotsWrittenDependOnFirstBar) {
  struct Case {
    const char* name;
    int first_bar;
    Ranges average, deviation, smoothed;
  };
  // The caller's average series holds a stale value at bar 20, as the run's
  // series do from an earlier instrument: the deviation reads it wherever the
  // new average does not reach.
  const Case cases[] = {
      {"first bar 1", 1, {{13, 300}}, {{13, 300}}, {{13, 300}}},
      {"first bar 40", 40, {{52, 300}}, {{20, 20}, {52, 300}}, {{52, 300}}},
      // 290 + 12 = 302 > 300: no average; the smoothing seed would lie beyond
      // the last slot, so it writes nothing either.
      {"first bar 290", 290, {}, {{20, 20}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarSeries bars = VaryingBars(c.first_bar);
    constexpr float kStale = 50;
    SingleSeries average{};
    average[20] = kStale;
    SingleSeries deviation = UntouchedSeries();
    SingleSeries smoothed = UntouchedSeries();
    VolumeWeightedAverage(bars, 13, average);
    HighLowDeviation(bars, 13, average, deviation);
    SmoothDeviation(bars, 13, deviation, smoothed, 2, 12);

    std::vector<int> average_written;
    for (int k = 0; k < kBarSlots; ++k) {
      if (average[k] != 0 && !(k == 20 && average[k] == kStale)) average_written.push_back(k);
    }
    EXPECT_EQ(average_written, Expand(c.average));
    EXPECT_EQ(WrittenSlots(deviation), Expand(c.deviation));
    EXPECT_EQ(WrittenSlots(smoothed), Expand(c.smoothed));
    if (!c.smoothed.empty()) {
      const int seed = c.smoothed.front().first;
      EXPECT_EQ(smoothed[seed], deviation[seed]);
    }
  }
}

// Every close 100, every volume 1, every low 95: the close equals its average,
// so the low gives -5 everywhere, and the smoothing of -5 stays -5.
TEST(IndicatorChainTest, ConstantBarsGiveMinusFive) {
  BarSeries bars;
  for (int k = 1; k <= kBarCount; ++k) {
    bars.adj_close[k] = 100;
    bars.adj_high[k] = 105;
    bars.adj_low[k] = 95;
    bars.volume[k] = 1;
  }
  bars.first_bar = 1;
  bars.last_bar = kBarCount;
  SingleSeries average{};
  SingleSeries deviation = UntouchedSeries();
  SingleSeries smoothed = UntouchedSeries();
  VolumeWeightedAverage(bars, 13, average);
  HighLowDeviation(bars, 13, average, deviation);
  SmoothDeviation(bars, 13, deviation, smoothed, 2, 12);
  for (int k = 13; k <= kBarCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(average[k], 100);
    EXPECT_EQ(deviation[k], -5);
    EXPECT_EQ(smoothed[k], -5);
  }
  EXPECT_EQ(deviation[301], kUntouched);
  EXPECT_EQ(smoothed[301], kUntouched);
}

}  // namespace
}  // namespace dovar7
