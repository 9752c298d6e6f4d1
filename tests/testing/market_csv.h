// Daily and listing files in the importer's own layout, for the tests and the
// benchmarks that import a market they make up.
#ifndef DOVAR7_TESTS_TESTING_MARKET_CSV_H_
#define DOVAR7_TESTS_TESTING_MARKET_CSV_H_

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/civil_date.h"

namespace dovar7::testing {

inline constexpr std::string_view kDailyCsvHeader = "code,date,open,high,low,close,volume,split\n";
inline constexpr std::string_view kListingCsvHeader = "code,name,market\n";

// One line of a daily file. `split` marks a 1:2 split on `date`: the store's
// convention puts it on the first day of the new share count, so the prices
// of that day are already on the new scale.
struct DailyCsvBar {
  int code = 0;
  std::int32_t date = 0;  // YYYYMMDD
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  bool split = false;
};

// The digits of `value` in fixed notation, as few as read back as it
// (2000 gives "2000", 104.5 gives "104.5").
inline std::string CsvNumber(double value) {
  char text[400];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
  return std::string(text, end);
}

// "code,date,open,high,low,close,volume\n" of `bar`, the date as YYYYMMDD;
// on a split's day the split rate follows the volume (",100").
inline std::string DailyCsvLine(const DailyCsvBar& bar) {
  std::string line = std::to_string(bar.code) + "," + std::to_string(bar.date);
  for (const double value : {bar.open, bar.high, bar.low, bar.close, bar.volume}) {
    line += ',';
    line += CsvNumber(value);
  }
  line += bar.split ? ",100\n" : "\n";
  return line;
}

// "code,name,market\n"; `market` may be empty.
inline std::string ListingCsvLine(int code, std::string_view name, std::string_view market) {
  return std::to_string(code) + "," + std::string(name) + "," + std::string(market) + "\n";
}

// The first `count` weekdays on or after `first` (YYYYMMDD), as YYYYMMDD.
inline std::vector<std::int32_t> Weekdays(std::int32_t first, std::size_t count) {
  using namespace std::chrono;
  std::vector<std::int32_t> days;
  days.reserve(count);
  for (sys_days at{CivilDay(first)}; days.size() < count; at += std::chrono::days{1}) {
    const weekday w{at};
    if (w != Saturday && w != Sunday) days.push_back(DateNumber(year_month_day{at}));
  }
  return days;
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_MARKET_CSV_H_
