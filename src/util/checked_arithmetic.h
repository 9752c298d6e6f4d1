#ifndef DOVAR7_UTIL_CHECKED_ARITHMETIC_H_
#define DOVAR7_UTIL_CHECKED_ARITHMETIC_H_

#include <cmath>
#include <limits>
#include <string>

#include "util/round_to_single.h"

namespace dovar7 {

// Arithmetic on the bars outside the signal-degree engine: a result beyond the
// range of the variable that holds it is an overflow, error 6, which ends the
// run and names the file whose data gave it. A NaN is no overflow: it is held
// and stored like any other value (and compares false with everything).

// Throws Error 6 naming `file`.
[[noreturn]] void ThrowOverflow(const std::string& file);

// Returns `value` rounded to single, as a store into a single does; a NaN
// stays a NaN. Throws Error 6 naming `file` when the value lies beyond the
// single range (an infinity included).
inline float CheckedSingle(double value, const std::string& file) {
  if (FitsSingle(value)) return static_cast<float>(value);
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  ThrowOverflow(file);
}

// Returns `value`, a step in double. Throws Error 6 naming `file` when it is an
// infinity.
inline double CheckedDouble(double value, const std::string& file) {
  if (std::isinf(value)) ThrowOverflow(file);
  return value;
}

}  // namespace dovar7

#endif  // DOVAR7_UTIL_CHECKED_ARITHMETIC_H_
