/*
 * Copies the raw open, high, low and close prices into the adjusted series. It then walks the
 * split rates from last_bar back to bar 1, and each split scales every earlier bar by the inverse
 * of its ratio.
 */
#include "store/split_adjustment.h"

#include <algorithm>

#include "util/checked_arithmetic.h"

namespace dovar7 {

void AdjustForSplits(BarSeries& bars) {
  SingleSeries* const adjusted[] = {&bars.adj_open, &bars.adj_high, &bars.adj_low, &bars.adj_close};
  const SingleSeries* const raw[] = {&bars.raw_open, &bars.raw_high, &bars.raw_low,
                                     &bars.raw_close};
  for (int p = 0; p < 4; ++p) {
    std::copy(raw[p]->begin() + 1, raw[p]->begin() + kBarCount + 1, adjusted[p]->begin() + 1);
  }

  const int last = std::min(static_cast<int>(bars.last_bar), kBarCount);
  // Newest split first.
  for (int s = last; s >= 1; --s) {
    if (bars.split_rate[s] == 0) continue;
    // In double: with the integer rate, rate / 100 would truncate.
    const double ratio = 1.0 + bars.split_rate[s] / 100.0;
    if (!(ratio > 0)) continue;
    // A rate of 50 gives ratio 1.5 and factor 1 / 1.5, so a price of 300 before that split becomes
    // 200. Each older split multiplies again.
    const double factor = 1.0 / ratio;
    for (SingleSeries* series : adjusted) {
      for (int i = 1; i < s; ++i) {
        (*series)[i] = CheckedSingle(static_cast<double>((*series)[i]) * factor, bars.file);
      }
    }
  }
}

}  // namespace dovar7
