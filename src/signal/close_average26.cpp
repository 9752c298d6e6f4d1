#include <algorithm>
#include <cmath>

#include "signal/indicator_battery.h"
#include "util/single_store.h"

namespace dovar7 {
namespace {

// The running sum in single precision (float + float rounds once, to single):
// sum of bars 1..26, then sum = (sum - C[k - 26]) + C[k], rounded after the
// subtraction and after the addition. With kSkipOverflow a value whose
// computation is not finite at any step is not stored: an addition of the
// first 26 that overflows leaves the sum as it was and slot 26 unwritten, and
// a step of the window that overflows in its subtraction or its addition
// leaves the sum as it was before the step and slot k unwritten. Without, an
// overflow shows in the final sum, as an infinity or a NaN once there never
// goes away.
template <bool kSkipOverflow>
float RunningAverage(const SingleSeries& close, int end, SingleSeries& average) {
  float sum = 0;
  bool stored = true;
  for (int k = 1; k <= 26; ++k) {
    const float next = sum + close[k];
    if (kSkipOverflow && !std::isfinite(next)) {
      stored = false;
      continue;
    }
    sum = next;
  }
  if (stored) StoreSingle(static_cast<double>(sum) / 26, average[26]);
  for (int k = 27; k <= end; ++k) {
    // A step that is not finite after the subtraction stays so after the addition.
    const float next = (sum - close[k - 26]) + close[k];
    if (kSkipOverflow && !std::isfinite(next)) continue;
    sum = next;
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
