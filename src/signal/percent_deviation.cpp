/*
 * Writes the percent deviation of one series from a base series at each bar in the given range.
 */
#include <algorithm>

#include "signal/indicator_battery.h"
#include "util/single_store.h"

namespace dovar7 {

void PercentDeviation(const SingleSeries& value, const SingleSeries& base, int first, int last,
                      SingleSeries& deviation) {
  const int end = std::min(last, kBarSlots - 1);
  for (int k = std::max(first, 0); k <= end; ++k) {
    const double b = base[k];
    // A zero base leaves that slot unchanged rather than dividing by zero.
    if (b == 0) continue;
    StoreSingle((static_cast<double>(value[k]) - b) / b * 100, deviation[k]);
  }
}

}  // namespace dovar7
