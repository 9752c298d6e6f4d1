/*
 * Writes the volume-weighted average close over `period` bars into slots period..end of `work`,
 * keeping running sums of close times volume and of volume that drop the bar leaving the window
 * and add the new one.
 */
#include <algorithm>

#include "signal/indicator_battery.h"
#include "util/single_store.h"

namespace dovar7 {

void VolumeWeightedPass(const SingleSeries& close, const DoubleSeries& volume, int period, int last,
                        SingleSeries& work) {
  const int end = std::min(last, kBarSlots - 1);
  if (period < 1 || period > end) return;
  double price_volume = 0, volume_sum = 0;
  for (int k = 1; k <= period; ++k) {
    price_volume += static_cast<double>(close[k]) * volume[k];
    volume_sum += volume[k];
  }
  if (volume_sum != 0) StoreSingle(price_volume / volume_sum, work[period]);
  for (int k = period + 1; k <= end; ++k) {
    // The bar leaving the window: for period 3 at k = 5 it is bar 2, so the window becomes bars
    // 3..5.
    const int out = k - period;
    price_volume = (price_volume - static_cast<double>(close[out]) * volume[out]) +
                   static_cast<double>(close[k]) * volume[k];
    volume_sum = (volume_sum - volume[out]) + volume[k];
    // Where the window has no volume the slot keeps the earlier pass's value.
    if (volume_sum != 0) StoreSingle(price_volume / volume_sum, work[k]);
  }
}

}  // namespace dovar7
