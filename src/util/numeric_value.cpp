#include "util/numeric_value.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace dovar7 {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the number at the start of `s` (sign, mantissa, exponent), 0 when
// there is none. `digits` tells whether the mantissa has a digit.
std::size_t NumberLength(std::string_view s, bool* digits) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa_digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++mantissa_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++mantissa_digits;
  }
  *digits = mantissa_digits > 0;
  if (!*digits) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

// Returns true iff the number text `s` (as NumberLength accepts it, exponent
// letter e) lies above 1 in magnitude by its decimal exponent: the position of
// its first non-zero digit against the decimal point plus its exponent. Only
// asked for numbers beyond the range of a double, which lie far from 1.
bool IsLarge(std::string_view s) {
  std::size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
  long long position = 0;  // decimal exponent of the first non-zero digit, + 1
  bool seen_point = false, seen_digit = false;
  for (; i < s.size() && s[i] != 'e'; ++i) {
    if (s[i] == '.') {
      seen_point = true;
    } else if (seen_digit) {
      if (!seen_point) ++position;
    } else if (s[i] != '0') {
      seen_digit = true;
      if (!seen_point) ++position;
    } else if (seen_point) {
      --position;
    }
  }
  long long exponent = 0;
  bool negative = false;
  if (i < s.size()) {
    ++i;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    for (; i < s.size(); ++i) exponent = std::min(exponent * 10 + (s[i] - '0'), 1LL << 40);
  }
  return position + (negative ? -exponent : exponent) > 0;
}

double Convert(std::string number) {
  for (char& c : number) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  const char* first = number.data();
  if (*first == '+') ++first;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(first, number.data() + number.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Beyond the range: an infinity of its sign, or too small: 0.
    if (!IsLarge(number)) return 0;
    return number[0] == '-' ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
  }
  return value;
}

}  // namespace

double NumericValue(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (!IsBlank(c)) compact.push_back(c);
  }
  bool digits = false;
  const std::size_t length = NumberLength(compact, &digits);
  if (length == 0) return 0;
  compact.resize(length);
  return Convert(std::move(compact));
}

bool IsNumericText(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  const std::string_view core = text.substr(first, last - first);
  bool digits = false;
  return !core.empty() && NumberLength(core, &digits) == core.size();
}

}  // namespace dovar7
