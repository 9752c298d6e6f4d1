/*
 * Converts YYYYMMDD integers to and from a count of days since 1970-01-01, derives weekdays and
 * Monday week keys from that count, and parses text into validated dates. DayNumber and
 * DateOfDayNumber work in 400-year eras that begin on 1 March and assume valid input, while
 * ParseDate rejects impossible days through IsValidDate.
 */
#include "civil_date.h"

#include <cctype>
#include <string>

namespace dovar7::tools {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  // IsValidDate's && chain checks that month is 1 to 12 before calling, which keeps this index in
  // range.
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads 1 to `max_digits` decimal digits at `pos`; -1 when there are none.
int ReadDigits(std::string_view text, std::size_t& pos, std::size_t max_digits) {
  int value = 0;
  std::size_t count = 0;
  while (pos < text.size() && count < max_digits &&
         std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  return count == 0 ? -1 : value;
}

}  // namespace

bool IsValidDate(std::int32_t yyyymmdd) {
  const int year = yyyymmdd / 10000;
  const int month = yyyymmdd / 100 % 100;
  const int day = yyyymmdd % 100;
  return yyyymmdd > 0 && year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// Days from civil: the proleptic Gregorian calendar counted in 400-year eras
// that start on 1 March, so that the leap day ends its year.
std::int32_t DayNumber(std::int32_t yyyymmdd) {
  int year = yyyymmdd / 10000;
  const int month = yyyymmdd / 100 % 100;
  const int day = yyyymmdd % 100;
  // January and February count as the end of the previous year, so 20240215 is worked as year
  // 2023.
  year -= month <= 2 ? 1 : 0;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int year_of_era = year - era * 400;
  // Counts from 1 March: March gives 0, April gives (153+2)/5 = 31.
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 19700101 this gives era 4, year 369 of the era and day 306 of the year, so the sum before
  // subtracting is exactly 719468 and the result is 0.
  return era * 146097 + day_of_era - 719468;
}

std::int32_t DateOfDayNumber(std::int32_t day_number) {
  const int z = day_number + 719468;
  // Floors the division for negative z, so days before the first era still land in the correct
  // era.
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int day_of_era = z - era * 146097;
  // Removes the era's leap days so that dividing by 365 gives the year within the era.
  const int year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int mp = (5 * day_of_year + 2) / 153;
  const int day = day_of_year - (153 * mp + 2) / 5 + 1;
  // mp counts from March, so values 10 and 11 are January and February of the next calendar year,
  // which the next line adds back.
  const int month = mp < 10 ? mp + 3 : mp - 9;
  const int year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return year * 10000 + month * 100 + day;
}

int Weekday(std::int32_t yyyymmdd) {
  // 1970-01-01 was a Thursday (3 when Monday is 0).
  const int remainder = (DayNumber(yyyymmdd) + 3) % 7;
  // C++ % keeps the sign of the dividend, so days before 1970 need this correction.
  return remainder < 0 ? remainder + 7 : remainder;
}

std::int32_t WeekKey(std::int32_t yyyymmdd) { return DayNumber(yyyymmdd) - Weekday(yyyymmdd); }

std::optional<std::int32_t> ParseDate(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t pos = 0;
  int year, month, day;
  // The compact form skips ReadDigits, so pos stays unused here.
  if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string_view::npos) {
    const int value = std::stoi(std::string(text));
    year = value / 10000;
    month = value / 100 % 100;
    day = value % 100;
  } else {
    year = ReadDigits(text, pos, 4);
    // Exactly four year digits are required, so "25-01-02" fails.
    if (pos != 4 || pos >= text.size() || (text[pos] != '-' && text[pos] != '/')) return {};
    const char separator = text[pos++];
    month = ReadDigits(text, pos, 2);
    if (month < 0 || pos >= text.size() || text[pos] != separator) return {};
    ++pos;
    day = ReadDigits(text, pos, 2);
    if (day < 0 || pos != text.size()) return {};
  }
  const std::int32_t date = year * 10000 + month * 100 + day;
  if (!IsValidDate(date)) return {};
  return date;
}

}  // namespace dovar7::tools
