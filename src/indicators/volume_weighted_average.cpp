#include "indicators/volume_weighted_average.h"

#include <algorithm>

#include "indicators/bar_number.h"
#include "indicators/single_store.h"
#include "util/round_to_single.h"

namespace dovar7 {
namespace {

// Stores PV / V into `slot` when the volume sum is non-zero and the quotient
// fits a single; otherwise the slot keeps its value.
void StoreAverage(double price_volume, float volume_sum, float& slot) {
  if (volume_sum == 0) return;
  StoreSingle(price_volume / static_cast<double>(volume_sum), slot);
}

}  // namespace

void VolumeWeightedAverage(const BarSeries& bars, float period, SingleSeries& average) {
  const std::optional<int> first = BarNumber(bars.first_bar);
  const std::optional<int> last = BarNumber(bars.last_bar);
  const std::optional<int> p = BarNumber(period);
  if (!first || !last || !p || *p < 1 || *first < 0) return;
  const int seed = *first + *p - 1;
  const int end = std::min(*last, kBarSlots - 1);
  if (seed > end) return;

  const SingleSeries& close = bars.adj_close;
  const DoubleSeries& volume = bars.volume;
  double price_volume = 0;
  float volume_sum = 0;  // rounded to single after every step, never carried in double
  for (int k = *first; k <= seed; ++k) {
    price_volume += static_cast<double>(close[k]) * volume[k];
    volume_sum = RoundToSingle(static_cast<double>(volume_sum) + volume[k]);
  }
  StoreAverage(price_volume, volume_sum, average[seed]);

  for (int j = seed + 1; j <= end; ++j) {
    const int out = j - *p;
    // Subtract the leaving bar first, then add the new one: the leftovers of
    // the float sum are part of the result.
    price_volume = (price_volume - static_cast<double>(close[out]) * volume[out]) +
                   static_cast<double>(close[j]) * volume[j];
    volume_sum = RoundToSingle((static_cast<double>(volume_sum) - volume[out]) + volume[j]);
    StoreAverage(price_volume, volume_sum, average[j]);
  }
}

}  // namespace dovar7
