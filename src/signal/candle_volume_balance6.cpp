#include <algorithm>

#include "signal/indicator_battery.h"
#include "util/single_store.h"

namespace dovar7 {

void CandleVolumeBalance6(const BarSeries& bars, int last, SingleSeries& balance, int first) {
  const int end = std::min(last, kBarSlots - 1);
  for (int i = std::max(7, first); i <= end; ++i) {
    double rising = 0, falling = 0, total = 0;
    for (int j = i - 5; j <= i; ++j) {
      const double volume = bars.volume[j];
      // A candle whose open equals its close counts as falling; one with a
      // NaN price is neither rising nor falling, its volume counts in the total only.
      const float open = bars.adj_open[j], close = bars.adj_close[j];
      if (open < close) {
        rising += volume;
      } else if (open >= close) {
        falling += volume;
      }
      total += volume;
    }
    if (total == 0) continue;
    StoreSingle((rising - falling) / total * 100, balance[i]);
  }
}

}  // namespace dovar7
