#include <algorithm>
#include <array>

#include "signal/indicator_battery.h"

namespace dovar7 {

// Move j goes from close[j - 1] to close[j]. Within the 12 moves ending at
// bar i, an unchanged move counts when the nearest earlier move of the window
// that is not a NaN move rose. Over the whole series that is the nearest
// earlier such move of all; the two differ only for the first move of the
// window that is not a NaN move, whose nearest earlier one lies outside. So
// the counts are running sums, corrected at that one move.
void PsychoLine12(const SingleSeries& close, int last, SingleSeries& psycho) {
  const int end = std::min(last, kBarSlots - 1);
  if (end < 13) return;
  std::array<int, kBarSlots> rises{};           // moves 2..j that rose
  std::array<int, kBarSlots> counted{};         // moves 2..j unchanged after a rise
  std::array<bool, kBarSlots> counts{};         // move j is unchanged after a rise
  std::array<int, kBarSlots + 1> next_decided;  // the first move from j on that is no NaN move
  std::array<bool, kBarSlots> decided{};
  bool after_rise = false;  // the nearest earlier move that is no NaN move rose
  for (int j = 2; j <= end; ++j) {
    const float before = close[j - 1], after = close[j];
    const bool rise = before<after, fall = before> after, unchanged = before == after;
    counts[j] = unchanged && after_rise;
    rises[j] = rises[j - 1] + static_cast<int>(rise);
    counted[j] = counted[j - 1] + static_cast<int>(counts[j]);
    decided[j] = rise || fall || unchanged;
    if (decided[j]) after_rise = rise;
  }
  next_decided[end + 1] = end + 1;
  for (int j = end; j >= 2; --j) next_decided[j] = decided[j] ? j : next_decided[j + 1];
  for (int i = 13; i <= end; ++i) {
    const int first = i - 11;
    int rising = rises[i] - rises[first - 1] + counted[i] - counted[first - 1];
    const int f = next_decided[first];
    if (f <= i && counts[f]) --rising;  // nothing rose before it in the window
    psycho[i] = static_cast<float>(static_cast<double>(rising) / 12 * 100);
  }
}

}  // namespace dovar7
