// The volume rounding of the store against the round trip through its decimal
// text, on volumes of three shapes: any bit pattern (every exponent, sign, NaN
// and infinity), a decimal half at the last kept digit and its neighbours, and
// a whole number with a few binary fraction digits at any magnitude.
//
// Input: a shape byte, a decimals byte (0-3), eight bytes of a number
// (little-endian) and a binary exponent byte.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "store/volume_rounding.h"
#include "testing/text_round_trip.h"

namespace {

void CheckAsText(double volume, int decimals) {
  const double got = dovar7::RoundVolume(volume, decimals);
  const double want = dovar7::testing::TextRoundTrip(volume, decimals);
  if (std::isnan(want) ? !std::isnan(got)
                       : std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(want)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 11) return 0;
  const int decimals = data[1] % 4;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | data[2 + i];
  switch (data[0] % 3) {
    case 0:
      CheckAsText(std::bit_cast<double>(bits), decimals);
      break;
    case 1: {
      // A whole number of units of the last kept digit below 2^40, plus a half.
      const double scale = std::pow(10.0, decimals);
      const double half = (static_cast<double>(bits >> 24) + 0.5) / scale;
      for (const double v : {half, std::nextafter(half, 0.0), std::nextafter(half, HUGE_VAL)}) {
        CheckAsText(v, decimals);
        CheckAsText(-v, decimals);
      }
      break;
    }
    default: {
      // Up to 2^53, scaled by 2^-60 .. 2^60.
      const double whole = static_cast<double>(bits >> 11);
      const int exponent = data[10] % 121 - 60;
      CheckAsText(std::ldexp(whole, exponent), decimals);
      break;
    }
  }
  return 0;
}
