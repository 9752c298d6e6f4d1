/*
 * Tests how the nine signal series are scored at a bar: each value gets a band score from its
 * scale's thresholds, and the nine scores combine into a signal degree. kScaleOrder maps a scale
 * index to its member of SignalSeries, and SetValues uses it to place test values, so one index
 * addresses a value, its scale and its score alike. The tests check every band edge of every
 * scale, a few whole bars traced to their degree, which slots ScoreSignalDegree writes for a given
 * evaluation bar, and the zeros returned for bars outside the slots.
 */
#include "signal/signal_scoring.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace dovar7 {
namespace {

using Values = std::array<float, kSignalSeriesCount>;

// The series in the order of the scale table, as the scoring adds them.
constexpr std::array<SingleSeries SignalSeries::*, kSignalSeriesCount> kScaleOrder = {
    &SignalSeries::smoothed_high_low_deviation13,
    &SignalSeries::smoothed_turnover_deviation,
    &SignalSeries::smoothed_vwma_spread,
    &SignalSeries::rci9,
    &SignalSeries::rsi14,
    &SignalSeries::psycho_line12,
    &SignalSeries::candle_volume_balance6,
    &SignalSeries::percent_r30,
    &SignalSeries::close_deviation26,
};

// Sets the nine values, in scale order, at bars first..last.
void SetValues(SignalSeries& series, int first, int last, const Values& values) {
  // Index s of values goes to the series kScaleOrder[s], so a Values literal reads in scale order.
  for (int s = 0; s < kSignalSeriesCount; ++s) {
    for (int t = first; t <= last; ++t) (series.*kScaleOrder[s])[t] = values[s];
  }
}

// Band scores k = 0..n as the scale tables list them.
constexpr float kScores13[] = {0,         7.6923075f, 15.384615f, 23.076923f, 30.76923f,
                               38.46154f, 46.153847f, 53.846153f, 61.53846f,  69.23077f,
                               76.92308f, 84.61539f,  92.30769f,  100};
// Ten scores for nine-threshold scales, k/9 for k = 0..9; the 13 and 19 tables follow the same
// pattern with 13 and 19 thresholds.
constexpr float kScores9[] = {0,          11.111111f, 22.222221f, 33.333332f, 44.444443f,
                              55.555557f, 66.666664f, 77.77778f,  88.888885f, 100};
constexpr float kScores19[] = {0,          5.263158f,  10.526316f, 15.789474f, 21.052631f,
                               26.31579f,  31.578947f, 36.842106f, 42.105263f, 47.36842f,
                               52.63158f,  57.894737f, 63.157894f, 68.42105f,  73.68421f,
                               78.947365f, 84.210526f, 89.47369f,  94.73684f,  100};

// Every band of every scale: a value on threshold T belongs to the band that T
// closes from above, a value just above T to the band above it.
TEST(SignalScoringTest, EveryBandClosedAtItsUpperEnd) {
  // A scale has count thresholds, from top down by step, and count + 1 scores. Rci9, for example,
  // runs 90, 80, ..., -90 and scores from kScores19.
  struct Scale {
    const char* name;
    float top, step;
    int count;
    bool ascending;
    std::span<const float> scores;
  };
  const Scale scales[] = {
      {"SmoothedHighLowDeviation13", 12, 2, 13, false, kScores13},
      {"SmoothedTurnoverDeviation", 30, 5, 13, false, kScores13},
      {"SmoothedVwmaSpread", 8, 2, 9, false, kScores9},
      {"Rci9", 90, 10, 19, false, kScores19},
      {"Rsi14", 90, 10, 9, false, kScores9},
      {"PsychoLine12", 90, 10, 9, false, kScores9},
      {"CandleVolumeBalance6", 90, 10, 19, false, kScores19},
      {"PercentR30", 90, 10, 9, true, kScores9},
      {"CloseDeviation26", 30, 5, 13, false, kScores13},
  };
  // Used to step from a threshold to the next float above it.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (int s = 0; s < kSignalSeriesCount; ++s) {
    const Scale& scale = scales[s];
    SCOPED_TRACE(scale.name);
    // Guards that scales[] lists the scales in the same order as kSignalSeriesNames and
    // kScaleOrder.
    ASSERT_EQ(kSignalSeriesNames[s], scale.name);
    const int n = scale.count;
    // Sets only series s at bar 31, leaving every other series at its default, and reads back the
    // score at index s.
    const auto score_of = [&](float value) {
      SignalSeries series;
      (series.*kScaleOrder[s])[31] = value;
      return BandScoresAt(series, 31)[s];
    };
    for (int i = 0; i < n; ++i) {
      // Threshold i counts from the top: for SmoothedHighLowDeviation13, i = 0..12 gives 12, 10,
      // ..., -12.
      const float threshold = scale.top - scale.step * static_cast<float>(i);
      SCOPED_TRACE(threshold);
      // k counts thresholds with x <= T (descending) or x > T (ascending).
      EXPECT_EQ(score_of(threshold), scale.scores[scale.ascending ? n - 1 - i : i + 1]);
      // Just above T_i, T_i no longer counts: descending gives i, ascending gives n - i.
      EXPECT_EQ(score_of(std::nextafter(threshold, kInf)),
                scale.scores[scale.ascending ? n - i : i]);
    }
    // Far beyond either end, a descending scale scores 0 above and 100 below; PercentR30 is the
    // reverse.
    EXPECT_EQ(score_of(1e6f), scale.ascending ? 100 : 0);
    EXPECT_EQ(score_of(-1e6f), scale.ascending ? 0 : 100);
  }
}

