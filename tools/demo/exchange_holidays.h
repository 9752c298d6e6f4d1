// The days on which the demo market does not trade.
#ifndef DOVAR7_TOOLS_DEMO_EXCHANGE_HOLIDAYS_H_
#define DOVAR7_TOOLS_DEMO_EXCHANGE_HOLIDAYS_H_

#include <cstdint>
#include <vector>

namespace dovar7::tools {

// Returns true iff the exchange is closed on the weekday `date`: the year-end
// and New Year days (31 December to 3 January) and the national holidays,
// those on a fixed date (moved to Monday when they fall on a Sunday) and those
// on a Monday of a given week. The equinoxes are taken as 20 March and
// 23 September, which is near enough for a demo market.
bool IsExchangeHoliday(std::int32_t date);

// The trading days (weekdays that are not holidays) from `first` to `last`, both included.
std::vector<std::int32_t> ExchangeTradingDays(std::int32_t first, std::int32_t last);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_DEMO_EXCHANGE_HOLIDAYS_H_
