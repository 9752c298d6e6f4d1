#include <algorithm>

#include "signal/indicator_battery.h"
#include "util/single_store.h"

namespace dovar7 {

void Rsi14(const SingleSeries& close, int last, SingleSeries& rsi, int first) {
  const int end = std::min(last, kBarSlots - 1);
  const int from = std::max(15, first);
  // The rise and the fall of each move from bar j - 1 to bar j, in double
  // (float - float would round), 0 for a move the other way or none. Adding
  // +0 leaves a sum as it is, so each window below just adds its 14 moves in
  // order.
  DoubleSeries rise{}, fall{};
  for (int j = std::max(1, from - 13); j <= end; ++j) {
    const float before = close[j - 1], after = close[j];
    const double difference = static_cast<double>(after) - before;
    rise[j] = before < after ? difference : 0.0;
    fall[j] = before > after ? -difference : 0.0;
  }
  for (int i = from; i <= end; ++i) {
    double up = 0, down = 0;
    for (int j = i - 13; j <= i; ++j) {
      up += rise[j];
      down += fall[j];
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
