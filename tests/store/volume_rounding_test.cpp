/*
 * Tests RoundVolume, which rounds a volume to a given number of decimals, by comparing bit
 * patterns. The first test reads expected decimal texts back to the nearest double through
 * FromText. The second compares against testing::TextRoundTrip for the same volume and decimals.
 * Its inputs cover decimal halves, the neighbours of boundaries, huge, subnormal and signed-zero
 * values, infinities and NaN.
 */
#include "store/volume_rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "testing/text_round_trip.h"

namespace dovar7 {
namespace {

// The double nearest to a decimal text, as reading the rounded text back gives it.
double FromText(std::string_view text) {
  // Text that DecimalValue cannot read fails here and yields 0, so that case also fails its
  // comparison.
  const std::optional<double> value = testing::DecimalValue(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(0);
}

constexpr double kTwo50 = 1125899906842624.0;  // 2^50: doubles step by 1/4 up to 2^51
constexpr double kTwo52 = 4503599627370496.0;  // 2^52: doubles step by 1/2 below it
// 2^53: above it doubles step by 2 or more, so no fraction is left to round; kTwo53 * 4 + 8 is
// 2^55 + 8, exact because doubles step by 8 there.
constexpr double kTwo53 = 9007199254740992.0;

// Expected texts round the exact binary value; 2^50 + 1/4 to tenths is the text ...624.3, which
// reads back to 2^50 + 1/4 itself because doubles there step by 1/4.
TEST(RoundVolumeTest, DecidesOnTheExactBinaryValue) {
  struct Case {
    const char* name;
    double volume;
    int decimals;
    const char* want;  // the rounded decimal text
  };
  const Case cases[] = {
      {"stock volume to tenths", 1234.56, 1, "1234.6"},
      {"index volume to thousandths", 1234.5678, 3, "1234.568"},
      {"small volume rounds to zero", 0.04, 1, "0"},
      {"negative volume rounding to zero gives +0", -0.04, 1, "0"},
      {"whole volume", 123456789, 1, "123456789"},
      {"whole volume at three decimals", 52000, 3, "52000"},
      // Exact binary halves round away from zero ("%.1f" gives 2.2, 0.062, -2.2).
      {"exact half up", 2.25, 1, "2.3"},
      {"exact half at three decimals", 0.0625, 3, "0.063"},
      {"negative exact half", -2.25, 1, "-2.3"},
      {"exact half to a whole number", 0.5, 0, "1"},
      {"exact half just above a tenth", 0.125, 1, "0.1"},
      // 1234.55 is 1234.54999... in binary: below the half, although
      // round(v * 10) / 10 gives 1234.6 because v * 10 rounds to 12345.5.
      {"decimal half stored below it", 1234.55, 1, "1234.5"},
      {"decimal half stored above it", 1234.45, 1, "1234.5"},
      {"half of a thousandth stored above it", 0.0005, 3, "0.001"},
      {"just below half of a thousandth", 0.00049999, 3, "0"},
      {"tiny volume", 1e-300, 3, "0"},
      {"subnormal volume", std::numeric_limits<double>::denorm_min(), 1, "0"},
      // Large volumes: the rounded decimal is read back to the nearest double.
      {"2^50 + 1/4 to tenths", kTwo50 + 0.25, 1, "1125899906842624.3"},
      {"2^50 + 3/4 to thousandths", kTwo50 + 0.75, 3, "1125899906842624.750"},
      {"2^52 - 1/2 to tenths", kTwo52 - 0.5, 1, "4503599627370495.5"},
      {"negative 2^52 - 1/2", -(kTwo52 - 0.5), 3, "-4503599627370495.5"},
      {"2^53 - 1", kTwo53 - 1, 1, "9007199254740991"},
      {"2^53", kTwo53, 3, "9007199254740992"},
      {"above 2^53", kTwo53 * 4 + 8, 1, "36028797018963976"},
      {"1e14 + 1/16 to tenths", 1e14 + 0.0625, 1, "100000000000000.1"},
      {"9.5e12 + 1/16 to thousandths", 9.5e12 + 0.0625, 3, "9500000000000.063"},
      {"9.5e12 + 1/16 to tenths", 9.5e12 + 0.0625, 1, "9500000000000.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double got = RoundVolume(c.volume, c.decimals);
    // Bits are compared rather than values, so a -0 result where the text "0" gives +0 fails.
    const double want = FromText(c.want);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
        << got << " != " << c.want;
  }
}

void ExpectSameAsText(double volume, int decimals) {
  const double got = RoundVolume(volume, decimals);
  const double want = testing::TextRoundTrip(volume, decimals);
  // A NaN reference only requires a NaN result, because two NaNs can differ in bits and never
  // compare equal.
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << got;
    return;
  }
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
      << std::hexfloat << volume << " to " << decimals << " decimals: " << got << " != " << want;
}

TEST(RoundVolumeTest, AwkwardValuesAsTheTextRoundTrip) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Decimal halves stored just above or below the half, the neighbours of 0.05, powers of two
  // where fractions run out, extremes and non-finite values, each at 1 and 3 decimals.
  const double cases[] = {
      0.05,
      0.15,
      0.25,
      0.35,
      2.25,
      1234.55,
      1234.45,
      0.0005,
      0.0015,
      0.00049999,
      std::nextafter(0.05, 0.0),
      std::nextafter(0.05, 1.0),
      0.95,
      9.95,
      99.95,
      999.95,
      99999999.95,
      0.9995,
      0.9994999999999999,
      -0.05,
      -0.04,
      -2.25,
      -1234.55,
      -0.0,
      0.0,
      kTwo50 + 0.25,
      kTwo50 + 0.75,
      kTwo52 - 0.5,
      kTwo52 - 0.25,
      kTwo52 + 0.5,
      kTwo53 - 1,
      kTwo53,
      kTwo53 + 2,
      std::nextafter(kTwo53, 0.0),
      -(kTwo53 - 1),
      1e15 + 0.125,
      9.5e12 + 0.0625,
      1e22,
      1e300,
      kMax,
      -kMax,
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      1e-310,
      std::numeric_limits<double>::quiet_NaN(),
      kInf,
      -kInf,
  };
  for (int decimals : {1, 3}) {
    for (double volume : cases) ExpectSameAsText(volume, decimals);
  }
}

}  // namespace
}  // namespace dovar7
