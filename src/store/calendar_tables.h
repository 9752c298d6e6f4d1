#ifndef DOVAR7_STORE_CALENDAR_TABLES_H_
#define DOVAR7_STORE_CALENDAR_TABLES_H_

#include <array>
#include <cstdint>

#include "store/bar_series.h"

namespace dovar7 {

// The dates of the 300 slots of each time frame (slot k is bar k of every bar
// file of that time frame). Slots 0 and 301 stay 0.
struct CalendarTables {
  SingleSeries day_date_short{};                   // YYMMDD as read (250523)
  std::array<std::int32_t, kBarSlots> day_date{};  // YYYYMMDD
  // YYYYMMDD as single floats, for display: above 2^24 a float holds only
  // even integers, so an odd date is rounded (20250523 becomes 20250524).
  SingleSeries week_date{}, month_date{};
  // The same dates exactly as the calendar files write them; the lookups
  // compare days with these. A date beyond the 32-bit range (a valid single
  // such as 1E10) is held as the nearest 32-bit value, which compares with
  // every day as the date itself does (the days are 32-bit dates), but for a
  // day of exactly that value.
  std::array<std::int32_t, kBarSlots> week_date_exact{}, month_date_exact{};
};

}  // namespace dovar7

#endif  // DOVAR7_STORE_CALENDAR_TABLES_H_
