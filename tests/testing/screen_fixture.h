// A small working folder for screening tests: "driver", and a store with a
// calendar, master lists, market codes and bar files written by the test.
#ifndef DOVAR7_TESTS_TESTING_SCREEN_FIXTURE_H_
#define DOVAR7_TESTS_TESTING_SCREEN_FIXTURE_H_

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "run/startup.h"
#include "store/bar_file.h"
#include "store/session.h"
#include "testing/test_store.h"
#include "util/coding.h"
#include "util/shift_jis.h"

namespace dovar7::testing {

// The calendar of the fixture: 300 weekdays ending Fri 2025-05-30, 300
// Fridays ending 2025-06-13 and 300 first weekdays of a month ending
// 2025-08-01. The search day Fri 2025-05-23 is daily slot kSearchDaySlot,
// in week slot 297 and month slot 297.
constexpr int kSearchDaySlot = 295;
constexpr int kSearchWeekSlot = 297;
constexpr int kSearchMonthSlot = 297;

// Weekly bars: a sideways market to bar 276, then a rally of 19 weeks with
// rising candles and growing volume to bar 295, then at bar 296 (the week
// before the search week) a small rise that pulls the smoothed deviation off
// its peak, and bar 297 like it. kRallyThenPause makes a sell candidate at the
// search day (with rising months and a lower daily close).
enum class WeekShape { kRallyThenPause, kRallyGoingOn, kRallyOnFallingCandles };
inline std::vector<BarRecord> Weeks(WeekShape shape, int first_bar = 1) {
  std::vector<BarRecord> bars(297);
  float close = 1000, volume = 10000;
  for (int k = 1; k <= 297; ++k) {
    BarRecord& b = bars[static_cast<std::size_t>(k - 1)];
    if (k < first_bar) continue;
    const bool rally = k >= 277 && (k <= 295 || shape == WeekShape::kRallyGoingOn);
    if (k <= 276) {
      const float next = k % 2 == 0 ? 1010.0f : 1000.0f;
      b = {close, std::max(close, next) + 5, std::min(close, next) - 5, next, volume, 0};
      close = next;
    } else if (rally) {
      const float next = close * 1.04f;
      b.open = shape == WeekShape::kRallyOnFallingCandles ? next * 1.01f : close * 1.005f;
      b.close = next;
      b.high = std::max(b.open, next) * 1.02f;
      b.low = std::min(b.open, next) * 0.99f;
      volume *= 1.05f;
      b.volume = std::round(volume);
      close = next;
    } else {
      const float next = close * 1.005f;
      const float open = shape == WeekShape::kRallyOnFallingCandles ? next * 1.01f : close * 1.001f;
      b = {open, std::max(open, next) * 1.001f, close * 0.995f, next, std::round(volume), 0};
      close = next;
    }
  }
  return bars;
}

// Monthly bars that all close above their open; `flat_month` makes the month
// before the search month (295) close at its open.
inline std::vector<BarRecord> Months(bool flat_month) {
  std::vector<BarRecord> bars(297, BarRecord{100, 120, 95, 110, 5000, 0});
  if (flat_month) bars[294].close = 100;
  return bars;
}

// `count` daily bars; the last has close `last_close` and volume 123456.5.
inline std::vector<BarRecord> Days(int count, float last_close = 2000.5f) {
  std::vector<BarRecord> bars(static_cast<std::size_t>(count),
                              BarRecord{1000, 1010, 990, 1000, 2000, 0});
  if (!bars.empty()) bars.back() = {2100, 2110, 1990, last_close, 123456.5, 0};
  return bars;
}

class ScreenStore : public TempStore {
 public:
  ScreenStore() {
    // Appended rather than put in front of the path: GCC 12 at -O3 takes
    // "literal" + string for a copy out of bounds (-Wstringop-overflow).
    Write("driver", std::string(1, '"').append(store_path()).append("\"\r\n"));
    Write("store/comtype.tbl", "1\r\n");
    WriteCalendars();
  }

  std::string store_path() const { return data_path() + "store/"; }

