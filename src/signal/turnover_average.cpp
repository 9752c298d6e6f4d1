/*
 * Writes a simple moving average of turnover (volume times close) over `period` bars into slots
 * period..end, keeping one running double sum that drops the oldest bar and adds the newest.
 */
#include <algorithm>

#include "signal/indicator_battery.h"
#include "util/single_store.h"

namespace dovar7 {

void TurnoverAverage(const SingleSeries& close, const DoubleSeries& volume, int period, int last,
                     SingleSeries& average) {
  const int end = std::min(last, kBarSlots - 1);
  // Nothing is written when the window does not fit into bars 1..end.
  if (period < 1 || period > end) return;
  double sum = 0;
  for (int k = 1; k <= period; ++k) sum += volume[k] * close[k];
  StoreSingle(sum / period, average[period]);
  for (int k = period + 1; k <= end; ++k) {
    sum -= volume[k - period] * close[k - period];
    sum += volume[k] * close[k];
    StoreSingle(sum / period, average[k]);
  }
}

}  // namespace dovar7
