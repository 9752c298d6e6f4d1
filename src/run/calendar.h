#ifndef DOVAR7_RUN_CALENDAR_H_
#define DOVAR7_RUN_CALENDAR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/calendar_tables.h"
#include "store/session.h"

namespace dovar7 {

// What the date list shows after the calendar load.
struct DateList {
  std::vector<std::string> entries;  // 300 entries, "YY/MM/DD", entry i - 1 for daily slot i
  int selected = -1;                 // list index of last_bar, -1 when none
};

// Returns `yymmdd` zero-padded to six digits in groups of two separated by
// "/": 250523 -> "25/05/23", 50523 -> "05/05/23", 0 -> "00/00/00".
std::string FormatShortDate(float yymmdd);

// Loads the bars of the reference instrument 1001 in session.time_frame to
// learn last_bar, then fills session.calendar from the store's calendar files:
// the daily tables from "date.day" ("date.wek", "date.mon" for time frames 2
// and 3), the weekly dates from "DATE.WEK" and the monthly dates from
// "DATE.MON", 300 items each. Two-digit years: a daily or weekly item above
// 800000 is in the 1900s, a monthly one above 700000; all others in the
// 2000s. Returns the 300 list entries and the entry of last_bar.
// Throws Error 53 for a missing calendar file, 62 for one with fewer than 300
// items, 6 (naming the file) for an item whose date does not fit its table (a
// 32-bit integer for days, a single for weeks and months), and the errors of
// LoadStockBars.
DateList LoadCalendar(Session& session);

// Sets week_slot to the first weekly slot whose date is on or after the day
// of daily slot `day_slot`, so a day that ends its week examines that week;
// leaves it unchanged when no week qualifies. Compares the exact dates.
void WeekBarOfDay(const CalendarTables& calendar, float day_slot, float& week_slot);

// Sets month_slot to the slot before the first monthly slot whose date lies
// after the day of daily slot `day_slot` (0 when the first does); leaves it
// unchanged when no month qualifies. Compares the exact dates.
void MonthBarOfDay(const CalendarTables& calendar, float day_slot, float& month_slot);

// The slots a run examines for the date list entry `selected_index`.
struct RunSlots {
  float day_slot = 0;            // selected index + 1, clamped to 0..301
  float week_slot = 0;           // WeekBarOfDay of day_slot, 0 when none
  float month_slot = 0;          // MonthBarOfDay of day_slot, 0 when none
  std::int32_t search_date = 0;  // DayDate of day_slot (0 for slot 0)
};
RunSlots SlotsOfDay(const CalendarTables& calendar, int selected_index);

// A day no instrument has a bar on yet: it lies after the newest bar of the
// reference instrument, so the store was not refreshed for it.
struct DayAfterNewestBar {
  std::int32_t day = 0;     // YYYYMMDD of the day asked for
  std::int32_t newest = 0;  // YYYYMMDD of the newest bar of 1001
};

// Returns the dates of date list entry `index` and of `newest_index` (the
// entry of the newest bar of 1001, DateList::selected) when `index` lies after
// it; nullopt when it does not, or when 1001 has no bars (newest_index < 0).
std::optional<DayAfterNewestBar> AfterNewestBar(const CalendarTables& calendar, int newest_index,
                                                int index);

}  // namespace dovar7

#endif  // DOVAR7_RUN_CALENDAR_H_
