#include "indicators/high_low_deviation.h"

#include <algorithm>

#include "indicators/bar_number.h"
#include "indicators/single_store.h"

namespace dovar7 {

void HighLowDeviation(const BarSeries& bars, float period, const SingleSeries& average,
                      SingleSeries& deviation) {
  const std::optional<int> p = BarNumber(period);
  const std::optional<int> last = BarNumber(bars.last_bar);
  if (!p || !last) return;
  const int end = std::min(*last, kBarSlots - 1);
  for (int i = std::max(*p, 0); i <= end; ++i) {
    const double base = average[i];
    if (base == 0) continue;
    const float extreme = base < bars.adj_close[i] ? bars.adj_high[i] : bars.adj_low[i];
    StoreSingle((static_cast<double>(extreme) - base) / base * 100, deviation[i]);
  }
}

}  // namespace dovar7
