/*
 * Builds an equal-weight daily index from the bars of many instruments. Add routes each dated bar
 * to its trading day's EqualWeightDay, which sums the split-adjusted ratio of the bar's close to
 * that instrument's previous close. Bars then walks the days in order, carrying a running level
 * from 1000 that each traded day multiplies by its mean ratio.
 */
#include "store/equal_weight_index.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dovar7 {

void EqualWeightDay::Add(const BarRecord& bar, double& previous_close) {
  traded = true;
  volume += bar.volume;
  if (bar.close == 0) return;
  // The close before a split is on the old scale: bring today's close to it.
  const double close = bar.close * (1 + bar.split_rate / 100.0);
  if (previous_close > 0) {
    ratio_sum += close / previous_close;
    ++ratio_count;
  }
  // The unadjusted close is kept, because the next bar's ratio is taken on this bar's scale.
  previous_close = bar.close;
}

BarRecord EqualWeightDay::Bar(double& level) const {
  const double open = level;
  // A traded day with no ratio keeps the level, so its open equals its close. This happens on an
  // instrument's first bar or when every close is zero.
  if (ratio_count > 0) level *= ratio_sum / ratio_count;
  const double close = std::floor(level * 100 + 0.5) / 100;
  BarRecord bar;
  bar.open = static_cast<float>(std::floor(open * 100 + 0.5) / 100);
  bar.close = static_cast<float>(close);
  bar.high = std::max(bar.open, bar.close);
  bar.low = std::min(bar.open, bar.close);
  bar.volume = volume;
  return bar;
}

EqualWeightIndex::EqualWeightIndex(std::vector<std::int32_t> trading_days)
    : days_(std::move(trading_days)), sums_(days_.size()) {}

void EqualWeightIndex::Add(std::span<const DatedBar> bars) {
  double previous_close = 0;
  std::size_t day = 0;
  for (const DatedBar& dated : bars) {
    // The search resumes from the last day found, so an instrument's bars must come in ascending
    // date. A date that is not in days_ lands on the next trading day.
    day =
        static_cast<std::size_t>(std::lower_bound(days_.begin() + static_cast<std::ptrdiff_t>(day),
                                                  days_.end(), dated.date) -
                                 days_.begin());
    // A bar past the last trading day ends this instrument's bars.
    if (day >= days_.size()) return;
    sums_[day].Add(dated.bar, previous_close);
  }
}

std::vector<BarRecord> EqualWeightIndex::Bars() const {
  const std::size_t n = days_.size();
  std::vector<BarRecord> bars(n);
  double level = kEqualWeightStart;
  bool started = false;
  for (std::size_t day = 0; day < n; ++day) {
    if (!sums_[day].traded) {
      if (started) break;  // after the last day with bars: the future
      continue;
    }
    started = true;
    bars[day] = sums_[day].Bar(level);
  }
  return bars;
}

}  // namespace dovar7
