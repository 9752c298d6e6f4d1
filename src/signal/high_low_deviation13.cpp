#include <algorithm>

#include "signal/indicator_battery.h"
#include "util/single_store.h"

namespace dovar7 {

void HighLowDeviation13(const BarSeries& bars, const SingleSeries& vwma13, int last,
                        SingleSeries& deviation) {
  const int end = std::min(last, kBarSlots - 1);
  for (int k = 13; k <= end; ++k) {
    const float close = bars.adj_close[k];
    if (close == 0) {
      // A bar without a close (before the first bar) carries the last value on.
      deviation[k] = deviation[k - 1];
      continue;
    }
    const double base = vwma13[k];
    if (base == 0) continue;
    const float extreme = base < close ? bars.adj_high[k] : bars.adj_low[k];
    StoreSingle((static_cast<double>(extreme) - base) / base * 100, deviation[k]);
  }
}

}  // namespace dovar7
