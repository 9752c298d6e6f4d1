#include "store/volume_rounding.h"

#include <bit>
#include <charconv>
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

constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000};

}  // namespace

double RoundVolume(double volume, int decimals) {
  // The value is taken apart exactly: magnitude = mantissa * 2^exponent.
  const auto bits = std::bit_cast<std::uint64_t>(volume);
  const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
  // A whole number (every double from 2^52 on), an infinity or a NaN: the
  // common case of a volume counted in shares ends here.
  if (biased_exponent >= 1075) return volume;
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;  // a subnormal
  if (biased_exponent != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased_exponent - 1075;
  }
  const int shift = -exponent;  // >= 1
  if (shift < 53 && (mantissa & ((std::uint64_t{1} << shift) - 1)) == 0) {
    return volume;  // whole: nothing to round
  }
  const std::uint64_t scale = kPowersOfTen[decimals];
  // magnitude * scale = mantissa * scale / 2^shift, and mantissa * scale < 2^63.
  const std::uint64_t scaled = mantissa * scale;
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
  return (bits >> 63) != 0 ? -result : result;
}

}  // namespace dovar7
