#ifndef DOVAR7_INDICATORS_VOLUME_WEIGHTED_AVERAGE_H_
#define DOVAR7_INDICATORS_VOLUME_WEIGHTED_AVERAGE_H_

#include "store/bar_series.h"

namespace dovar7 {

// Writes into `average` the mean of the adjusted closes weighted by volume over
// the `period` bars ending at each bar j, for j = first_bar + period - 1 up to
// last_bar; the first slot written is first_bar + period - 1. Nothing is
// written when that first slot lies after last_bar. Every other slot keeps what
// it held: the output is never cleared.
//
// The sums run from bar to bar (one bar out, one bar in): the price-volume sum
// in double, the volume sum as a single rounded after every step, so that for
// windows whose volumes pass 2^24 the average is that of the rounded sum. A bar
// whose volume sum is 0 is left unwritten and the sums go on; a NaN is stored
// as it comes. Throws Error 6 naming bars.file where a step overflows: a
// price-volume product or sum beyond the double range, a volume sum or an
// average beyond the single range.
//
// REQUIRES: `period` is a whole number of at least 1. Bars outside the slots
// 0..301 are never read or written.
void VolumeWeightedAverage(const BarSeries& bars, float period, SingleSeries& average);

}  // namespace dovar7

#endif  // DOVAR7_INDICATORS_VOLUME_WEIGHTED_AVERAGE_H_
