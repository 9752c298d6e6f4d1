#include "util/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace dovar7 {

std::string GeneralNumber(double x, int significant_digits, bool leading_zero) {
  if (x == 0 || !std::isfinite(x)) return x == 0 ? "0" : (std::isnan(x) ? "NaN" : "Inf");
  // A whole number of at most `significant_digits` digits is written as it
  // is (no rounding, no exponent), without formatting a float: the counters
  // and codes of the status lines are such numbers.
  static constexpr double kPowersOfTen[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (significant_digits >= 1 && significant_digits <= 15 &&
      std::fabs(x) < kPowersOfTen[significant_digits] && x == std::trunc(x)) {
    char whole[24];
    const auto end = std::to_chars(whole, whole + sizeof whole, static_cast<long long>(x)).ptr;
    return std::string(whole, end);
  }
  // "%.*e" rounds the exact binary value to the wanted significant digits
  // and is independent of the locale's decimal point only for its digits,
  // which are all we take from it.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", significant_digits - 1, std::fabs(x));
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  }
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // Built with append only: GCC 12 at -O3 reports a false overlap (-Wrestrict)
  // for "literal" + std::string.
  std::string out = x < 0 ? "-" : "";
  const std::string_view all(digits);
  if (exponent >= significant_digits || exponent < -5) {
    out.append(all.substr(0, 1));
    if (all.size() > 1) out.append(".").append(all.substr(1));
    char exp_text[16];
    std::snprintf(exp_text, sizeof exp_text, "E%c%02d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    return out.append(exp_text);
  }
  if (exponent < 0) {
    if (leading_zero) out.append("0");
    out.append(".").append(static_cast<std::size_t>(-exponent - 1), '0');
    return out.append(all);
  }
  const auto integer_digits = static_cast<std::size_t>(exponent + 1);
  if (all.size() <= integer_digits) return out.append(all).append(integer_digits - all.size(), '0');
  return out.append(all.substr(0, integer_digits)).append(".").append(all.substr(integer_digits));
}

std::string NumberText(double x) {
  const std::string text = GeneralNumber(x, kDoubleDigits, false);
  return x < 0 ? text : " " + text;
}

std::string NumberText(float x) {
  const std::string text = GeneralNumber(x, kSingleDigits, false);
  return x < 0 ? text : " " + text;
}

std::string NumberText(int x) { return NumberText(static_cast<double>(x)); }

std::string ExactSingleText(float x) {
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 9).ptr;
  return std::string(buffer, end);
}

}  // namespace dovar7
