/*
 * Checks date parsing and day arithmetic on dates held as yyyymmdd integers: which written forms
 * parse, and that day numbers, dates and weekdays agree with each other.
 */
#include "store/day_arithmetic.h"

#include <gtest/gtest.h>

#include <optional>

namespace dovar7 {
namespace {

TEST(ParseDateTest, Forms) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> want;
  };
  const Case cases[] = {
      {"2025-10-08", 20251008},     {"20251008", 20251008},     {"2025/10/08", 20251008},
      {"2025/1/8", 20250108},       {" 2024-02-29 ", 20240229}, {"2025-02-29", std::nullopt},
      {"2025-10/08", std::nullopt}, {"25-10-08", std::nullopt}, {"2025-13-01", std::nullopt},
      {"20251008x", std::nullopt},  {"", std::nullopt},         {"2025-10-", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDate(c.text), c.want);
  }
}

TEST(DayNumberTest, RoundTripsAndWeekdays) {
  EXPECT_EQ(DayNumber(19700101), 0);
  EXPECT_EQ(Weekday(20251008), 2);  // a Wednesday
  // The day before day number 0 checks the weekday of a negative day number.
  EXPECT_EQ(Weekday(19691231), 2);
  // The span crosses a year end, the leap day of 2000 and a century year; each day must map back
  // to its number and follow the previous day's weekday.
  for (std::int32_t n = DayNumber(19991225); n <= DayNumber(20010310); ++n) {
    const std::int32_t date = DateOfDayNumber(n);
    ASSERT_TRUE(IsValidDate(date)) << date;
    ASSERT_EQ(DayNumber(date), n);
    ASSERT_EQ(Weekday(date), (Weekday(DateOfDayNumber(n - 1)) + 1) % 7);
  }
}

}  // namespace
}  // namespace dovar7
