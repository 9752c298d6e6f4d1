#include <algorithm>

#include "indicators/single_store.h"
#include "signal/indicator_battery.h"

namespace dovar7 {

void PercentR30(const BarSeries& bars, int last, SingleSeries& percent_r) {
  const SingleSeries& high = bars.adj_high;
  const SingleSeries& low = bars.adj_low;
  const int end = std::min(last, kBarSlots - 1);
  for (int i = 31; i <= end; ++i) {
    // The window is the 29 bars before bar i; bar i itself is not part of it.
    float hi = high[i - 29];
    for (int j = i - 29; j <= i - 1; ++j) hi = std::max(hi, high[j]);
    float lo = hi;
    for (int j = i - 29; j <= i - 1; ++j) lo = std::min(lo, low[j]);
    // Every step is rounded to single before the next; this decides which band
    // some values fall in.
    const std::optional<float> below = ToSingle(static_cast<double>(hi) - bars.adj_close[i]);
    const std::optional<float> range = ToSingle(static_cast<double>(hi) - lo);
    if (!below || !range || *range == 0) continue;
    const std::optional<float> ratio = ToSingle(static_cast<double>(*below) / *range);
    if (!ratio) continue;
    StoreSingle(static_cast<double>(*ratio) * 100, percent_r[i]);
  }
}

}  // namespace dovar7
