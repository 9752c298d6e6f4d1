// The stand-in for the reference instrument when imported data lack it.
#ifndef DOVAR7_STORE_EQUAL_WEIGHT_INDEX_H_
#define DOVAR7_STORE_EQUAL_WEIGHT_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "store/bar_file.h"
#include "store/market_archive.h"

namespace dovar7 {

// The daily bars of the equal-weight index of the instruments added, one per
// trading day: each day the index moves by the mean of the day's
// close-to-previous-close ratios of all instruments traded that day
// (split-adjusted), starting at 1000; its volume is the sum of the day's
// volumes. Days before the first bar and after the last are empty. Only the
// per-day sums are kept, so instruments can be added one at a time.
class EqualWeightIndex {
 public:
  // `trading_days`: ascending; every bar added must fall on one of them.
  explicit EqualWeightIndex(std::vector<std::int32_t> trading_days);

  // Adds the bars of one instrument, by day. Instruments are added in code
  // order, so that each day's sum is the same whatever holds the bars.
  void Add(std::span<const DatedBar> bars);

  // The index's bar of every trading day.
  std::vector<BarRecord> Bars() const;

 private:
  std::vector<std::int32_t> days_;
  std::vector<double> ratio_sum_, volume_;
  std::vector<int> ratio_count_;
  std::vector<bool> traded_;
};

}  // namespace dovar7

#endif  // DOVAR7_STORE_EQUAL_WEIGHT_INDEX_H_
