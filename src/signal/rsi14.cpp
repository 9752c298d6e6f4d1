#include <algorithm>

#include "indicators/single_store.h"
#include "signal/indicator_battery.h"

namespace dovar7 {

void Rsi14(const SingleSeries& close, int last, SingleSeries& rsi) {
  const int end = std::min(last, kBarSlots - 1);
  for (int i = 15; i <= end; ++i) {
    double up = 0, down = 0;
    for (int j = i - 13; j <= i; ++j) {
      const float before = close[j - 1], after = close[j];
      // The differences are taken in double: float - float would round. Adding
      // +0 for the other moves leaves a sum as it is, and spares a branch that
      // the closes make unpredictable.
      const double rise = static_cast<double>(after) - before;
      up += before < after ? rise : 0.0;
      down += before > after ? -rise : 0.0;
    }
    const double d = down / 14;
    double u = up / 14;
    // Dividing by the replacement keeps the last bit that multiplying by its
    // reciprocal (1e6) would not.
    if (u == 0) u = 0.000001;
    StoreSingle(100 / (d / u + 1), rsi[i]);
  }
}

}  // namespace dovar7
