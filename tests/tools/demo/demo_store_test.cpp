#include "demo/demo_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "report/market_notes.h"
#include "run/screening_run.h"
#include "run/startup.h"
#include "store/bar_loader.h"
#include "store/search_universe.h"
#include "testing/expectations.h"
#include "testing/folder_files.h"
#include "testing/silent_observer.h"
#include "testing/test_store.h"
#include "util/numeric_value.h"
#include "util/record_file.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::FolderSnapshot;
using dovar7::testing::TempStore;
namespace fs = std::filesystem;

constexpr int kStocks = 30;

DemoSummary Write(const fs::path& dir, std::uint64_t seed) {
  DemoOptions options;
  options.seed = seed;
  options.instruments = kStocks;
  Progress quiet(false);
  return WriteDemoStore(dir, options, quiet);
}

TEST(DemoStoreTest, SameSeedSameBytes) {
  TempStore temp;
  Write(temp.root() / "a", 7);
  Write(temp.root() / "b", 7);
  Write(temp.root() / "c", 8);
  std::map<std::string, std::string> a = FolderSnapshot(temp.root() / "a");
  std::map<std::string, std::string> b = FolderSnapshot(temp.root() / "b");
  const std::map<std::string, std::string> c = FolderSnapshot(temp.root() / "c");
  // "driver" names the folder's own store, relative to the folder.
  EXPECT_EQ(SjisToUtf8(a["driver"]), "\"store/\"\r\n");
  a.erase("driver");
  b.erase("driver");
  EXPECT_GT(a.size(), 3u * (kStocks + 1) + 20);
  for (const auto& [name, bytes] : a) {
    SCOPED_TRACE(name);
    ASSERT_EQ(b.count(name), 1u);
    EXPECT_TRUE(b[name] == bytes);
  }
  EXPECT_EQ(a.size(), b.size());
  EXPECT_NE(a.at("store/d/1/d1001"), c.at("store/d/1/d1001"));
}

// The store opens as the program opens it, every listed instrument has its
// three bar files, and the screen finds the planted rallies on the newest day.
TEST(DemoStoreTest, ProgramReadsAndScreensIt) {
  TempStore temp;
  const DemoSummary summary = Write(temp.root() / "demo", 3);
  ASSERT_FALSE(summary.rallies.empty());
  EXPECT_EQ(summary.rally_hits, summary.rallies);

  Session session;
  ReadStartupFiles(session, temp.root() / "demo");
  // Its pages say that its market is simulated.
  EXPECT_TRUE(ReadMarketNotes(session, temp.root() / "demo").simulated);
  const DateList dates = LoadStartupCalendar(session);
  EXPECT_EQ(dates.selected, 294);  // five future trading days follow the newest
  EXPECT_EQ(session.calendar.day_date[295], summary.newest_date);
  EXPECT_EQ(summary.newest_date, 20261211);

  dovar7::testing::SilentObserver observer(dovar7::testing::FailOnMessage);
  BuildSearchUniverse(session.data_path, {}, observer);
  const RecordFile universe =
      RecordFile::Read(session.data_path + "KENKUBUN.TBL", kUniverseRecordSize);
  ASSERT_EQ(universe.record_count(), static_cast<std::size_t>(kStocks + 1));
  for (std::size_t n = 1; n <= universe.record_count(); ++n) {
    const auto* record = reinterpret_cast<const char*>(universe.Record(n).data());
    session.code_value = static_cast<float>(NumericValue(std::string(record, 4)));
    SCOPED_TRACE(session.code_value);
    for (std::int16_t frame : {kDaily, kWeekly, kMonthly}) {
      session.time_frame = frame;
      session.bars = BarSeries{};
      LoadStockBars(session);
      EXPECT_GE(session.bars.last_bar, 1.0f);
      EXPECT_LE(session.bars.first_bar, session.bars.last_bar);
      EXPECT_LE(session.bars.last_bar, frame == kDaily ? 295.0f : 298.0f);
    }
  }

  RunRequest request;
  request.selected_index = dates.selected;
  const RunResult result = RunScreening(session, request, observer);
  std::vector<int> hits;
  for (const Hit& hit : result.hits) hits.push_back(hit.code_number);
  for (int code : summary.rallies) {
    EXPECT_NE(std::find(hits.begin(), hits.end(), code), hits.end()) << code;
  }
}

// The weekly and monthly bars of the reference index are its daily bars put
// together over the days of each calendar slot.
TEST(DemoStoreTest, WeeksAndMonthsAgreeWithDays) {
  TempStore temp;
  Write(temp.root() / "demo", 5);
  Session session;
  ReadStartupFiles(session, temp.root() / "demo");
  LoadStartupCalendar(session);
  const CalendarTables& calendar = session.calendar;
  session.code_value = 1001;
  BarSeries frames[3];
  for (std::int16_t frame : {kDaily, kWeekly, kMonthly}) {
    session.time_frame = frame;
    LoadStockBars(session);
    frames[frame - 1] = session.bars;
  }
  const BarSeries& days = frames[0];
  struct Frame {
    const char* name;
    const BarSeries& bars;
    const std::array<std::int32_t, kBarSlots>& dates;
    bool dated_by_last_day;
  };
  const Frame checks[] = {{"weekly", frames[1], calendar.week_date_exact, true},
                          {"monthly", frames[2], calendar.month_date_exact, false}};
  for (const Frame& f : checks) {
    SCOPED_TRACE(f.name);
    int compared = 0;
    for (int k = 2; k <= kBarCount; ++k) {
      // The days of slot k: after the date of slot k - 1 up to that of slot k
      // for weeks; from the date of slot k up to before that of slot k + 1 for months.
      std::vector<int> in_slot;
      for (int d = 1; d <= static_cast<int>(days.last_bar); ++d) {
        const std::int32_t date = calendar.day_date[d];
        const bool inside = f.dated_by_last_day
                                ? f.dates[k - 1] < date && date <= f.dates[k]
                                : f.dates[k] <= date && (k == kBarCount || date < f.dates[k + 1]);
        if (inside) in_slot.push_back(d);
      }
      // Only slots whose days all lie in the daily window can be compared.
      if (in_slot.empty() || in_slot.front() == 1) continue;
      SCOPED_TRACE(k);
      float high = 0, low = days.raw_low[in_slot.front()];
      double volume = 0;
      for (int d : in_slot) {
        high = std::max(high, days.raw_high[d]);
        low = std::min(low, days.raw_low[d]);
        volume += days.volume[d];
      }
      EXPECT_EQ(f.bars.raw_open[k], days.raw_open[in_slot.front()]);
      EXPECT_EQ(f.bars.raw_high[k], high);
      EXPECT_EQ(f.bars.raw_low[k], low);
      EXPECT_EQ(f.bars.raw_close[k], days.raw_close[in_slot.back()]);
      EXPECT_EQ(f.bars.volume[k], volume);
      ++compared;
    }
    EXPECT_GT(compared, 10);
  }
}

}  // namespace
}  // namespace dovar7::tools