TEST(SignalScoringTest, SignalDegreeOfOneBar) {
  struct Case {
    const char* name;
    Values values;  // in scale order
    Values want_scores;
    float want;
  };
  // The wanted degree is 100 minus the mean of the nine scores: in the worked bar the scores add
  // to about 220.02, 220.02 / 9 = 24.45, and 100 - 24.45 = 75.55.
  const Case cases[] = {
      {"worked bar",
       {5, 40, 3, 85, 75, 58.333332f, 20, 15, 12},
       {30.76923f, 0, 33.333332f, 5.263158f, 22.222221f, 44.444443f, 42.105263f, 11.111111f,
        30.76923f},
       75.553558f},
      // The descending scales score k = 1, PercentR30 on 90 scores 88.888885.
      {"every value on its top threshold",
       {12, 30, 8, 90, 90, 90, 90, 90, 30},
       {7.6923075f, 7.6923075f, 11.111111f, 5.263158f, 11.111111f, 11.111111f, 5.263158f,
        88.888885f, 7.6923075f},
       82.68606f},
      {"every score 0", {12.5f, 31, 9, 91, 91, 91, 91, 10, 31}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 100},
      {"every score 100",
       {-12, -30, -8, -90, 10, 10, -90, 90.5f, -30},
       {100, 100, 100, 100, 100, 100, 100, 100, 100},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignalSeries series;
    SetValues(series, 31, 31, c.values);
    EXPECT_EQ(SignalValuesAt(series, 31), c.values);
    EXPECT_EQ(BandScoresAt(series, 31), c.want_scores);
    // Zeroed, so the check shows that slot 31 was written with the degree.
    SingleSeries degree{};
    ScoreSignalDegree(degree, series, 31);
    EXPECT_EQ(degree[31], c.want);
    EXPECT_EQ(SignalDegreeAt(series, 31), c.want);
  }
}

// Only bars 31..evaluation bar are written; series values before bar 31 have
// no effect.
TEST(SignalScoringTest, EvaluationBarLimitsTheSlotsWritten) {
  // evaluation_bar is a float, so out-of-range, huge and NaN values can be fed in.
  struct Case {
    const char* name;
    float evaluation_bar;
    int want_first, want_last;  // want_first > want_last: nothing written
  };
  const Case cases[] = {
      {"below 31", 30, 1, 0},
      {"31 writes slot 31 only", 31, 31, 31},
      {"100", 100, 31, 100},
      {"301, the last slot", 301, 31, 301},
      {"302 lies beyond the slots", 302, 1, 0},
      {"far beyond", 1e30f, 1, 0},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 1, 0},
  };
  constexpr float kUntouched = -1;
  SignalSeries series;
  // Bars 0..30 hold values that would score 100 on every scale; the degree of 75.553558 at each
  // written bar shows they are not used.
  SetValues(series, 0, 30, {-99, -99, -99, -99, 0, 0, -99, 99, -99});
  // The worked bar from SignalDegreeOfOneBar, repeated at every bar from 31 to 301.
  SetValues(series, 31, 301, {5, 40, 3, 85, 75, 58.333332f, 20, 15, 12});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SingleSeries degree;
    degree.fill(kUntouched);
    ScoreSignalDegree(degree, series, c.evaluation_bar);
    // Every slot is checked, so a write outside 31..evaluation bar would show as a value other
    // than kUntouched.
    for (int t = 0; t < kBarSlots; ++t) {
      SCOPED_TRACE(t);
      EXPECT_EQ(degree[t], t >= c.want_first && t <= c.want_last ? 75.553558f : kUntouched);
    }
  }
}

TEST(SignalScoringTest, ValuesAndScoresOutsideTheSlotsAreZero) {
  SignalSeries series;
  SetValues(series, 0, 301, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(SignalValuesAt(series, 301), (Values{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // -1 and 302 fall just outside the slots, while 301 above still returns its values.
  for (const int bar : {-1, 302}) {
    SCOPED_TRACE(bar);
    EXPECT_EQ(SignalValuesAt(series, bar), Values{});
    EXPECT_EQ(BandScoresAt(series, bar), Values{});
  }
}

}  // namespace
}  // namespace dovar7
