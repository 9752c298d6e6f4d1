// Dates as the store and the programs write them: YYYYMMDD integers, read
// from the forms a user types and backed by the <chrono> calendar types.
#ifndef DOVAR7_UTIL_CIVIL_DATE_H_
#define DOVAR7_UTIL_CIVIL_DATE_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovar7 {

// The calendar day of `yyyymmdd` (not checked: see IsValidDate).
constexpr std::chrono::year_month_day CivilDay(std::int32_t yyyymmdd) {
  return std::chrono::year_month_day{
      std::chrono::year{yyyymmdd / 10000},
      std::chrono::month{static_cast<unsigned>(yyyymmdd / 100 % 100)},
      std::chrono::day{static_cast<unsigned>(yyyymmdd % 100)}};
}

// YYYYMMDD of a calendar day.
constexpr std::int32_t DateNumber(std::chrono::year_month_day day) {
  return static_cast<int>(day.year()) * 10000 + static_cast<int>(unsigned(day.month())) * 100 +
         static_cast<int>(unsigned(day.day()));
}

// Returns true iff `yyyymmdd` names a real day of the Gregorian calendar in
// the years 1 to 9999 (20250229 is not one).
bool IsValidDate(std::int32_t yyyymmdd);

// Parses "YYYY-MM-DD", "YYYY/MM/DD" or "YYYYMMDD" (blanks around it allowed,
// one- or two-digit month and day with a separator); nullopt when the text is
// not one of these forms or not a real day.
std::optional<std::int32_t> ParseDate(std::string_view text);

// "YYYY-MM-DD" of `yyyymmdd`; empty when it is no date of the years
// 1000-9999 (a month outside 1-12, a day outside 1-31).
std::string IsoDate(std::int32_t yyyymmdd);

}  // namespace dovar7

#endif  // DOVAR7_UTIL_CIVIL_DATE_H_
