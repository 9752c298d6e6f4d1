#ifndef DOVAR7_UTIL_SINGLE_STORE_H_
#define DOVAR7_UTIL_SINGLE_STORE_H_

#include <optional>

#include "util/round_to_single.h"

namespace dovar7 {

// Stores `value` rounded to single into `slot` and returns true, unless the
// rounded value would overflow (or `value` is a NaN): then `slot` keeps what it
// held and the caller goes on with its next value, as a skipped computation.
inline bool StoreSingle(double value, float& slot) {
  if (!FitsSingle(value)) return false;
  slot = static_cast<float>(value);
  return true;
}

// Returns `value` rounded to single, or nullopt when it would overflow (or is
// a NaN). A single-precision step a op b of two singles is ToSingle of the same
// step in double: double has more than twice the digits of single, so rounding
// twice gives the same single as rounding once.
inline std::optional<float> ToSingle(double value) {
  if (!FitsSingle(value)) return std::nullopt;
  return static_cast<float>(value);
}

}  // namespace dovar7

#endif  // DOVAR7_UTIL_SINGLE_STORE_H_
