#ifndef DOVAR7_REPORT_HISTORY_REPORT_H_
#define DOVAR7_REPORT_HISTORY_REPORT_H_

#include <string>

#include "history/history_run.h"
#include "store/search_universe.h"

namespace dovar7 {

// Returns the data document of the history report page (JSON, safe inside a
// script element) for `result` of a history over `universe`:
//   from, to "YYYY-MM-DD", universe {category, caption, userList}, screened,
//   hitCount, horizons [1, 5, 10, 20],
//   dates ["YYYY-MM-DD" or "" for each daily slot of result.slot_dates],
//   index [adjusted close of 1001 or null, for those daily slots],
//   days [[daySlot, hits]] for every day of the history,
//   summary [{horizon, count, mean, median, fellPercent, excessCount,
//             meanExcess}] (SummarizeHorizons),
//   years [{year, days, hits, signals, horizons [as summary, of the year's
//           signals], trades, openTrades, tradeMean, winRate}] (SummarizeYears),
//   hits [{number, daySlot, code, name, market, close, volume, signalDegree, s,
//          ret [4], indexRet [4], maxRise, from, closes [adjusted close or null
//          for daily slots from..]}]
// The closes are those the history kept (HistoryHit::closes, index_closes).
std::string HistoryReportJson(const HistoryResult& result, const UniverseChoice& universe);

}  // namespace dovar7

#endif  // DOVAR7_REPORT_HISTORY_REPORT_H_
