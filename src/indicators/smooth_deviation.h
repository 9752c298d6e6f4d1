#ifndef DOVAR7_INDICATORS_SMOOTH_DEVIATION_H_
#define DOVAR7_INDICATORS_SMOOTH_DEVIATION_H_

#include "store/bar_series.h"

namespace dovar7 {

// Writes into `smoothed` the exponential smoothing of `deviation` by the factor
// weight / (length + 1), seeded at bar s = first_bar + period - 1:
//   smoothed(s) = deviation(s);
//   smoothed(i) = (deviation(i) - smoothed(i-1)) * weight / (length + 1) + smoothed(i-1)
// for i = s + 1 to last_bar, in double (multiplied first, then divided) and
// rounded to single at each bar. The seed is written even when it lies after
// last_bar. With weight 2 and length 12 this is the 12-bar exponential
// average. Every other slot keeps what it held.
//
// A step whose divisor length + 1 is 0 is skipped: its slot keeps its value
// and the next step reads that value. A NaN is stored as it comes. Throws
// Error 6 naming bars.file where a result does not fit a single.
//
// REQUIRES: `period` is a whole number and the seed lies in 0..301 (nothing is
// written otherwise). Bars outside the slots 0..301 are never read or written.
void SmoothDeviation(const BarSeries& bars, float period, const SingleSeries& deviation,
                     SingleSeries& smoothed, float weight, float length);

}  // namespace dovar7

#endif  // DOVAR7_INDICATORS_SMOOTH_DEVIATION_H_
