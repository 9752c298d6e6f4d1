#include "indicators/volume_weighted_average.h"

#include <algorithm>

#include "util/bar_number.h"
#include "util/checked_arithmetic.h"

namespace dovar7 {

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
  const std::string& file = bars.file;
  // Every step is checked: a price-volume product or sum beyond the double
  // range, or a volume sum or average beyond the single range, is an overflow.
  const auto product = [&](int k) {
    return CheckedDouble(static_cast<double>(close[k]) * volume[k], file);
  };
  // Stores PV / V; a volume sum of 0 leaves the slot as it was.
  const auto store = [&](double price_volume, float volume_sum, float& slot) {
    if (volume_sum == 0) return;
    slot = CheckedSingle(price_volume / static_cast<double>(volume_sum), file);
  };
  double price_volume = 0;
  float volume_sum = 0;  // rounded to single after every step, never carried in double
  for (int k = *first; k <= seed; ++k) {
    price_volume = CheckedDouble(price_volume + product(k), file);
    volume_sum = CheckedSingle(static_cast<double>(volume_sum) + volume[k], file);
  }
  store(price_volume, volume_sum, average[seed]);

  for (int j = seed + 1; j <= end; ++j) {
    const int out = j - *p;
    // Subtract the leaving bar first, then add the new one: the leftovers of
    // the float sum are part of the result.
    const double leaving = product(out), entering = product(j);
    price_volume = CheckedDouble(CheckedDouble(price_volume - leaving, file) + entering, file);
    volume_sum = CheckedSingle(
        CheckedDouble(static_cast<double>(volume_sum) - volume[out], file) + volume[j], file);
    store(price_volume, volume_sum, average[j]);
  }
}

}  // namespace dovar7
