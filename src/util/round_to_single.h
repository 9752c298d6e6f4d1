#ifndef DOVAR7_UTIL_ROUND_TO_SINGLE_H_
#define DOVAR7_UTIL_ROUND_TO_SINGLE_H_

#include <cmath>
#include <limits>

namespace dovar7 {

// Returns true iff `value` rounds to a finite single: it is not a NaN and its
// magnitude lies below the midpoint between the largest single and 2^128
// (that midpoint itself rounds to even, i.e. up to infinity).
inline bool FitsSingle(double value) { return value < 0x1.ffffffp127 && value > -0x1.ffffffp127; }

// Returns `value` rounded to single precision as the hardware rounds it: a
// magnitude beyond the single range becomes an infinity of its sign, a NaN
// stays a NaN. A plain cast of such a value is undefined in C++.
inline float RoundToSingle(double value) {
  if (FitsSingle(value)) return static_cast<float>(value);
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  return std::copysign(std::numeric_limits<float>::infinity(),
                       static_cast<float>(value > 0 ? 1 : -1));
}

}  // namespace dovar7

#endif  // DOVAR7_UTIL_ROUND_TO_SINGLE_H_
