#include "signal/signal_degree.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "indicators/indicator_bars.h"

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
#include "signal/signal_reference_data.inc"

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

}  // namespace
}  // namespace dovar7
