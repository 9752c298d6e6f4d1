/*
 * Seeds every smoothing at one bar, then advances all of them together one bar at a time, each
 * step reading its own previous bar.
 */
#include <algorithm>

#include "signal/indicator_battery.h"
#include "util/single_store.h"

namespace dovar7 {

void ExponentialSmoothing(std::span<const Smoothing> smoothings, int seed, int last) {
  const int end = std::min(last, kBarSlots - 1);
  if (seed < 0 || seed > end) return;
  for (const Smoothing& s : smoothings) (*s.smoothed)[seed] = (*s.x)[seed];
  for (int k = seed + 1; k <= end; ++k) {
    for (const Smoothing& s : smoothings) {
      // A zero divisor leaves every slot after the seed as it was, though the seed itself was
      // still copied above.
      if (s.divisor == 0) continue;
      const double previous = (*s.smoothed)[k - 1];
      StoreSingle((static_cast<double>((*s.x)[k]) - previous) * s.multiplier / s.divisor + previous,
                  (*s.smoothed)[k]);
    }
  }
}

}  // namespace dovar7
