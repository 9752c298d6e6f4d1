/*
 * Turns a day a user names into an index of a trading day. It looks first in the store calendar's
 * daily slots, then among an archive's sorted days. When no trading day fits, it builds a sentence
 * saying so.
 */
#include "run/day_lookup.h"

#include <algorithm>

#include "store/day_arithmetic.h"
#include "util/civil_date.h"

namespace dovar7 {
namespace {

// The words between "has no ... day " and the day, for each side.
const char* SideWords(Nearest nearest) {
  // kNone adds no side words, so the sentence reads "has no day 2026-12-14".
  switch (nearest) {
    case Nearest::kLater:
      return "on or after ";
    case Nearest::kEarlier:
      return "on or before ";
    case Nearest::kNone:
      break;
  }
  return "";
}

}  // namespace

std::optional<std::int32_t> ParseDayText(std::string_view text) {
  // The date list's own "YY/MM/DD" is tried only after ParseDate rejects the text.
  if (const std::optional<std::int32_t> date = ParseDate(text)) return date;
  const auto digit = [&text](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (text.size() != 8 || text[2] != '/' || text[5] != '/') return {};
  for (const std::size_t i : {0, 1, 3, 4, 6, 7}) {
    if (!digit(i)) return {};
  }
  const auto two = [&text](std::size_t i) { return (text[i] - '0') * 10 + (text[i + 1] - '0'); };
  // "25/05/23" gives 250523, which then gets its century as the daily calendar file's dates do.
  const auto date = static_cast<std::int32_t>(
      WithCentury(two(0) * 10000 + two(3) * 100 + two(6), kDayFileFirstYear));
  // A day such as "25/13/01" passes the digit checks but fails here.
  if (!IsValidDate(date)) return {};
  return date;
}

FoundDay FindCalendarDay(std::string_view text, const CalendarTables& calendar, Nearest nearest) {
  const std::optional<std::int32_t> date = ParseDayText(text);
  if (date) {
    int nearest_index = -1;
    for (int i = 1; i <= kBarCount; ++i) {
      const std::int32_t day = calendar.day_date[i];
      if (day <= 0) continue;
      // The calendar is not assumed to be sorted, so an exact match wins wherever it stands in the
      // list.
      if (day == *date) return {true, static_cast<std::size_t>(i - 1), true, {}};
      // kLater keeps the first later day in list order. kEarlier overwrites on each earlier day,
      // so it ends with the last one.
      if (nearest == Nearest::kLater && day > *date && nearest_index < 0) nearest_index = i - 1;
      if (nearest == Nearest::kEarlier && day < *date) nearest_index = i - 1;
    }
    if (nearest_index >= 0) return {true, static_cast<std::size_t>(nearest_index), false, {}};
  }
  FoundDay none;
  // Text that could not be parsed is quoted as given, since there is no date to format.
  none.missing = std::string("the trading calendar has no day ") + SideWords(nearest) +
                 (date ? IsoDate(*date) : std::string(text));
  std::int32_t first = 0, last = 0;
  // The first and last dated slots in list order make up the range. With no dated slot, the "runs
  // from" clause is left out.
  for (int i = 1; i <= kBarCount; ++i) {
    if (calendar.day_date[i] <= 0) continue;
    if (first == 0) first = calendar.day_date[i];
    last = calendar.day_date[i];
  }
  if (first != 0) none.missing += "; it runs from " + IsoDate(first) + " to " + IsoDate(last);
  return none;
}

FoundDay FindArchiveDay(std::int32_t date, std::span<const std::int32_t> days, Nearest nearest) {
  // lower_bound gives the first day not before `date`; `at` equals days.size() when every day is
  // earlier.
  const auto later = std::lower_bound(days.begin(), days.end(), date);
  const auto at = static_cast<std::size_t>(later - days.begin());
  const bool exact = later != days.end() && *later == date;
  if (exact) return {true, at, true, {}};
  if (nearest == Nearest::kLater && later != days.end()) return {true, at, false, {}};
  // at - 1 is the last day before `date`, because `later` is the first one on or after it.
  if (nearest == Nearest::kEarlier && later != days.begin()) return {true, at - 1, false, {}};
  FoundDay none;
  none.missing = std::string("the market archive has no trading day ") + SideWords(nearest) +
                 IsoDate(date) + "; it runs from " + IsoDate(days.front()) + " to " +
                 IsoDate(days.back());
  return none;
}

}  // namespace dovar7
