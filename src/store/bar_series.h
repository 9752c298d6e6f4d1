#ifndef DOVAR7_STORE_BAR_SERIES_H_
#define DOVAR7_STORE_BAR_SERIES_H_

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dovar7 {

// Every series has 302 slots: slot k holds bar k for k = 1..300, bar 1 the
// oldest; slots 0 and 301 hold no bar.
constexpr int kBarSlots = 302;
constexpr int kBarCount = 300;

using SingleSeries = std::array<float, kBarSlots>;
using DoubleSeries = std::array<double, kBarSlots>;
using RateSeries = std::array<std::int16_t, kBarSlots>;

// The bars of one instrument in one time frame, as the last load left them.
struct BarSeries {
  SingleSeries raw_open{}, raw_high{}, raw_low{}, raw_close{};
  DoubleSeries volume{};    // rounded on loading; a zero is 1 up to last_bar
  RateSeries split_rate{};  // percent; the prices before this bar are divided by 1 + rate / 100
  SingleSeries adj_open{}, adj_high{}, adj_low{}, adj_close{};  // written by AdjustForSplits
  // The newest bar with open and high non-zero. Carried over from the previous
  // load when a file has no such bar (0 before the first load).
  float last_bar = 0;
  // The oldest bar with a close once empty bars are filled; 301 when none.
  float first_bar = 0;
  // Bar k was empty in its file, a day the instrument did not trade, and
  // took the bar before it: the screen reads it as filled, the measures of
  // what followed a hit as a day without prices.
  std::bitset<kBarSlots> filled;
  // The bar file of the last load: an overflow in computing on these bars
  // names it.
  std::string file;
};

// True iff bar k (1..300) has a close. A close counts even after last_bar,
// where a partial newest bar lacks its open or high.
inline bool HasClose(const BarSeries& bars, int k) {
  return k >= 1 && k <= kBarCount && bars.raw_close[static_cast<std::size_t>(k)] != 0;
}

// True iff bar k has a close and lies at or before last_bar: among the bars a
// load filled in, the ones that returns and charts are measured on.
inline bool HasCloseToLastBar(const BarSeries& bars, int k) {
  return HasClose(bars, k) && static_cast<float>(k) <= bars.last_bar;
}

// True iff bar k has a close up to the newest bar and was not filled in: a
// day on which the instrument traded, with its own open, high, low and close.
inline bool Traded(const BarSeries& bars, int k) {
  return HasCloseToLastBar(bars, k) && !bars.filled[static_cast<std::size_t>(k)];
}

// True iff last_bar is a bar the file of the load holds (one with open and
// high) rather than one carried from an earlier load: no bar of a file
// without one gains both by the filling of empty bars.
inline bool NewestBarFromFile(const BarSeries& bars) {
  if (!(bars.last_bar >= 1 && bars.last_bar <= kBarCount)) return false;
  const auto last = static_cast<std::size_t>(bars.last_bar);
  return bars.raw_open[last] != 0 && bars.raw_high[last] != 0;
}

}  // namespace dovar7

#endif  // DOVAR7_STORE_BAR_SERIES_H_
