/*
 * Walks the bars in one pass, picks the adjusted high or low by where the close sits against the
 * average, and stores the percent gap between that extreme and the average.
 */
#include "indicators/high_low_deviation.h"

#include <algorithm>

#include "util/bar_number.h"
#include "util/checked_arithmetic.h"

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
    // A NaN average or close compares false and takes the low.
    const float extreme = base < bars.adj_close[i] ? bars.adj_high[i] : bars.adj_low[i];
    // Average 100, close 105, high 110: (110 - 100) / 100 * 100 = 10.
    deviation[i] = CheckedSingle((static_cast<double>(extreme) - base) / base * 100, bars.file);
  }
}

}  // namespace dovar7
