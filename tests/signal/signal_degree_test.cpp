#include "signal/signal_degree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "testing/indicator_bars.h"

namespace dovar7 {
namespace {

using testing::BarsOf;

struct ReferenceBar {
  float open, high, low, close;
  double volume;
};
struct ReferenceRow {
  std::array<float, kSignalSeriesCount> values;  // in scale order
  float degree;                                  // 0 below bar 31
};
#include "signal_reference_data.inc"

BarSeries ReferenceBars() {
  BarSeries bars;
  for (int k = 1; k <= kReferenceLastBar; ++k) {
    const ReferenceBar& bar = kReferenceBars[k - 1];
    bars.adj_open[k] = bar.open;
    bars.adj_high[k] = bar.high;
    bars.adj_low[k] = bar.low;
    bars.adj_close[k] = bar.close;
    bars.volume[k] = bar.volume;
  }
  return bars;
}

// 120 weekly bars whose prices begin at bar 20, with large volumes, candles
// closing at their open and four bars without volume, against the nine series
// and the signal degree of signal_reference.py at every bar.
TEST(ComputeSignalDegreeTest, MatchesTheReferenceAtEveryBar) {
  const BarSeries bars = ReferenceBars();
  constexpr float kUntouched = -1;
  SingleSeries degree;
  degree.fill(kUntouched);
  SignalSeries series;
  ComputeSignalDegree(bars, degree, static_cast<float>(kReferenceLastBar), &series);
  for (int k = 1; k <= kReferenceLastBar; ++k) {
    SCOPED_TRACE(k);
    const ReferenceRow& row = kReferenceRows[k - 1];
    EXPECT_EQ(SignalValuesAt(series, k), row.values);
    EXPECT_EQ(degree[k], k >= 31 ? row.degree : kUntouched);
    if (k >= kFirstSignalDegreeBar) {
      EXPECT_EQ(SignalDegreeAt(series, k), row.degree);
    }
  }
  EXPECT_EQ(degree[kReferenceLastBar + 1], kUntouched);
  EXPECT_EQ(SignalValuesAt(series, kReferenceLastBar + 1), (std::array<float, 9>{}));
}

// The 4-bar pass writes nothing where its window has no volume, so Vwma4 keeps
// the 13-bar average of the first pass there and the spread is 0, not -100.
TEST(ComputeSignalDegreeTest, FourBarsWithoutVolumeGiveNoSpread) {
  struct Case {
    const char* name;
    double volume_10_to_13;
    float want_spread;
  };
  const Case cases[] = {
      {"bars 10..13 without volume", 0, 0},
      // (21.5 - 17) / 17 * 100: the 4-bar against the 13-bar average.
      {"bars 10..13 with volume", 1000, 26.4705887f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> close;
    std::vector<double> volume;
    for (int k = 1; k <= 13; ++k) {
      close.push_back(static_cast<float>(10 + k));
      volume.push_back(k >= 10 ? c.volume_10_to_13 : 1000);
    }
    SingleSeries degree{};
    SignalSeries series;
    ComputeSignalDegree(BarsOf({.close = close, .volume = volume}), degree, 13, &series);
    EXPECT_EQ(series.smoothed_vwma_spread[13], c.want_spread);
  }
}

// The 26-bar close average is a single-precision running sum: 2^24 swallows
// the closes of 1, and once it leaves the window the average is 1/26 where a
// double sum would give 1 and a deviation of 0.
TEST(ComputeSignalDegreeTest, CloseDeviationFromTheSingleRunningSum) {
  std::vector<float> close(27, 1);
  close[0] = 16777216;
  SingleSeries degree{};
  SignalSeries series;
  ComputeSignalDegree(BarsOf({.close = close, .volume = std::vector<double>(27, 1)}), degree, 27,
                      &series);
  EXPECT_EQ(series.close_deviation26[26], 0);
  EXPECT_EQ(series.close_deviation26[27], 2500);
}

// Bar 27's step of the close sum, (3e38 - 1e38) + 2e38, overflows in its
// addition: neither the average nor the deviation of bar 27 is stored, where
// the subtraction alone would give an average of 2e38 / 26 and a deviation of
// 2500.
TEST(ComputeSignalDegreeTest, CloseDeviationOfAnOverflowingStepIsNotStored) {
  std::vector<float> close(27, 0);
  close[0] = 1e38f;
  close[1] = 2e38f;
  close[26] = 2e38f;
  SingleSeries degree{};
  SignalSeries series;
  ComputeSignalDegree(BarsOf({.close = close, .volume = std::vector<double>(27, 1)}), degree, 27,
                      &series);
  EXPECT_EQ(series.close_deviation26[27], 0);
  EXPECT_EQ(SignalValuesAt(series, 27)[8], 0);  // the explain file's CloseDeviation26
}

// An evaluation bar beyond the arrays computes and scores nothing; one below
// a series' first bar leaves that series at zero.
TEST(ComputeSignalDegreeTest, EvaluationBarOutsideTheSlots) {
  struct Case {
    const char* name;
    float evaluation_bar;
  };
  const Case cases[] = {
      {"302", 302},
      {"far beyond", 1e30f},
      {"not a number", std::numeric_limits<float>::quiet_NaN()},
      {"negative", -5},
      {"below every first bar", 6},
  };
  const BarSeries bars = ReferenceBars();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SingleSeries degree;
    degree.fill(-1);
    SignalSeries series;
    series.rsi14.fill(7);  // stale content from an earlier call must not survive
    ComputeSignalDegree(bars, degree, c.evaluation_bar, &series);
    for (int k = 0; k < kBarSlots; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(degree[k], -1);
      EXPECT_EQ(SignalValuesAt(series, k), (std::array<float, 9>{}));
    }
  }
}

// Scoring runs up to the evaluation bar, including the last slot.
TEST(ComputeSignalDegreeTest, ScoresBarsThirtyOneToTheEvaluationBar) {
  const BarSeries bars = ReferenceBars();
  for (const int evaluation_bar : {31, 120, 301}) {
    SCOPED_TRACE(evaluation_bar);
    SingleSeries degree;
    degree.fill(-1);
    ComputeSignalDegree(bars, degree, static_cast<float>(evaluation_bar));
    for (int k = 0; k < kBarSlots; ++k) {
      SCOPED_TRACE(k);
      if (k < 31 || k > evaluation_bar) {
        EXPECT_EQ(degree[k], -1);
      } else if (k <= kReferenceLastBar) {
        EXPECT_EQ(degree[k], kReferenceRows[k - 1].degree);
      } else {
        EXPECT_GE(degree[k], 0);
        EXPECT_LE(degree[k], 100);
      }
    }
  }
}

// A history screens many weeks of one instrument from one computation at its
// latest week, so no value at a bar may depend on the bars after it. Weekly
// bars with flat stretches, weeks without volume, a falling candle run and a
// close so large that the running close sum overflows late (which sends the
// 26-bar average down its other path) are computed at every evaluation bar
// and compared bit for bit with the computation at the last slot.
TEST(ComputeSignalDegreeTest, NoBarDependsOnTheBarsAfterIt) {
  BarSeries bars;
  float close = 500;
  for (int k = 1; k <= kBarCount; ++k) {
    if (k < 12) continue;  // listed at bar 12
    const float move = static_cast<float>((k * 37) % 23 - 11) / 100.0f;
    const float next = (k >= 150 && k < 160) ? close : close * (1 + move);
    bars.adj_open[k] = (k >= 200 && k < 215) ? next * 1.02f : close;
    bars.adj_close[k] = next;
    bars.adj_high[k] = std::max(bars.adj_open[k], next) * 1.01f;
    bars.adj_low[k] = std::min(bars.adj_open[k], next) * 0.99f;
    bars.volume[k] = (k >= 90 && k < 96) ? 0 : 1000.0 + (k * 7919) % 5000;
    close = next;
  }
  bars.adj_close[260] = 3e38f;
  bars.adj_close[261] = 3e38f;

  const auto bits = [](const SingleSeries& series, int k) {
    return std::bit_cast<std::uint32_t>(series[k]);
  };
  SingleSeries full_degree{};
  SignalSeries full;
  ComputeSignalDegree(bars, full_degree, kBarSlots - 1, &full);
  // Scored one bar at a time, from the series alone, the degree is the same;
  // so it is from any first bar on when the windowed series start there.
  for (const int first_bar : {0, 31, 32, 100, 261, 262, 301}) {
    SCOPED_TRACE("first bar " + std::to_string(first_bar));
    SignalSeries alone;
    ASSERT_TRUE(ComputeSignalSeries(bars, kBarSlots - 1, alone, first_bar));
    for (int k = std::max(kFirstSignalDegreeBar, first_bar); k <= kBarSlots - 1; ++k) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(SignalDegreeAt(alone, k)), bits(full_degree, k))
          << "bar " << k;
    }
  }
  for (int evaluation_bar = 31; evaluation_bar <= kBarSlots - 1; ++evaluation_bar) {
    SCOPED_TRACE(evaluation_bar);
    SingleSeries degree{};
    SignalSeries series;
    ComputeSignalDegree(bars, degree, static_cast<float>(evaluation_bar), &series);
    for (int k = 1; k <= evaluation_bar; ++k) {
      ASSERT_EQ(bits(degree, k), bits(full_degree, k)) << "bar " << k;
      const auto got = SignalValuesAt(series, k), want = SignalValuesAt(full, k);
      for (int s = 0; s < kSignalSeriesCount; ++s) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[s]), std::bit_cast<std::uint32_t>(want[s]))
            << kSignalSeriesNames[s] << " at bar " << k;
      }
    }
  }
}

}  // namespace
}  // namespace dovar7
