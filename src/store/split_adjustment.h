#ifndef DOVAR7_STORE_SPLIT_ADJUSTMENT_H_
#define DOVAR7_STORE_SPLIT_ADJUSTMENT_H_

#include "store/bar_series.h"

namespace dovar7 {

// Fills the adjusted series at bars 1..300 from the raw prices, putting the
// whole series on the scale of the newest bar: for every split at a bar s in
// 1..last_bar (a non-zero split_rate r with 1 + r / 100 > 0), newest split
// first, every price of bars 1..s-1 is multiplied by 1 / (1 + r / 100) in
// double and stored back as a single, one pass per split. Rates of -100 or
// below, and rates after last_bar, change nothing. Volumes are not adjusted.
// Throws Error 6 naming bars.file where a product does not fit a single; a
// NaN price stays a NaN.
void AdjustForSplits(BarSeries& bars);

}  // namespace dovar7

#endif  // DOVAR7_STORE_SPLIT_ADJUSTMENT_H_
