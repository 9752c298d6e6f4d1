/*
 * Builds the three calendars of a store from its ascending trading days. Days are grouped into
 * slots, one per day or by week or month key, and each time frame is cut to a 300-slot window that
 * ends its future slots after the slot holding the newest day. Every slot date is then checked
 * against the years that its calendar file can hold with two digits. The calendar files are
 * written as YYMMDD lines, and the weekday helpers list Monday-to-Friday dates around a day with
 * no regard to holidays.
 */
#include "store/trading_calendar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "store/bar_series.h"
#include "store/day_arithmetic.h"
#include "util/error.h"

namespace dovar7 {
namespace {

// Groups consecutive trading days with the same key into slots.
template <typename KeyOf>
std::vector<CalendarSlot> Group(const std::vector<std::int32_t>& days, KeyOf key_of,
                                bool dated_by_last_day) {
  std::vector<CalendarSlot> slots;
  // A new slot starts whenever the key differs from the previous day's, and each day pushes its
  // slot's end on; days Monday 3, Tuesday 4, Monday 10 make slots [0, 2) and [2, 3). No days give
  // no slots.
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (i == 0 || key_of(days[i]) != key_of(days[i - 1])) slots.push_back({0, i, i});
    slots.back().end_day = i + 1;
  }
  for (CalendarSlot& slot : slots) {
    // Weeks take the date of their last trading day, months that of their first.
    slot.date = days[dated_by_last_day ? slot.end_day - 1 : slot.first_day];
  }
  return slots;
}

// The slot holding day `day`.
std::size_t SlotOfDay(const std::vector<CalendarSlot>& slots, std::size_t day) {
  // The first slot that starts after `day`, less one; Group's first slot starts at day 0, so every
  // day index falls in some slot.
  const auto it =
      std::upper_bound(slots.begin(), slots.end(), day,
                       [](std::size_t d, const CalendarSlot& s) { return d < s.first_day; });
  return static_cast<std::size_t>(it - slots.begin()) - 1;
}

// The kBarCount slots ending `future` slots after slot `current`; `spare` more
// slots must follow them.
std::vector<CalendarSlot> Window(const std::vector<CalendarSlot>& slots, std::size_t current,
                                 int future, int spare, const char* what) {
  const std::size_t last = current + static_cast<std::size_t>(future);
  // `spare` slots must exist after the window, and 300 slots up to its end. Daily, newest day 400:
  // last is 405, and the window is slots 106 to 405; a weekly spare of 1 makes the last weekly
  // slot a complete week.
  if (last + static_cast<std::size_t>(spare) >= slots.size() ||
      last + 1 < static_cast<std::size_t>(kBarCount)) {
    throw Error::Plain(kSubscriptOutOfRange,
                       std::string("too few trading days for the ") + what + " calendar");
  }
  return {slots.begin() + static_cast<std::ptrdiff_t>(last + 1 - kBarCount),
          slots.begin() + static_cast<std::ptrdiff_t>(last + 1)};
}

}  // namespace

StoreCalendar BuildStoreCalendar(std::vector<std::int32_t> trading_days, std::int32_t newest_date) {
  StoreCalendar calendar;
  calendar.trading_days = std::move(trading_days);
  const std::vector<std::int32_t>& days = calendar.trading_days;
  const auto newest = std::lower_bound(days.begin(), days.end(), newest_date);
  // lower_bound finds where the date would be; only an exact match makes it a trading day.
  if (newest == days.end() || *newest != newest_date) {
    throw Error::Plain(kSubscriptOutOfRange, "the newest day is not a trading day");
  }
  calendar.newest_day = static_cast<std::size_t>(newest - days.begin());

  std::vector<CalendarSlot> each_day;
  for (std::size_t i = 0; i < days.size(); ++i) each_day.push_back({days[i], i, i + 1});
  calendar.frames[kDayFrame] = Window(each_day, calendar.newest_day, kFutureDays, 0, "daily");

  const std::vector<CalendarSlot> weeks = Group(days, WeekKey, true);
  calendar.frames[kWeekFrame] =
      Window(weeks, SlotOfDay(weeks, calendar.newest_day), kFutureWeeks, 1, "weekly");

  const std::vector<CalendarSlot> months = Group(days, MonthKey, false);
  calendar.frames[kMonthFrame] =
      Window(months, SlotOfDay(months, calendar.newest_day), kFutureMonths, 0, "monthly");

  // The files hold two-digit years, which the reader puts in the hundred
  // years from each file's first (WithCentury).
  const struct {
    int frame, first_year;
  } kYears[] = {{kDayFrame, kDayFileFirstYear},
                {kWeekFrame, kDayFileFirstYear},
                {kMonthFrame, kMonthFileFirstYear}};
  // The daily and weekly files share the first year; the monthly file's starts earlier.
  for (const auto& y : kYears) {
    const int last_year = y.first_year + kCalendarFileYears - 1;
    for (const CalendarSlot& slot : calendar.frames[y.frame]) {
      const int year = slot.date / 10000;
      if (year < y.first_year || year > last_year) {
        throw Error::Plain(kOverflow,
                           "the calendar date " + std::to_string(slot.date) +
                               " lies outside the years " + std::to_string(y.first_year) + "-" +
                               std::to_string(last_year) + " that a calendar file can hold");
      }
    }
  }
  return calendar;
}

std::string CalendarFileText(const std::vector<CalendarSlot>& slots) {
  std::string text;
  for (const CalendarSlot& slot : slots) {
    char line[16];
    // ShortDate gives YYMMDD; %06d keeps the zeros of a year such as 2007, so 20070105 is written
    // "070105".
    std::snprintf(line, sizeof line, "%06d\r\n", static_cast<int>(ShortDate(slot.date)));
    text += line;
  }
  return text;
}

std::vector<std::int32_t> WeekdaysAfter(std::int32_t date, int count) {
  std::vector<std::int32_t> days;
  // Starts on the day after `date`; a count of zero or less gives no days.
  for (std::chrono::sys_days day = SysDays(date) + std::chrono::days{1};
       static_cast<int>(days.size()) < count; day += std::chrono::days{1}) {
    if (IsWeekday(day)) days.push_back(DateNumber(day));
  }
  return days;
}

std::vector<std::int32_t> WeekdaysBefore(std::int32_t date, int count) {
  std::vector<std::int32_t> days;
  for (std::chrono::sys_days day = SysDays(date) - std::chrono::days{1};
       static_cast<int>(days.size()) < count; day -= std::chrono::days{1}) {
    if (IsWeekday(day)) days.push_back(DateNumber(day));
  }
  // The days were found newest first, so they are turned to ascending.
  std::reverse(days.begin(), days.end());
  return days;
}

}  // namespace dovar7
