// A working folder whose newest search day gives three hits, one of them
// named with markup, and two stocks for the watch list, for the report tests
// and the browser check.
#ifndef DOVAR7_TESTS_TESTING_REPORT_FIXTURE_H_
#define DOVAR7_TESTS_TESTING_REPORT_FIXTURE_H_

#include <algorithm>
#include <vector>

#include "testing/screen_fixture.h"

namespace dovar7::testing {

// A name that would end the data script and open an element if any text of
// the store reached the page unescaped (16 bytes: a full master-list name).
inline constexpr const char* kMarkupName = "</script><b>&\"'";

// The rally of kRallyThenPause whose last seven weeks (291 on) come on falling
// candles: the smoothed deviation still peaks at w-2, but the signal degree
// at w-1 is 88.9, below 90.
inline std::vector<BarRecord> WeeksOnFallingCandlesAtTheTop() {
  std::vector<BarRecord> bars = Weeks(WeekShape::kRallyThenPause);
  const std::vector<BarRecord> falling = Weeks(WeekShape::kRallyOnFallingCandles);
  std::copy(falling.begin() + 290, falling.end(), bars.begin() + 290);
  return bars;
}

// Daily bars that all close at 2500, above every weekly close of Weeks():
// the daily rule fails on every day.
inline std::vector<BarRecord> DaysAboveTheWeeklyClose() {
  std::vector<BarRecord> bars(kSearchDaySlot, BarRecord{2490, 2510, 2480, 2500, 3000, 0});
  return bars;
}

// Writes the reference instrument and five stocks: hits 1301, 1302 (named
// kMarkupName) and 1303 (listed at week 230, inside its chart window), and
// for the watch list 1304, which fails only the daily rule, and 1305, which
// stops at the degree test with a degree of 88.9. The search day is
// kSearchDaySlot, which is also the newest daily bar of 1001, so a run
// without a date screens it. Neither watch stock is a hit on any day.
inline void WriteReportInstruments(ScreenStore& store) {
  store.List(1001, "基準指数");
  store.Bars("d", 1001, Days(kSearchDaySlot, 1000));
  const struct {
    int code;
    const char* name;
    const char* market;
    std::vector<BarRecord> weeks, days;
  } instruments[] = {
      {1301, "テスト一号", "T1", Weeks(WeekShape::kRallyThenPause), Days(kSearchDaySlot, 2000.5f)},
      {1302, kMarkupName, "T2", Weeks(WeekShape::kRallyThenPause), Days(kSearchDaySlot, 1990)},
      {1303, "日本語の銘柄名", "T3", Weeks(WeekShape::kRallyThenPause, 230),
       Days(kSearchDaySlot, 1980.25f)},
      {1304, "前週終値の上", "T1", Weeks(WeekShape::kRallyThenPause), DaysAboveTheWeeklyClose()},
      {1305, "信号度不足", "T1", WeeksOnFallingCandlesAtTheTop(), Days(kSearchDaySlot, 2000.5f)},
  };
  for (const auto& i : instruments) {
    store.List(i.code, i.name, i.market);
    store.Bars("m", i.code, Months(false));
    store.Bars("w", i.code, i.weeks);
    store.Bars("d", i.code, i.days);
  }
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_REPORT_FIXTURE_H_
