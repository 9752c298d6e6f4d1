#ifndef DOVAR7_INDICATORS_HIGH_LOW_DEVIATION_H_
#define DOVAR7_INDICATORS_HIGH_LOW_DEVIATION_H_

#include "store/bar_series.h"

namespace dovar7 {

// For each bar i from `period` to last_bar, writes into `deviation` how far in
// percent the bar's extreme lies from `average`(i): the adjusted high when the
// average is below the adjusted close, the adjusted low otherwise (a close equal
// to its average takes the low). The result is (extreme - average) / average
// * 100 in double, rounded to single.
//
// The range starts at `period`, not at first_bar + period - 1, so bars before
// the average's first slot use whatever the caller's `average` holds there. A
// bar whose average is 0 is skipped; every skipped or unreached slot keeps what
// it held. A NaN is stored as it comes. Throws Error 6 naming bars.file where a
// result does not fit a single.
//
// REQUIRES: `period` is a whole number. Bars outside the slots 0..301 are
// never read or written.
void HighLowDeviation(const BarSeries& bars, float period, const SingleSeries& average,
                      SingleSeries& deviation);

}  // namespace dovar7

#endif  // DOVAR7_INDICATORS_HIGH_LOW_DEVIATION_H_
