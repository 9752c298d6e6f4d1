#ifndef DOVAR7_REPORT_HISTORY_REPORT_H_
#define DOVAR7_REPORT_HISTORY_REPORT_H_

#include <string>

#include "history/history_run.h"
#include "report/market_notes.h"
#include "store/search_universe.h"

namespace dovar7 {

// Returns the data document of the history report page (JSON, safe inside a
// script element) for `result` of a history over `universe`, with what
// `notes` say of the index and of the data:
//   from, to "YYYY-MM-DD", pointInTime (a backtest), universe {category,
//   caption, userList}, screened, hitCount, horizons [1, 5, 10, 20],
//   dates ["YYYY-MM-DD" or "" for each daily slot of result.slot_dates],
//   index [adjusted close of 1001 or null, for those daily slots],
//   reference {code, name, kind}, warningReachDays (MarketNotesJson),
//   days [[daySlot, hits]] for every day of the history,
//   rules {signalLine, sLine, risingMonths, weeklyHistory, classic (the
//   classic thresholds)}, episodeGap, signalCount, tooFew (fewer signals than fewestSignals,
//   kFewestSignalsToJudge), bootstrap {resamples (kBootstrapResamples),
//   method "days"},
//   summary {signals, all: [{horizon, count, mean, median, fellPercent,
//            baseCount, meanBase, meanExcessBase, baseLow, baseHigh,
//            excessCount, meanExcess, indexLow, indexHigh}]},
//   years [{year, days, hits, signals, horizons [as summary, of the year's
//           signals], trades, openTrades, tradeMean, winRate}],
//   events {from -20, to 20, mean, low, high, count [one per offset]},
//   short {hold, stop, costBps, borrowRate}, trades [{number, code, name,
//          signalDate, entryDate, entryPrice, exitDate, exitPrice, reason,
//          days, ret, entryYen, stopYen, exitYen (in yen of their days)}],
//   tradeSummary {trades, open, winRate, mean, median, profitFactor, worst,
//                 meanDays, maxDrawdown, drawdownFrom, drawdownTo (the slots
//                 of the deepest fall's peak and trough, null without a fall)},
//   equity [[slot, equity]], maxRiseDays (kMaxRiseDays, the days maxRise looks ahead),
//   hits [{number, daySlot, code, name, market, close, volume, the facts
//          (HitFactsJson), signalDegree, s,
//          ret [4], indexRet [4], maxRise, v (last week's close the daily
//          stage tested against), from, bars [[adjusted open, high, low,
//          close, volume] or null for daily slots from..], trade (a
//          signal's entered short: {entrySlot, entry, stop, exitSlot,
//          exit, reason, entryYen, stopYen, exitYen}, the prices adjusted
//          as the bars but the *Yen ones; else null), episode, first (the
//          episode's signal), base [4], warnings [{date, text}] (the data
//          warnings of its code within kWarningReachDays trading days of
//          its day)}]
// A figure that is empty is null. The bars and closes are those the history
// kept (HistoryHit::bars, index_closes).
std::string HistoryReportJson(const HistoryResult& result, const UniverseChoice& universe,
                              const MarketNotes& notes = {});

}  // namespace dovar7

#endif  // DOVAR7_REPORT_HISTORY_REPORT_H_
