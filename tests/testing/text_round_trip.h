// The rounding of a volume done on its decimal text, the slow and plain way,
// against which the store's RoundVolume is checked by the tests and a fuzzer.
#ifndef DOVAR7_TESTS_TESTING_TEXT_ROUND_TRIP_H_
#define DOVAR7_TESTS_TESTING_TEXT_ROUND_TRIP_H_

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace dovar7::testing {

// The double nearest to the decimal text `text`; nothing when `text` is not
// a number from its first character to its last.
inline std::optional<double> DecimalValue(std::string_view text) {
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The round trip through text, done on text: `volume` written with all the
// digits of its exact binary value, cut to `decimals` digits after the point,
// an exact half or more rounded away from zero, and read back. A zero has no
// sign; a NaN or an infinity reads back as itself. REQUIRES: 0 <= decimals <= 3,
// as for RoundVolume.
inline double TextRoundTrip(double volume, int decimals) {
  if (!std::isfinite(volume)) return volume;
  // Every double has at most 1074 digits after the point, and they are exact.
  std::string text(1500, '\0');
  text.resize(static_cast<std::size_t>(
      std::snprintf(text.data(), text.size(), "%.1100f", std::fabs(volume))));
  const std::size_t point = text.find('.');
  const bool up = text[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
  std::string digits = text.substr(0, point) + text.substr(point + 1, decimals);
  for (std::size_t i = digits.size(); up && i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
      // A new string rather than an insert in front: GCC 12 at -O3 takes
      // that for a copy out of bounds (-Wstringop-overflow).
      if (i == 0) digits = '1' + digits;
    } else {
      ++digits[i];
      break;
    }
  }
  if (digits.find_first_not_of('0') == std::string::npos) return 0.0;
  std::string rounded = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  if (decimals > 0) {
    rounded += '.';
    rounded += digits.substr(digits.size() - static_cast<std::size_t>(decimals));
  }
  // The text is made of digits and a point: it always reads.
  return *DecimalValue((volume < 0 ? "-" : "") + rounded);
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_TEXT_ROUND_TRIP_H_
