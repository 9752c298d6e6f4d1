/*
 * Checks that RoundToSingle narrows doubles to the nearest single with ties to even, overflows to
 * infinity of the same sign, and keeps NaN a NaN.
 */
#include "util/round_to_single.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dovar7 {
namespace {

TEST(RoundToSingleTest, RoundsLikeTheHardwareWithoutUndefinedCasts) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kMax = std::numeric_limits<float>::max();
  // Above 2^24 singles lie 2 apart, so 20250523 is a tie between 20250522 and 20250524; the tie
  // goes to the even significand, and 20250524 is 2 times the even 10125262.
  const struct {
    const char* name;
    double value;
    float want;
  } cases[] = {
      {"exact", 0.5, 0.5f},
      {"nearest single", 0.1, 0.1f},
      {"odd date above 2^24 rounds to even", 20250523, 20250524.0f},
      {"largest single", static_cast<double>(kMax), kMax},
      {"just below the midpoint to 2^128", 0x1.fffffefffffffp127, kMax},
      {"the midpoint rounds to even: infinity", 0x1.ffffffp127, kInf},
      {"far beyond", 1e300, kInf},
      {"far beyond, negative", -1e300, -kInf},
      {"infinity", std::numeric_limits<double>::infinity(), kInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(RoundToSingle(c.value)),
              std::bit_cast<std::uint32_t>(c.want));
  }
  // NaN never compares equal, so only its kind is checked.
  EXPECT_TRUE(std::isnan(RoundToSingle(std::nan(""))));
}

}  // namespace
}  // namespace dovar7