  // Adds `code` with `name` (UTF-8, at most 16 bytes in Shift-JIS) to its
  // master list and gives it market code `market` in "GYOSEKI.DAT".
  void List(int code, const std::string& name, const std::string& market = "T1") {
    const int k = code / 1000 - (code % 1000 == 0 ? 1 : 0);
    const int r = code % 1000 == 0 ? 1000 : code % 1000;
    std::string& list = lists_[k];
    if (list.size() < static_cast<std::size_t>(20 * r))
      list.resize(static_cast<std::size_t>(20 * r), '\0');
    auto* record = reinterpret_cast<std::uint8_t*>(list.data()) + 20 * (r - 1);
    EncodeSingle(record, static_cast<float>(code));
    std::string sjis = Utf8ToSjis(name);
    sjis.resize(16, ' ');
    std::copy(sjis.begin(), sjis.end(), record + 4);
    Write("store/INDEX" + std::to_string(k), list);

    const std::size_t at = 180 * static_cast<std::size_t>(code - 1);
    if (gyoseki_.size() < at + 180) gyoseki_.resize(at + 180, ' ');
    gyoseki_.replace(at + 28, 2, market);
    Write("store/GYOSEKI.DAT", gyoseki_);
  }

  // Writes the bars of stock `code` in time frame "d", "w" or "m".
  void Bars(const std::string& letter, int code, const std::vector<BarRecord>& bars) const {
    const int group = code / 1000 - (code % 1000 == 0 ? 1 : 0);
    WriteBars("store/" + letter + "/" + std::to_string(group).substr(0, 1) + "/" + letter +
                  std::to_string(code),
              bars);
  }

 private:
  static std::string YyMmDd(std::chrono::year_month_day d) {
    const int yy = static_cast<int>(d.year()) % 100;
    return std::to_string(yy * 10000 + static_cast<int>(unsigned(d.month())) * 100 +
                          static_cast<int>(unsigned(d.day())));
  }

  static std::string Items(const std::vector<std::chrono::year_month_day>& dates) {
    std::string text;
    for (const auto& d : dates) text += YyMmDd(d) + "\r\n";
    return text;
  }

  void WriteCalendars() const {
    using namespace std::chrono;
    std::vector<year_month_day> day_dates, week_dates, month_dates;
    for (sys_days d = sys_days{2025y / May / 30}; day_dates.size() < 300; d -= days{1}) {
      const weekday wd{d};
      if (wd != Saturday && wd != Sunday) day_dates.insert(day_dates.begin(), year_month_day{d});
    }
    for (sys_days d = sys_days{2025y / June / 13}; week_dates.size() < 300; d -= days{7}) {
      week_dates.insert(week_dates.begin(), year_month_day{d});
    }
    for (year_month ym = 2025y / August; month_dates.size() < 300; ym -= months{1}) {
      sys_days d = sys_days{ym / 1};
      while (weekday{d} == Saturday || weekday{d} == Sunday) d += days{1};
      month_dates.insert(month_dates.begin(), year_month_day{d});
    }
    Write("store/date.day", Items(day_dates));
    Write("store/DATE.WEK", Items(week_dates));
    Write("store/DATE.MON", Items(month_dates));
  }

  std::map<int, std::string> lists_;
  std::string gyoseki_;
};

// Lists the reference instrument 1001 and one stock, 1301 "テスト一号", whose
// bars make it a hit on the search day, the newest day of 1001.
inline void WriteOneHit(ScreenStore& store) {
  store.List(1001, "基準指数");
  store.Bars("d", 1001, Days(kSearchDaySlot, 1000));
  store.List(1301, "テスト一号");
  store.Bars("m", 1301, Months(false));
  store.Bars("w", 1301, Weeks(WeekShape::kRallyThenPause));
  store.Bars("d", 1301, Days(kSearchDaySlot));
}

// A session on `store` as the programs start one: its data path and calendar.
inline Session StartedSession(const ScreenStore& store) {
  Session session;
  ReadStartupFiles(session, store.root());
  LoadStartupCalendar(session);
  return session;
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_SCREEN_FIXTURE_H_
