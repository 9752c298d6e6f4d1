// The three calendars of a store (daily, weekly, monthly; 300 slots each) and
// the trading days each slot covers.
#ifndef DOVAR7_STORE_TRADING_CALENDAR_H_
#define DOVAR7_STORE_TRADING_CALENDAR_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dovar7 {

// How many slots each calendar runs past the slot that holds the newest day
// with bars. The screen looks a day up as the first week dated on or after it
// and the last month dated not after it, and it needs a later monthly date to
// find that month; the future slots hold no bars. So a store can be screened
// on its newest day, and a calendar shows the next few trading days.
inline constexpr int kFutureDays = 5;
inline constexpr int kFutureWeeks = 2;
inline constexpr int kFutureMonths = 2;

// Index of a time frame in StoreCalendar::frames.
enum FrameIndex : int { kDayFrame = 0, kWeekFrame = 1, kMonthFrame = 2 };

// One calendar slot: its date and the trading days it covers, as indices
// [first_day, end_day) into StoreCalendar::trading_days.
struct CalendarSlot {
  std::int32_t date = 0;  // YYYYMMDD
  std::size_t first_day = 0;
  std::size_t end_day = 0;
};

struct StoreCalendar {
  std::vector<std::int32_t> trading_days;  // ascending YYYYMMDD
  std::size_t newest_day = 0;              // index of the newest day with bars
  // 300 slots per time frame, oldest first; slot k of a bar file is entry k - 1.
  // A day is a slot of its own; a week (Monday to Sunday) is dated by its last
  // trading day, a month by its first.
  std::array<std::vector<CalendarSlot>, 3> frames;
};

// Builds the calendars whose daily slots end kFutureDays after `newest_date`
// and whose weekly and monthly slots end kFutureWeeks and kFutureMonths after
// the week and month holding it.
// REQUIRES: `trading_days` ascending without repeats, holding `newest_date`,
// enough days before it for 300 months and, after it, at least kFutureDays days
// and days in a week after the last weekly slot (so that the last week is
// complete) and in the last monthly slot; and every slot date must lie in the
// years its calendar file can hold with two digits (daily and weekly 1980-2079,
// monthly 1970-2069). Throws a plain Error otherwise.
StoreCalendar BuildStoreCalendar(std::vector<std::int32_t> trading_days, std::int32_t newest_date);

// The text of a calendar file: one YYMMDD item per slot, zero-padded to six
// digits, oldest first, CR LF line ends ("261211\r\n").
std::string CalendarFileText(const std::vector<CalendarSlot>& slots);

// The weekdays (Monday to Friday) after `date`, `count` of them, ascending.
std::vector<std::int32_t> WeekdaysAfter(std::int32_t date, int count);

// The weekdays before `date`, `count` of them, ascending.
std::vector<std::int32_t> WeekdaysBefore(std::int32_t date, int count);

}  // namespace dovar7

#endif  // DOVAR7_STORE_TRADING_CALENDAR_H_
