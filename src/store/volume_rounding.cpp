#include "store/volume_rounding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace dovar7 {
namespace {

// Returns the digits of `n` with a decimal point before the last `decimals`.
std::string DecimalText(std::uint64_t n, int decimals) {
  std::string digits = std::to_string(n);
  const auto d = static_cast<std::size_t>(decimals);
  if (digits.size() <= d) digits.insert(0, d + 1 - digits.size(), '0');
  digits.insert(digits.size() - d, ".");
  return digits;
}

}  // namespace

double RoundVolume(double volume, int decimals) {
  if (!std::isfinite(volume) || volume == 0) return std::isfinite(volume) ? 0.0 : volume;
  const double magnitude = std::fabs(volume);
  // magnitude = mantissa * 2^exponent exactly, mantissa < 2^53.
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  if (exponent >= 0) return volume;  // a whole number: nothing to round

  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // magnitude * scale = mantissa * scale / 2^shift; mantissa * scale < 2^63.
  const std::uint64_t scaled = mantissa * scale;
  const int shift = -exponent;
  std::uint64_t rounded = 0;
  if (shift < 64) {
    rounded = scaled >> shift;
    const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1);
    if (remainder >= (std::uint64_t{1} << (shift - 1))) ++rounded;  // halves away from zero
  }  // else the scaled value is below 2^63 / 2^64, under one half: 0
  if (rounded == 0) return 0.0;
  double result = 0;
  if (rounded <= (std::uint64_t{1} << 53)) {
    // Both operands are exact, so the quotient is the double nearest the decimal.
    result = static_cast<double>(rounded) / static_cast<double>(scale);
  } else {
    const std::string text = DecimalText(rounded, decimals);
    std::from_chars(text.data(), text.data() + text.size(), result);
  }
  return volume < 0 ? -result : result;
}

}  // namespace dovar7
