#include "store/volume_rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace dovar7 {
namespace {

// The double nearest to a decimal text, as reading the rounded text back gives it.
double FromText(std::string_view text) {
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << text;
  return value;
}

constexpr double kTwo50 = 1125899906842624.0;  // 2^50: doubles step by 1/4 up to 2^51
constexpr double kTwo52 = 4503599627370496.0;  // 2^52: doubles step by 1/2 below it
constexpr double kTwo53 = 9007199254740992.0;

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
    const double want = FromText(c.want);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
        << got << " != " << c.want;
  }
}

// The round trip through text, done on text: `volume` written with all the
// digits of its exact binary value, cut to `decimals` digits after the point,
// an exact half or more rounded away from zero, and read back. A zero has no
// sign; a NaN or an infinity reads back as itself.
double TextRoundTrip(double volume, int decimals) {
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
      if (i == 0) digits.insert(0, "1");
    } else {
      ++digits[i];
      break;
    }
  }
  if (digits.find_first_not_of('0') == std::string::npos) return 0.0;
  std::string rounded = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  if (decimals > 0)
    rounded += "." + digits.substr(digits.size() - static_cast<std::size_t>(decimals));
  return FromText((volume < 0 ? "-" : "") + rounded);
}

void ExpectSameAsText(double volume, int decimals) {
  const double got = RoundVolume(volume, decimals);
  const double want = TextRoundTrip(volume, decimals);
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

TEST(RoundVolumeTest, RandomValuesAsTheTextRoundTrip) {
  std::mt19937_64 random(20261211);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_int_distribution<std::int64_t> whole(0, std::int64_t{1} << 53);
  std::uniform_int_distribution<int> small_exponent(-60, 60);
  for (int i = 0; i < 20000; ++i) {
    for (int decimals : {1, 3}) {
      // Any bit pattern: every exponent, sign, NaN and infinity.
      ExpectSameAsText(std::bit_cast<double>(bits(random)), decimals);
      // A decimal half at the last kept digit, and its neighbours.
      const double scale = decimals == 1 ? 10 : 1000;
      const double half = (static_cast<double>(whole(random) >> 13) + 0.5) / scale;
      for (double v : {half, std::nextafter(half, 0.0), std::nextafter(half, kTwo53)}) {
        ExpectSameAsText(v, decimals);
        ExpectSameAsText(-v, decimals);
      }
      // A whole number plus a few binary fraction digits, at any magnitude.
      const double binary = std::ldexp(static_cast<double>(whole(random)), small_exponent(random));
      ExpectSameAsText(binary, decimals);
    }
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace dovar7
