// A working folder whose newest search day gives three hits, one of them
// named with markup, for the report tests and the browser check.
#ifndef DOVAR7_TESTS_TESTING_REPORT_FIXTURE_H_
#define DOVAR7_TESTS_TESTING_REPORT_FIXTURE_H_

#include "testing/screen_fixture.h"

namespace dovar7::testing {

// A name that would end the data script and open an element if any text of
// the store reached the page unescaped (16 bytes: a full master-list name).
inline constexpr const char* kMarkupName = "</script><b>&\"'";

// Writes the reference instrument and five stocks: hits 1301, 1302 (named
// kMarkupName) and 1303 (listed at week 230, inside its chart window), a stock stopped at the
// monthly stage (1304) and one below the weekly history (1305). The search day is kSearchDaySlot,
// which is also the newest daily bar of 1001, so a run without a date screens it.
inline void WriteReportInstruments(ScreenStore& store) {
  store.List(1001, "基準指数");
  store.Bars("d", 1001, Days(kSearchDaySlot, 1000));
  const struct {
    int code;
    const char* name;
    const char* market;
    bool monthly;
    int first_week;
    float day_close;
  } instruments[] = {
      {1301, "テスト一号", "T1", true, 1, 2000.5f},
      {1302, kMarkupName, "T2", true, 1, 1990},
      {1303, "日本語の銘柄名", "T3", true, 230, 1980.25f},
      {1304, "月足なし", "T1", false, 1, 2000.5f},
      {1305, "新規上場", "T1", true, 260, 2000.5f},
  };
  for (const auto& i : instruments) {
    store.List(i.code, i.name, i.market);
    if (i.monthly) store.Bars("m", i.code, Months(false));
    store.Bars("w", i.code, Weeks(WeekShape::kRallyThenPause, i.first_week));
    store.Bars("d", i.code, Days(kSearchDaySlot, i.day_close));
  }
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_REPORT_FIXTURE_H_
