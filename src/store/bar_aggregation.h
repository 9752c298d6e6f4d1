// Turning the daily bars of an instrument into the bar records of a store.
#ifndef DOVAR7_STORE_BAR_AGGREGATION_H_
#define DOVAR7_STORE_BAR_AGGREGATION_H_

#include <span>
#include <vector>

#include "store/bar_file.h"
#include "store/trading_calendar.h"

namespace dovar7 {

// Returns true iff `day` is a day with a trade (a zero record is a day without one).
inline bool IsTraded(const BarRecord& day) { return day.open != 0 && day.high != 0; }

// Returns one bar made of the daily bars `days` (oldest first): the open of
// the first traded day, the highest high, the lowest low, the close of the
// last traded day and the summed volume; all zero (but for the split rate) when no day was traded.
//
// A split inside the span puts the days before it on another scale, so those
// days are first brought to the scale of the last day: prices divided and
// volumes multiplied by 1 + rate / 100 of every later split in the span. The
// bar carries the combined rate of all splits in the span (100 for one 1:2
// split, 300 for two), so that the bars before it are adjusted as the days
// before the splits are. A rate that would not fit 16 bits is clamped.
BarRecord AggregateBars(std::span<const BarRecord> days);

// Returns the 300 bar records of time frame `frame` (kDayFrame, kWeekFrame,
// kMonthFrame): record k aggregates the days of calendar slot k.
// REQUIRES: day_bars.size() == calendar.trading_days.size() (entry i is the
// bar of trading day i; days without a trade are zero records).
std::vector<BarRecord> FrameBars(const StoreCalendar& calendar, int frame,
                                 std::span<const BarRecord> day_bars);

}  // namespace dovar7

#endif  // DOVAR7_STORE_BAR_AGGREGATION_H_
