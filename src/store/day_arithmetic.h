// The day arithmetic that building trading calendars needs, on YYYYMMDD
// integers and the <chrono> calendar types.
#ifndef DOVAR7_STORE_DAY_ARITHMETIC_H_
#define DOVAR7_STORE_DAY_ARITHMETIC_H_

#include <chrono>
#include <cstdint>

#include "util/civil_date.h"

namespace dovar7 {

// The day of a valid date, and back.
inline std::chrono::sys_days SysDays(std::int32_t yyyymmdd) {
  return std::chrono::sys_days{CivilDay(yyyymmdd)};
}
inline std::int32_t DateNumber(std::chrono::sys_days day) {
  return dovar7::DateNumber(std::chrono::year_month_day{day});
}

// Day number of a valid date: days since 1970-01-01 (negative before it).
inline std::int32_t DayNumber(std::int32_t yyyymmdd) {
  return static_cast<std::int32_t>(SysDays(yyyymmdd).time_since_epoch().count());
}

// The date of a day number; the inverse of DayNumber.
inline std::int32_t DateOfDayNumber(std::int32_t day_number) {
  return DateNumber(std::chrono::sys_days{std::chrono::days{day_number}});
}

// 0 for Monday through 6 for Sunday.
inline int Weekday(std::int32_t yyyymmdd) {
  return static_cast<int>(std::chrono::weekday{SysDays(yyyymmdd)}.iso_encoding()) - 1;
}

// True for Monday to Friday.
inline bool IsWeekday(std::chrono::sys_days day) {
  const std::chrono::weekday w{day};
  return w != std::chrono::Saturday && w != std::chrono::Sunday;
}

// The day number of the Monday that starts the week (Monday to Sunday) of the date.
inline std::int32_t WeekKey(std::int32_t yyyymmdd) {
  return DayNumber(yyyymmdd) - Weekday(yyyymmdd);
}

// YYYYMM of the date.
inline std::int32_t MonthKey(std::int32_t yyyymmdd) { return yyyymmdd / 100; }

// The two-digit-year form of the calendar files: 20250523 -> 250523.
inline std::int32_t ShortDate(std::int32_t yyyymmdd) { return yyyymmdd % 1000000; }

// A calendar file holds the hundred years from its first year: "date.day" and
// "DATE.WEK" 1980-2079 (and the date list's own YY/MM/DD with them),
// "DATE.MON" 1970-2069.
inline constexpr int kDayFileFirstYear = 1980;
inline constexpr int kMonthFileFirstYear = 1970;
inline constexpr int kCalendarFileYears = 100;

// The inverse of ShortDate: the YYYYMMDD of the item `yymmdd` of a calendar
// file whose years start at `first_year`. An item above that year's YY0000
// lies in the 1900s, any other in the 2000s; an item that is no date keeps
// its value plus the century, as the calendar load reads it.
inline constexpr double WithCentury(double yymmdd, int first_year) {
  return yymmdd + (yymmdd > (first_year - 1900) * 10000 ? 19000000 : 20000000);
}

}  // namespace dovar7

#endif  // DOVAR7_STORE_DAY_ARITHMETIC_H_
