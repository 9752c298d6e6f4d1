/*
 * Tells exchange closing days from the year-end break, fixed-date holidays, holidays on a numbered
 * Monday and Sunday holidays moved to Monday. It lists the remaining weekdays in ascending order,
 * which the upper_bound in MakeDemoMarket relies on.
 */
#include "demo/exchange_holidays.h"

#include "store/day_arithmetic.h"

namespace dovar7::tools {
namespace {

struct FixedHoliday {
  int month, day;
};
// Holidays on a fixed date.
constexpr FixedHoliday kFixed[] = {{1, 1}, {2, 11}, {2, 23}, {3, 20}, {4, 29}, {5, 3},
                                   {5, 4}, {5, 5},  {8, 11}, {9, 23}, {11, 3}, {11, 23}};

struct MondayHoliday {
  int month, nth;
};
// Holidays on the n-th Monday of a month.
constexpr MondayHoliday kMondays[] = {{1, 2}, {7, 3}, {9, 3}, {10, 2}};

bool IsFixedHoliday(int month, int day) {
  for (const FixedHoliday& h : kFixed) {
    if (h.month == month && h.day == day) return true;
  }
  return false;
}

}  // namespace

bool IsExchangeHoliday(std::int32_t date) {
  // Splits a YYYYMMDD number into its month and day.
  const int month = date / 100 % 100;
  const int day = date % 100;
  if ((month == 12 && day == 31) || (month == 1 && day <= 3)) return true;
  if (IsFixedHoliday(month, day)) return true;
  if (Weekday(date) == 0) {
    for (const MondayHoliday& h : kMondays) {
      // Days 8..14 give (day-1)/7+1 = 2, so the second Monday of January falls on the 8th to the
      // 14th.
      if (h.month == month && (day - 1) / 7 + 1 == h.nth) return true;
    }
    // A fixed holiday on the Sunday before is taken on this Monday.
    const std::int32_t sunday = DateNumber(SysDays(date) - std::chrono::days{1});
    // Only the Sunday directly before is checked.
    if (IsFixedHoliday(sunday / 100 % 100, sunday % 100)) return true;
  }
  return false;
}

std::vector<std::int32_t> ExchangeTradingDays(std::int32_t first, std::int32_t last) {
  std::vector<std::int32_t> days;
  for (std::chrono::sys_days day = SysDays(first); day <= SysDays(last);
       day += std::chrono::days{1}) {
    if (IsWeekday(day) && !IsExchangeHoliday(DateNumber(day))) days.push_back(DateNumber(day));
  }
  return days;
}

}  // namespace dovar7::tools
