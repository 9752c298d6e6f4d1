#include <algorithm>

#include "signal/indicator_battery.h"

namespace dovar7 {

void PsychoLine12(const SingleSeries& close, int last, SingleSeries& psycho) {
  const int end = std::min(last, kBarSlots - 1);
  for (int i = 13; i <= end; ++i) {
    int rising = 0;
    bool after_rise = false;  // the previous move rose, and no unchanged move has used it
    for (int j = i - 11; j <= i; ++j) {
      const float before = close[j - 1], after = close[j];
      // At most one of the three holds; none for a NaN, which leaves the state.
      const bool rise = before<after, fall = before> after, unchanged = before == after;
      rising += static_cast<int>(rise) + static_cast<int>(after_rise && unchanged);
      after_rise = rise || (after_rise && !fall && !unchanged);
    }
    psycho[i] = static_cast<float>(static_cast<double>(rising) / 12 * 100);
  }
}

}  // namespace dovar7
