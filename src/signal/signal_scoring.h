#ifndef DOVAR7_SIGNAL_SIGNAL_SCORING_H_
#define DOVAR7_SIGNAL_SIGNAL_SCORING_H_

#include <array>
#include <string_view>

#include "store/bar_series.h"

namespace dovar7 {

constexpr int kSignalSeriesCount = 9;

// The nine series handed to the scoring, each slots 0..301, slot t for bar t.
struct SignalSeries {
  SingleSeries rsi14{}, psycho_line12{}, smoothed_high_low_deviation13{},
      smoothed_turnover_deviation{}, smoothed_vwma_spread{}, percent_r30{}, close_deviation26{},
      rci9{}, candle_volume_balance6{};
};

// Names of the nine series in the order of the scale table, which is the order
// in which their band scores are added.
inline constexpr std::array<std::string_view, kSignalSeriesCount> kSignalSeriesNames = {
    "SmoothedHighLowDeviation13",
    "SmoothedTurnoverDeviation",
    "SmoothedVwmaSpread",
    "Rci9",
    "Rsi14",
    "PsychoLine12",
    "CandleVolumeBalance6",
    "PercentR30",
    "CloseDeviation26",
};

// Returns the nine series values at `bar`, in the order of kSignalSeriesNames;
// all zeros when `bar` lies outside the slots 0..301.
std::array<float, kSignalSeriesCount> SignalValuesAt(const SignalSeries& series, int bar);

// Returns the nine band scores of the values at `bar`, in the order of
// kSignalSeriesNames; all zeros when `bar` lies outside the slots 0..301.
std::array<float, kSignalSeriesCount> BandScoresAt(const SignalSeries& series, int bar);

// The first bar with a signal degree: every series has a value from here on.
inline constexpr int kFirstSignalDegreeBar = 31;

// Writes the signal degree of each bar t from 31 to `evaluation_bar` into
// `signal_degree`[t]: 100 minus the average of the nine band scores at t (added
// in double in the order of kSignalSeriesNames, divided by 9 and rounded to
// single), rounded to single. Only bar t's own values count. No other slot is
// touched: with an evaluation bar below 31, or above 301 (or not a number),
// nothing is written.
void ScoreSignalDegree(SingleSeries& signal_degree, const SignalSeries& series,
                       float evaluation_bar);

// The signal degree of bar `bar` alone, as ScoreSignalDegree writes it there
// for any evaluation bar from `bar` on: for a caller that needs a few bars of
// a long series.
// REQUIRES: 31 <= bar <= 301.
float SignalDegreeAt(const SignalSeries& series, int bar);

}  // namespace dovar7

#endif  // DOVAR7_SIGNAL_SIGNAL_SCORING_H_
