#include "store/split_adjustment.h"

#include <algorithm>
#include <vector>

#include "util/checked_arithmetic.h"

namespace dovar7 {

void AdjustForSplits(BarSeries& bars) {
  std::copy(bars.raw_open.begin() + 1, bars.raw_open.begin() + kBarCount + 1,
            bars.adj_open.begin() + 1);
  std::copy(bars.raw_high.begin() + 1, bars.raw_high.begin() + kBarCount + 1,
            bars.adj_high.begin() + 1);
  std::copy(bars.raw_low.begin() + 1, bars.raw_low.begin() + kBarCount + 1,
            bars.adj_low.begin() + 1);
  std::copy(bars.raw_close.begin() + 1, bars.raw_close.begin() + kBarCount + 1,
            bars.adj_close.begin() + 1);

  const int last = std::min(static_cast<int>(bars.last_bar), kBarCount);
  std::vector<int> splits;
  for (int k = 1; k <= last; ++k) {
    if (bars.split_rate[k] != 0) splits.push_back(k);
  }
  for (auto it = splits.rbegin(); it != splits.rend(); ++it) {
    const int s = *it;
    // In double: with the integer rate, rate / 100 would truncate.
    const double ratio = 1.0 + bars.split_rate[s] / 100.0;
    if (!(ratio > 0)) continue;
    const double factor = 1.0 / ratio;
    for (SingleSeries* series : {&bars.adj_open, &bars.adj_high, &bars.adj_low, &bars.adj_close}) {
      for (int i = s - 1; i >= 1; --i) {
        (*series)[i] = CheckedSingle(static_cast<double>((*series)[i]) * factor, bars.file);
      }
    }
  }
}

}  // namespace dovar7
