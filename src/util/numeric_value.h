#ifndef DOVAR7_UTIL_NUMERIC_VALUE_H_
#define DOVAR7_UTIL_NUMERIC_VALUE_H_

#include <string_view>

namespace dovar7 {

// Returns the number that the leading characters of `text` spell: an optional
// sign, digits with an optional decimal point, an optional exponent (E or D).
// Blanks, tabs and line breaks are ignored wherever they stand; the result is
// 0 when the text does not begin with a number ("1301" -> 1301, " 13 01x" ->
// 1301, "ABCD" -> 0). Instrument codes and text items are converted this way.
// A number beyond the range of a double ("1E400") gives an infinity of its
// sign, which the caller reports as an overflow; one too small for it gives 0.
double NumericValue(std::string_view text);

// Returns true iff `text` converts to a number as a whole: one number as
// NumericValue reads it, with nothing but blanks around it ("1301", " 1301 ";
// not "", "13A", "1 301").
bool IsNumericText(std::string_view text);

}  // namespace dovar7

#endif  // DOVAR7_UTIL_NUMERIC_VALUE_H_
