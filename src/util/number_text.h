#ifndef DOVAR7_UTIL_NUMBER_TEXT_H_
#define DOVAR7_UTIL_NUMBER_TEXT_H_

#include <string>

namespace dovar7 {

// Significant digits of the general number form: 7 for a single, 15 for a double.
inline constexpr int kSingleDigits = 7;
inline constexpr int kDoubleDigits = 15;

// Returns `x` in general number form: rounded to `significant_digits`, no
// trailing zeros, no decimal point for whole values, a minus sign for negative
// values and no blank; scientific ("1.5E+15", "1E-07") when the decimal
// exponent is at least `significant_digits` or below -5. Values below 1 are
// written with a leading zero ("0.5") when `leading_zero`, as ".5" otherwise.
std::string GeneralNumber(double x, int significant_digits, bool leading_zero);

// The status-line form of a number: one leading blank when it is not negative
// (a minus sign otherwise), no trailing blank, and no decimal point for whole
// values: NumberText(245) is " 245", NumberText(-3) is "-3".
std::string NumberText(double x);
std::string NumberText(float x);
std::string NumberText(int x);

// `x` with nine significant digits, which read back as the same single, in
// the shortest general form ("0.1", "1e+10"); independent of the locale.
std::string ExactSingleText(float x);

}  // namespace dovar7

#endif  // DOVAR7_UTIL_NUMBER_TEXT_H_
