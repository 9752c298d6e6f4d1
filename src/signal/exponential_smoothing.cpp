#include <algorithm>

#include "indicators/single_store.h"
#include "signal/indicator_battery.h"

namespace dovar7 {

void ExponentialSmoothing(const SingleSeries& x, int seed, double multiplier, double divisor,
                          int last, SingleSeries& smoothed) {
  const int end = std::min(last, kBarSlots - 1);
  if (seed < 0 || seed > end) return;
  smoothed[seed] = x[seed];
  if (divisor == 0) return;
  for (int k = seed + 1; k <= end; ++k) {
    const double previous = smoothed[k - 1];
    StoreSingle((static_cast<double>(x[k]) - previous) * multiplier / divisor + previous,
                smoothed[k]);
  }
}

}  // namespace dovar7
