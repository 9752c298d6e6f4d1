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

// One day of the equal-weight index: the sums of the day's bars.
struct EqualWeightDay {
  double ratio_sum = 0, volume = 0;
  int ratio_count = 0;
  bool traded = false;  // some instrument has a bar that day
  // Adds the day's bar of one instrument, whose close before it (0: none) is
  // *previous_close; moves *previous_close on to this bar's.
  void Add(const BarRecord& bar, double& previous_close);
  // The index's bar of the day, from the level of the day before, which
  // moves on to the day's.
  BarRecord Bar(double& level) const;
};

// The level the index starts from.
inline constexpr double kEqualWeightStart = 1000;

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
  std::vector<EqualWeightDay> sums_;
};

}  // namespace dovar7

#endif  // DOVAR7_STORE_EQUAL_WEIGHT_INDEX_H_
