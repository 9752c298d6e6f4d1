// A history of two signals for the short book's files and page: each test
// gives the book what it needs to show.
#ifndef DOVAR7_TESTS_TESTING_TWO_SIGNAL_HISTORY_H_
#define DOVAR7_TESTS_TESTING_TWO_SIGNAL_HISTORY_H_

#include "history/history_run.h"

namespace dovar7::testing {

// Signals of 1301 and 1302 on 2026-12-07 and 08, slots 1 and 2 of four dated
// 2026-12-07..10, one day of the history (2026-12-08), their trades in
// result.track.shorts and an empty book.
inline HistoryResult TwoSignalHistory() {
  HistoryResult result;
  result.slot_dates = {20261207, 20261208, 20261209, 20261210};
  result.days.emplace_back().search_date = 20261208;
  for (const char* code : {"1301", "1302"}) result.hits.emplace_back().hit.code = code;
  ShortRecord& shorts = result.track.shorts;
  shorts.hits = {0, 1};
  shorts.trades.resize(2);
  shorts.trades[0].signal_slot = 1;
  shorts.trades[1].signal_slot = 2;
  return result;
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_TWO_SIGNAL_HISTORY_H_
