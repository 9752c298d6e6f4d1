#include <algorithm>
#include <cmath>
#include <functional>

#include "signal/indicator_battery.h"

namespace dovar7 {
namespace {

constexpr int kWindow = 29;

// Returns what "extreme = start; for j in rising order: if values[j] beyond
// extreme then extreme = values[j]" leaves, where beyond(a, b) is a > b for the
// highest high and a < b for the lowest low. Four running extremes over
// interleaved bars keep the comparisons from waiting on one another; they find
// the same value, except that among equal zeros the first in order decides the
// sign, so a zero result is found again in order.
template <typename Beyond>
float WindowExtreme(const float* values, float start, Beyond beyond) {
  float lanes[4] = {start, start, start, start};
  int j = 0;
  for (; j + 4 <= kWindow; j += 4) {
    for (int lane = 0; lane < 4; ++lane) {
      if (beyond(values[j + lane], lanes[lane])) lanes[lane] = values[j + lane];
    }
  }
  for (; j < kWindow; ++j) {
    if (beyond(values[j], lanes[0])) lanes[0] = values[j];
  }
  float extreme = lanes[0];
  for (int lane = 1; lane < 4; ++lane) {
    if (beyond(lanes[lane], extreme)) extreme = lanes[lane];
  }
  if (extreme == 0) {
    extreme = start;
    for (j = 0; j < kWindow; ++j) {
      if (beyond(values[j], extreme)) extreme = values[j];
    }
  }
  return extreme;
}

}  // namespace

void PercentR30(const BarSeries& bars, int last, SingleSeries& percent_r, int first) {
  const SingleSeries& high = bars.adj_high;
  const SingleSeries& low = bars.adj_low;
  const int end = std::min(last, kBarSlots - 1);
  for (int i = std::max(31, first); i <= end; ++i) {
    // The window is the 29 bars before bar i; bar i itself is not part of it.
    const int from = i - kWindow;
    const float hi = WindowExtreme(high.data() + from, high[from], std::greater<float>());
    const float lo = WindowExtreme(low.data() + from, hi, std::less<float>());
    // Every step is rounded to single before the next (float arithmetic rounds
    // each operation once); this decides which band some values fall in. A
    // step that overflows leaves an infinity or a NaN in `percent`, except an
    // overflowing range, which would turn the quotient into 0.
    const float range = hi - lo;
    if (range == 0 || !std::isfinite(range)) continue;
    const float percent = (hi - bars.adj_close[i]) / range * 100.0f;
    if (std::isfinite(percent)) percent_r[i] = percent;
  }
}

}  // namespace dovar7
