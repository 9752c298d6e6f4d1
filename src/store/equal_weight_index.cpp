#include "store/equal_weight_index.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dovar7 {

EqualWeightIndex::EqualWeightIndex(std::vector<std::int32_t> trading_days)
    : days_(std::move(trading_days)),
      ratio_sum_(days_.size(), 0),
      volume_(days_.size(), 0),
      ratio_count_(days_.size(), 0),
      traded_(days_.size(), false) {}

void EqualWeightIndex::Add(std::span<const DatedBar> bars) {
  double previous_close = 0;
  std::size_t day = 0;
  for (const DatedBar& dated : bars) {
    day =
        static_cast<std::size_t>(std::lower_bound(days_.begin() + static_cast<std::ptrdiff_t>(day),
                                                  days_.end(), dated.date) -
                                 days_.begin());
    if (day >= days_.size()) return;
    traded_[day] = true;
    volume_[day] += dated.bar.volume;
    if (dated.bar.close == 0) continue;
    // The close before a split is on the old scale: bring today's close to it.
    const double close = dated.bar.close * (1 + dated.bar.split_rate / 100.0);
    if (previous_close > 0) {
      ratio_sum_[day] += close / previous_close;
      ++ratio_count_[day];
    }
    previous_close = dated.bar.close;
  }
}

std::vector<BarRecord> EqualWeightIndex::Bars() const {
  const std::size_t n = days_.size();
  std::vector<BarRecord> bars(n);
  double level = 1000;
  bool started = false;
  for (std::size_t day = 0; day < n; ++day) {
    if (!traded_[day]) {
      if (started) break;  // after the last day with bars: the future
      continue;
    }
    const double open = level;
    if (ratio_count_[day] > 0) level *= ratio_sum_[day] / ratio_count_[day];
    started = true;
    const double close = std::floor(level * 100 + 0.5) / 100;
    BarRecord& bar = bars[day];
    bar.open = static_cast<float>(std::floor(open * 100 + 0.5) / 100);
    bar.close = static_cast<float>(close);
    bar.high = std::max(bar.open, bar.close);
    bar.low = std::min(bar.open, bar.close);
    bar.volume = volume_[day];
  }
  return bars;
}

}  // namespace dovar7
