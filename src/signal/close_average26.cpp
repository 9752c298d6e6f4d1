#include <algorithm>

#include "indicators/single_store.h"
#include "signal/indicator_battery.h"

namespace dovar7 {
namespace {

// One single-precision step of the running sum; a step that would overflow
// leaves the sum as it was.
void AddSingle(float& sum, double term) {
  if (const std::optional<float> next = ToSingle(static_cast<double>(sum) + term)) sum = *next;
}

}  // namespace

void CloseAverage26(const SingleSeries& close, int last, SingleSeries& average) {
  const int end = std::min(last, kBarSlots - 1);
  if (end < 26) return;
  float sum = 0;  // single precision throughout: it drifts from a fresh sum
  for (int k = 1; k <= 26; ++k) AddSingle(sum, close[k]);
  StoreSingle(static_cast<double>(sum) / 26, average[26]);
  for (int k = 27; k <= end; ++k) {
    AddSingle(sum, -static_cast<double>(close[k - 26]));
    AddSingle(sum, close[k]);
    StoreSingle(static_cast<double>(sum) / 26, average[k]);
  }
}

}  // namespace dovar7
