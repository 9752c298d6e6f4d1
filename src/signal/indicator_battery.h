#ifndef DOVAR7_SIGNAL_INDICATOR_BATTERY_H_
#define DOVAR7_SIGNAL_INDICATOR_BATTERY_H_

#include <span>

#include "store/bar_series.h"

// The series of the signal-degree engine, one operation per file. Each writes
// its output at the bars from its own first bar up to `last` (the evaluation
// bar), reading the bars 0..last only; a `last` beyond slot 301 is cut to 301.
// A value whose computation divides by zero or does not fit a single is not
// stored: its slot keeps what it held and the next bar goes on. Outputs are not
// cleared; the engine hands in series that start at zero.

namespace dovar7 {

// Relative strength of the close over the 14 moves ending at bar i, for
// i = 15..last: with U and D the sums of the rises and falls (in double),
// 100 / ((D / 14) / (U / 14) + 1), where U / 14 is replaced by 0.000001 when
// it is 0 (so fourteen unchanged moves give 100). Bars before `first` are
// left as they are (each bar reads only its own window).
void Rsi14(const SingleSeries& close, int last, SingleSeries& rsi, int first = 0);

// Share in percent of the 12 moves ending at bar i that count as rising, for
// i = 13..last: a rise counts, and so does an unchanged move directly after a
// rise (once); n / 12 * 100 in double.
void PsychoLine12(const SingleSeries& close, int last, SingleSeries& psycho);

// One pass of the volume-weighted average of the close over `period` bars into
// the shared `work` series, at bars period..last: price-volume and volume sums
// in double, carried from bar to bar (the leaving bar subtracted before the new
// bar is added). A bar whose volume sum is 0 keeps what `work` held, which is
// how a later pass inherits an earlier pass's value.
// REQUIRES: period >= 1.
void VolumeWeightedPass(const SingleSeries& close, const DoubleSeries& volume, int period, int last,
                        SingleSeries& work);

// Deviation in percent of the high (close above `vwma13`) or the low (close at
// or below it) from `vwma13`, for bars 13..last, in double. A bar with a close
// of 0 repeats the previous bar's value.
void HighLowDeviation13(const BarSeries& bars, const SingleSeries& vwma13, int last,
                        SingleSeries& deviation);

// Plain average of the turnover (volume * close, in double) over `period`
// bars, at bars period..last, from a double sum carried from bar to bar.
// REQUIRES: period >= 1.
void TurnoverAverage(const SingleSeries& close, const DoubleSeries& volume, int period, int last,
                     SingleSeries& average);

// (value - base) / base * 100 in double, for bars first..last; skipped where
// `base` is 0.
void PercentDeviation(const SingleSeries& value, const SingleSeries& base, int first, int last,
                      SingleSeries& deviation);

// One exponential smoothing of `x` into `smoothed` by multiplier / divisor.
struct Smoothing {
  const SingleSeries* x;
  double multiplier;
  double divisor;
  SingleSeries* smoothed;
};

// Runs each smoothing seeded at bar `seed`: smoothed[seed] = x[seed], then
// smoothed[k] = (x[k] - smoothed[k-1]) * multiplier / divisor + smoothed[k-1]
// for k = seed + 1..last, in double in that order. Nothing is written when the
// seed lies after `last`, and only the seed for a divisor of 0. The smoothings advance side by
// side, bar by bar: each step waits on its own previous bar only, so their divisions overlap.
void ExponentialSmoothing(std::span<const Smoothing> smoothings, int seed, int last);

// Distance in percent of the close below the highest high of the 29 bars
// before bar i, relative to their range (hi - lo), for i = 31..last; every step
// in single precision. Skipped where the range is 0, and before bar `first`.
void PercentR30(const BarSeries& bars, int last, SingleSeries& percent_r, int first = 0);

// Plain average of the close over 26 bars, at bars 26..last, from a running sum
// in single precision (rounded after the subtraction and after the addition).
void CloseAverage26(const SingleSeries& close, int last, SingleSeries& average);

// Rank correlation of the last 9 closes with time, times 100, for i = 10..last,
// in single precision: (1 - 6 * S / 720) * 100 with S the sum of the squared
// differences between positions and ranks (equal closes share the lower rank).
// Bars before `first` are left as they are.
void Rci9(const SingleSeries& close, int last, SingleSeries& rci, int first = 0);

// Volume of rising candles (open below close) minus volume of the others, in
// percent of all volume over the 6 bars ending at bar i, for i = 7..last, in
// double. Skipped where the 6 bars have no volume, and before bar `first`.
void CandleVolumeBalance6(const BarSeries& bars, int last, SingleSeries& balance, int first = 0);

}  // namespace dovar7

#endif  // DOVAR7_SIGNAL_INDICATOR_BATTERY_H_
