// The trading day that stands for a day a user names: in the date list of a
// store's calendar, or among the trading days of a market archive.
#ifndef DOVAR7_RUN_DAY_LOOKUP_H_
#define DOVAR7_RUN_DAY_LOOKUP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/calendar_tables.h"

namespace dovar7 {

// Returns the day `text` names, as YYYYMMDD: any form ParseDate reads, or the
// date list's own YY/MM/DD (its year read as the daily calendar reads it,
// WithCentury); nullopt for anything else.
std::optional<std::int32_t> ParseDayText(std::string_view text);

// Which trading day stands for a day that is none.
enum class Nearest {
  kNone,     // none: the day must be a trading day
  kLater,    // the first trading day after it
  kEarlier,  // the last trading day before it
};

// The trading day that stands for a day asked for, or why none does.
struct FoundDay {
  bool found = false;
  std::size_t index = 0;  // where found: into the date list or the archive's days
  bool exact = false;     // where found: the day asked for is that trading day
  // Where not found: a sentence that says so, naming the first and last
  // trading day when there are any ("the trading calendar has no day on or
  // after 2026-12-14; it runs from 2025-09-29 to 2026-12-11").
  std::string missing;
};

// Looks up the day `text` names (ParseDayText) in the daily calendar: the
// date list index of that trading day or, as `nearest` says, of the nearest
// one on that side of it. A day of the calendar is found wherever it stands
// in the list; the nearest later day is the first one after it in list order,
// the nearest earlier day the last one before it. Slots without a date (0 or
// less) are passed over.
FoundDay FindCalendarDay(std::string_view text, const CalendarTables& calendar, Nearest nearest);

// Looks up `date` among a market archive's trading days `days`: the index of
// that day or, as `nearest` says, of the nearest one on that side of it.
// REQUIRES: `days` ascending and not empty.
FoundDay FindArchiveDay(std::int32_t date, std::span<const std::int32_t> days, Nearest nearest);

}  // namespace dovar7

#endif  // DOVAR7_RUN_DAY_LOOKUP_H_
