/*
 * Seeds the smoothed series with the raw deviation at the first full-period bar, then fills the
 * later slots in order, each one read from the slot before it.
 */
#include "indicators/smooth_deviation.h"

#include <algorithm>

#include "util/bar_number.h"
#include "util/checked_arithmetic.h"

namespace dovar7 {

void SmoothDeviation(const BarSeries& bars, float period, const SingleSeries& deviation,
                     SingleSeries& smoothed, float weight, float length) {
  const std::optional<int> first = BarNumber(bars.first_bar);
  const std::optional<int> last = BarNumber(bars.last_bar);
  const std::optional<int> p = BarNumber(period);
  if (!first || !last || !p) return;
  // First_bar 5 and period 12 give seed 16.
  const int seed = *first + *p - 1;
  if (seed < 0 || seed > kBarSlots - 1) return;
  smoothed[seed] = deviation[seed];

  const double divisor = static_cast<double>(length) + 1;
  if (divisor == 0) return;  // every step would divide by zero
  const int end = std::min(*last, kBarSlots - 1);
  for (int i = seed + 1; i <= end; ++i) {
    const double previous = smoothed[i - 1];
    // Weight 2, length 12: deviation 10 after 4 gives 4 + 6 * 2 / 13, about 4.92.
    smoothed[i] = CheckedSingle(
        (static_cast<double>(deviation[i]) - previous) * weight / divisor + previous, bars.file);
  }
}

}  // namespace dovar7
