// Calendar dates as the store writes them: YYYYMMDD integers, with the day
// arithmetic (day numbers, weekdays, weeks) that building trading calendars needs.
#ifndef DOVAR7_TOOLS_CIVIL_DATE_H_
#define DOVAR7_TOOLS_CIVIL_DATE_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace dovar7::tools {

// Returns true iff `yyyymmdd` names a real day of the Gregorian calendar in
// the years 1 to 9999 (20250229 is not one).
bool IsValidDate(std::int32_t yyyymmdd);

// Day number of a valid date: days since 1970-01-01 (negative before it).
std::int32_t DayNumber(std::int32_t yyyymmdd);

// The date of a day number; the inverse of DayNumber.
std::int32_t DateOfDayNumber(std::int32_t day_number);

// 0 for Monday through 6 for Sunday.
int Weekday(std::int32_t yyyymmdd);

// The day number of the Monday that starts the week (Monday to Sunday) of the date.
std::int32_t WeekKey(std::int32_t yyyymmdd);

// YYYYMM of the date.
inline std::int32_t MonthKey(std::int32_t yyyymmdd) { return yyyymmdd / 100; }

// Parses "YYYY-MM-DD", "YYYY/MM/DD" or "YYYYMMDD" (blanks around it allowed,
// one- or two-digit month and day with a separator); nullopt when the text is
// not one of these forms or not a real day.
std::optional<std::int32_t> ParseDate(std::string_view text);

// The two-digit-year form of the calendar files: 20250523 -> 250523.
inline std::int32_t ShortDate(std::int32_t yyyymmdd) { return yyyymmdd % 1000000; }

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_CIVIL_DATE_H_
