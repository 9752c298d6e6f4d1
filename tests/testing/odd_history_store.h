// A small store of odd instruments for the history's tests: its runs
// against the history of every day, in process and through dovar7-cli.
#ifndef DOVAR7_TESTS_TESTING_ODD_HISTORY_STORE_H_
#define DOVAR7_TESTS_TESTING_ODD_HISTORY_STORE_H_

#include <cstddef>
#include <vector>

#include "testing/screen_fixture.h"

namespace dovar7::testing {

// Instruments that stop at every stage on some days, with the state a run
// carries from one load to the next deciding one of them:
// 1302's weekly file ends at bar 296, and 1303's monthly file has no bar with
// open and high, so its load keeps the newest bar of the load before it (296
// from 1302's weekly load on the days 1302 reaches the weekly stage). Filled
// up to that bar, 1303's months all rise and it is a hit on the search day;
// loaded on its own, its month 296 closes at -5 and it is none.
inline void WriteOddStore(ScreenStore& store) {
  std::vector<BarRecord> index(297, BarRecord{1000, 1010, 990, 1000, 5000, 0});
  index[295].close = 1010;  // slot 296
  store.List(1001, "基準指数");
  store.Bars("d", 1001, index);  // the newest day is slot 297: three calendar days past it

  // 1301: a hit on the search day, daily bars past it with a split at 298.
  std::vector<BarRecord> days_1301 = Days(kSearchDaySlot, 2000);
  const float after[] = {2100, 2050, 1000, 950, 900};  // slots 296..300, halved from 298 on
  for (float close : after) days_1301.push_back({close, close + 10, close - 10, close, 3000, 0});
  days_1301[297].split_rate = 100;
  store.List(1301, "分割あり");
  store.Bars("m", 1301, Months(false));
  store.Bars("w", 1301, Weeks(WeekShape::kRallyThenPause));
  store.Bars("d", 1301, days_1301);

  std::vector<BarRecord> weeks_1302 = Weeks(WeekShape::kRallyGoingOn);
  weeks_1302.resize(296);
  store.List(1302, "上昇継続");
  store.Bars("m", 1302, Months(false));
  store.Bars("w", 1302, weeks_1302);
  store.Bars("d", 1302, Days(kSearchDaySlot));

  std::vector<BarRecord> months_1303(297, BarRecord{0, 0, 0, 110, 5000, 0});
  months_1303[295].close = -5;  // month 296
  store.List(1303, "継承依存");
  store.Bars("m", 1303, months_1303);
  store.Bars("w", 1303, Weeks(WeekShape::kRallyThenPause));
  store.Bars("d", 1303, Days(kSearchDaySlot));

  store.List(1304, "新規上場");
  store.Bars("m", 1304, Months(false));
  store.Bars("w", 1304, Weeks(WeekShape::kRallyThenPause, 260));
  store.Bars("d", 1304, Days(kSearchDaySlot));

  store.List(1305, "上場廃止");
  store.Bars("m", 1305, Months(false));
  store.Bars("w", 1305, Weeks(WeekShape::kRallyThenPause));
  store.Bars("d", 1305, Days(290));

  store.List(1306, "ファイルなし");

  // Weekly and daily splits: the adjusted series are the rally at half scale.
  std::vector<BarRecord> weeks_1307 = Weeks(WeekShape::kRallyThenPause);
  for (std::size_t k = 284; k < weeks_1307.size(); ++k) {
    BarRecord& b = weeks_1307[k];
    b.open /= 2, b.high /= 2, b.low /= 2, b.close /= 2;
  }
  weeks_1307[284].split_rate = 100;
  std::vector<BarRecord> days_1307 = Days(kSearchDaySlot, 1000.25f);
  for (std::size_t k = 0; k < 199; ++k) {
    BarRecord& b = days_1307[k];
    b.open *= 2, b.high *= 2, b.low *= 2, b.close *= 2;
  }
  days_1307[199].split_rate = 100;
  store.List(1307, "週足分割");
  store.Bars("m", 1307, Months(false));
  store.Bars("w", 1307, weeks_1307);
  store.Bars("d", 1307, days_1307);
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_ODD_HISTORY_STORE_H_
