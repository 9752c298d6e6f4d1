/*
 * Tests ParseDayText, which reads a day written as YYYY-MM-DD or YY/MM/DD, and the searches
 * FindCalendarDay and FindArchiveDay. FindCalendarDay looks a day up in the calendar's daily
 * table, and FindArchiveDay looks one up in a list of archive days. A search reports whether a day
 * was found, at which index and whether exactly; on a miss it reports a sentence saying what is
 * missing and the range it searched. Nearest decides whether a miss may fall back on the closest
 * earlier or later day.
 */
#include "run/day_lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace dovar7 {
namespace {

TEST(ParseDayTextTest, TwoDigitYearsAsTheDailyCalendarReadsThem) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> want;
  };
  // Years 80 and above read as 19xx and years below 80 as 20xx, so 79/12/28 gives 20791228. A day
  // that does not exist (25/02/29 or month 00), a single-digit part or a non-digit gives no date.
  const Case cases[] = {
      {"2025-05-23", 20250523},   {"80/01/04", 19800104},    {"79/12/28", 20791228},
      {"99/12/30", 19991230},     {"00/01/04", 20000104},    {"80/00/00", std::nullopt},
      {"25/02/29", std::nullopt}, {"25/5/23", std::nullopt}, {"25/05/2x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDayText(c.text), c.want);
  }
}

// A calendar whose list runs 2025-05-19 .. 2025-05-23, with an empty slot
// between them that every lookup passes over.
CalendarTables WeekCalendar() {
  CalendarTables calendar;
  // The days go into slots 1 to 6. The found index is the slot minus one, with the empty slot
  // counted, so 2025-05-21 in slot 4 is found at index 3.
  const std::int32_t days[] = {20250519, 20250520, 0, 20250521, 20250522, 20250523};
  for (std::size_t i = 0; i < std::size(days); ++i) calendar.day_date[i + 1] = days[i];
  return calendar;
}

TEST(FindCalendarDayTest, ExactNearestAndNone) {
  const CalendarTables calendar = WeekCalendar();
  struct Case {
    const char* text;
    Nearest nearest;
    bool found;
    std::size_t index;
    bool exact;
    const char* missing;
  };
  const Case cases[] = {
      {"2025-05-21", Nearest::kNone, true, 3, true, ""},
      {"25/05/21", Nearest::kEarlier, true, 3, true, ""},
      {"2025-05-17", Nearest::kLater, true, 0, false, ""},
      {"2025-05-25", Nearest::kEarlier, true, 5, false, ""},
      {"2025-05-24", Nearest::kNone, false, 0, false,
       "the trading calendar has no day 2025-05-24; it runs from 2025-05-19 to 2025-05-23"},
      {"2025-05-24", Nearest::kLater, false, 0, false,
       "the trading calendar has no day on or after 2025-05-24; it runs from 2025-05-19 to "
       "2025-05-23"},
      {"2025-05-18", Nearest::kEarlier, false, 0, false,
       "the trading calendar has no day on or before 2025-05-18; it runs from 2025-05-19 to "
       "2025-05-23"},
      {"next week", Nearest::kNone, false, 0, false,
       "the trading calendar has no day next week; it runs from 2025-05-19 to 2025-05-23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FoundDay found = FindCalendarDay(c.text, calendar, c.nearest);
    EXPECT_EQ(found.found, c.found);
    EXPECT_EQ(found.missing, c.missing);
    if (!c.found) continue;
    EXPECT_EQ(found.index, c.index);
    EXPECT_EQ(found.exact, c.exact);
  }
  // When the table holds no days, the message has no range part.
  EXPECT_EQ(FindCalendarDay("2025-05-21", CalendarTables{}, Nearest::kNone).missing,
            "the trading calendar has no day 2025-05-21");
}

TEST(FindArchiveDayTest, ExactNearestAndNone) {
  // Here the index is the position in the list, and the days jump from 2025-05-20 to 2025-05-26.
  const std::vector<std::int32_t> days = {20250519, 20250520, 20250526};
  struct Case {
    std::int32_t date;
    Nearest nearest;
    bool found;
    std::size_t index;
    bool exact;
  };
  // A miss on 20250524 goes to index 2 when a later day is allowed and to index 1 when an earlier
  // one is.
  const Case cases[] = {
      {20250520, Nearest::kLater, true, 1, true},     {20250520, Nearest::kEarlier, true, 1, true},
      {20250524, Nearest::kLater, true, 2, false},    {20250524, Nearest::kEarlier, true, 1, false},
      {20250518, Nearest::kEarlier, false, 0, false}, {20250527, Nearest::kLater, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const FoundDay found = FindArchiveDay(c.date, days, c.nearest);
    EXPECT_EQ(found.found, c.found);
    if (!c.found) continue;
    EXPECT_EQ(found.index, c.index);
    EXPECT_EQ(found.exact, c.exact);
  }
  // This message names the market archive rather than the trading calendar, and gives the
  // archive's first and last days.
  EXPECT_EQ(FindArchiveDay(20250527, days, Nearest::kLater).missing,
            "the market archive has no trading day on or after 2025-05-27; it runs from "
            "2025-05-19 to 2025-05-26");
}

}  // namespace
}  // namespace dovar7
