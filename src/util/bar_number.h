#ifndef DOVAR7_UTIL_BAR_NUMBER_H_
#define DOVAR7_UTIL_BAR_NUMBER_H_

#include <cmath>
#include <optional>

namespace dovar7 {

// Returns the bar number that a single-precision bar value (a first or last
// bar, a period, an evaluation bar) stands for as a loop bound: its whole part
// rounded down, since a loop "k = a to value" runs while k <= value. Returns
// nullopt when the value is not finite or lies so far from the slots that no
// caller can mean it, so that converting it can never overflow an int.
inline std::optional<int> BarNumber(float value) {
  if (!(std::fabs(value) <= 1.0e6f)) return std::nullopt;
  return static_cast<int>(std::floor(value));
}

// Returns the index of a slot number the calendar gives (a day, week or month
// slot, a whole number held as a single): the nearest whole number, which on
// such values is BarNumber's too.
inline int SlotIndex(float slot) { return static_cast<int>(std::lround(slot)); }

}  // namespace dovar7

#endif  // DOVAR7_UTIL_BAR_NUMBER_H_
