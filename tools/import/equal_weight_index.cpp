/*
 * Builds a daily index from per-instrument rows in two passes. The first pass files each row under
 * its trading day, summing volumes and each instrument's split-adjusted close-to-previous-close
 * ratio. The second pass chains the day's mean ratio from a level of 1000 into open and close
 * bars.
 */
#include "import/equal_weight_index.h"

#include <algorithm>
#include <cmath>

namespace dovar7::tools {

std::vector<BarRecord> EqualWeightIndex(const std::vector<DailyRow>& rows,
                                        const std::vector<std::int32_t>& trading_days) {
  const std::size_t n = trading_days.size();
  std::vector<double> ratio_sum(n, 0), volume(n, 0);
  std::vector<int> ratio_count(n, 0);
  std::vector<bool> traded(n, false);
  double previous_close = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DailyRow& row = rows[i];
    // Rows are sorted by code, then date, so a new code starts with no previous close and its
    // first row adds no ratio.
    if (i == 0 || rows[i - 1].code != row.code) previous_close = 0;
    const std::size_t day = static_cast<std::size_t>(
        std::lower_bound(trading_days.begin(), trading_days.end(), row.date) -
        trading_days.begin());
    traded[day] = true;
    volume[day] += row.bar.volume;
    // A day without trade still marks the day traded and adds its volume, but adds no ratio;
    // previous_close keeps the last close with trade, so the next ratio spans the gap.
    if (row.bar.close == 0) continue;
    // The close before a split is on the old scale: bring today's close to it.
    const double close = row.bar.close * (1 + row.bar.split_rate / 100.0);
    if (previous_close > 0) {
      // For example, split rate 100 and close 500 after a close of 1000: 500 * 2 / 1000 = 1, so
      // there is no move.
      ratio_sum[day] += close / previous_close;
      ++ratio_count[day];
    }
    // The raw close is kept, since it is already on the new scale for the next day's ratio.
    previous_close = row.bar.close;
  }
  std::vector<BarRecord> bars(n);
  double level = 1000;
  bool started = false;
  for (std::size_t day = 0; day < n; ++day) {
    if (!traded[day]) {
      if (started) break;  // after the last day of the file: the future
      continue;
    }
    const double open = level;
    // A traded day without any ratio, such as one where every instrument has its first row, keeps
    // the level, so its open equals its close.
    if (ratio_count[day] > 0) level *= ratio_sum[day] / ratio_count[day];
    started = true;
    const double close = std::floor(level * 100 + 0.5) / 100;
    BarRecord& bar = bars[day];
    bar.open = static_cast<float>(std::floor(open * 100 + 0.5) / 100);
    bar.close = static_cast<float>(close);
    bar.high = std::max(bar.open, bar.close);
    bar.low = std::min(bar.open, bar.close);
    bar.volume = volume[day];
  }
  return bars;
}

}  // namespace dovar7::tools
