#include <algorithm>
#include <cmath>

#include "indicators/single_store.h"
#include "signal/indicator_battery.h"

namespace dovar7 {
namespace {

// The running sum in single precision (float + float rounds once, to single):
// sum of bars 1..26, then sum = (sum - C[k - 26]) + C[k], rounded after the
// subtraction and after the addition. With kSkipOverflow a step whose result
// is not finite leaves the sum as it was; without, an overflow shows in the
// final sum, as an infinity or a NaN once there never goes away.
template <bool kSkipOverflow>
float RunningAverage(const SingleSeries& close, int end, SingleSeries& average) {
  float sum = 0;
  const auto add = [&sum](float term) {
    const float next = sum + term;
    if (!kSkipOverflow || std::isfinite(next)) sum = next;
  };
  for (int k = 1; k <= 26; ++k) add(close[k]);
  StoreSingle(static_cast<double>(sum) / 26, average[26]);
  for (int k = 27; k <= end; ++k) {
    add(-close[k - 26]);
    add(close[k]);
    StoreSingle(static_cast<double>(sum) / 26, average[k]);
  }
  return sum;
}

}  // namespace

void CloseAverage26(const SingleSeries& close, int last, SingleSeries& average) {
  const int end = std::min(last, kBarSlots - 1);
  if (end < 26) return;
  // The finiteness test inside the sum's chain of additions would slow every
  // call; run it only when the plain sum shows that a step overflowed. The
  // second run rewrites every slot the first one wrote.
  if (!std::isfinite(RunningAverage<false>(close, end, average))) {
    RunningAverage<true>(close, end, average);
  }
}

}  // namespace dovar7
