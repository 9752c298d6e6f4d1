/*
 * Validates, parses and prints YYYYMMDD date integers: ParseDate reads fields with ReadDigits,
 * builds the number and hands it to IsValidDate, which bounds the range and asks the chrono
 * calendar whether the day exists.
 */
#include "util/civil_date.h"

namespace dovar7 {
namespace {

// Reads 1 to `max_digits` decimal digits at `pos`; -1 when there are none.
int ReadDigits(std::string_view text, std::size_t& pos, std::size_t max_digits) {
  int value = 0;
  std::size_t count = 0;
  // At most max_digits are taken, so "20241" read with 4 stops after "2024" and leaves pos at 4.
  while (pos < text.size() && count < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  return count == 0 ? -1 : value;
}

}  // namespace

bool IsValidDate(std::int32_t yyyymmdd) {
  // The bounds admit years 1 to 9999 only; ok() then rejects a month or day that does not exist in
  // that year.
  return yyyymmdd >= 10101 && yyyymmdd <= 99991231 && CivilDay(yyyymmdd).ok();
}

std::optional<std::int32_t> ParseDate(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t pos = 0;
  int year, month, day;
  // Eight digits alone split 4-2-2: "20240229" gives year 2024, month 2, day 29.
  if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string_view::npos) {
    year = ReadDigits(text, pos, 4);
    month = ReadDigits(text, pos, 2);
    day = ReadDigits(text, pos, 2);
  } else {
    year = ReadDigits(text, pos, 4);
    // pos must be exactly 4, so a short year such as "24-1-5" is refused.
    if (pos != 4 || pos >= text.size() || (text[pos] != '-' && text[pos] != '/')) return {};
    const char separator = text[pos++];
    month = ReadDigits(text, pos, 2);
    if (month < 0 || pos >= text.size() || text[pos] != separator) return {};
    ++pos;
    day = ReadDigits(text, pos, 2);
    if (day < 0 || pos != text.size()) return {};
  }
  const std::int32_t date = year * 10000 + month * 100 + day;
  if (month > 12 || day > 31 || !IsValidDate(date)) return {};
  return date;
}

std::string IsoDate(std::int32_t yyyymmdd) {
  const int year = yyyymmdd / 10000, month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
  // A year below 1000 would print fewer than four digits and spoil the fixed substr cuts below.
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return "";
  const std::string text = std::to_string(yyyymmdd);
  return text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
}

}  // namespace dovar7
