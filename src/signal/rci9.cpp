#include <algorithm>

#include "signal/indicator_battery.h"

namespace dovar7 {

void Rci9(const SingleSeries& close, int last, SingleSeries& rci, int first) {
  const int end = std::min(last, kBarSlots - 1);
  for (int i = std::max(10, first); i <= end; ++i) {
    const float* window = close.data() + (i - 8);  // position p is window[p - 1]
    int squares = 0;
    for (int p = 1; p <= 9; ++p) {
      // Equal closes share the lower rank.
      int rank = 1;
      for (int q = 0; q < 9; ++q) rank += window[q] < window[p - 1] ? 1 : 0;
      squares += (p - rank) * (p - rank);
    }
    // Single precision at each step: 48 gives 60.000004 and nine equal closes
    // -70.000008, not the rounded figures.
    const float quotient = static_cast<float>(6 * squares) / 720.0f;
    const float difference = 1.0f - quotient;
    rci[i] = difference * 100.0f;
  }
}

}  // namespace dovar7
