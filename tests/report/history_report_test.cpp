#include "report/history_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/history_cli.h"
#include "report/market_notes.h"
#include "report/report_assets.h"
#include "report/report_page.h"
#include "run/startup.h"
#include "testing/folder_files.h"
#include "testing/report_fixture.h"
#include "testing/silent_observer.h"

namespace dovar7 {
namespace {

using testing::kSearchDaySlot;

// The text between `key` and the next `end` after it.
std::string After(const std::string& text, const std::string& key, const std::string& end) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "<missing " + key + ">";
  const std::size_t from = at + key.size();
  return text.substr(from, text.find(end, from) - from);
}

TEST(HistoryReportTest, HitsCarryTheirReturnsAndTheClosesAroundTheHitDay) {
  testing::ScreenStore store;
  testing::WriteReportInstruments(store);
  Session session = testing::StartedSession(store);
  HistoryRequest request;
  request.first_index = kSearchDaySlot - 3;
  request.last_index = kSearchDaySlot - 1;
  testing::SilentObserver observer;
  const HistoryResult result = RunHistory(session, request, observer);
  ASSERT_EQ(result.hits.size(), 9u);  // the three stocks hit on each day
  // The history counts the store's own daily slots.
  EXPECT_TRUE(std::equal(result.slot_dates.begin(), result.slot_dates.end(),
                         session.calendar.day_date.begin() + 1,
                         session.calendar.day_date.end() - 1));
  const std::string json = HistoryReportJson(result, request.universe);

  EXPECT_TRUE(json.starts_with(R"({"from":"2025-05-21","to":"2025-05-23",)")) << json.substr(0, 80);
  EXPECT_NE(json.find(R"("hitCount":9,"horizons":[1,5,10,20],"dates":["2024-04-08",)"),
            std::string::npos);
  EXPECT_NE(json.find(R"("days":[[293,3],[294,3],[295,3]])"), std::string::npos);
  // The hit of 1302 keeps its markup name (the result file's first ten
  // characters) as escaped text.
  EXPECT_NE(json.find(R"("code":"1302","name":"\u003c/script\u003e\u003c",)"), std::string::npos);
  // The first hit, 1301 on day 293: it closed at 1000 up to day 294 and at
  // 2000.5 on day 295, its last bar; the chart runs to the calendar's end. After 1 day it moved 0
  // %; later days and the 20 days of the highest rise have no close.
  const std::string hit = After(json, R"({"number":1,"daySlot":293,"code":"1301",)", "]}");
  EXPECT_NE(hit.find(R"("ret":[0,null,null,null],)"), std::string::npos) << hit;
  EXPECT_NE(hit.find(R"("maxRise":null,)"), std::string::npos) << hit;
  EXPECT_EQ(After(hit, R"("from":)", ","), "233");
  std::string want = "[";
  for (int k = 233; k <= 294; ++k) want += "1000,";
  want += "2000.5";
  for (int k = 296; k <= 300; ++k) want += ",null";  // the calendar ends at slot 300
  EXPECT_EQ(After(hit, R"("closes":)", "]") + "]", want + "]");
  // The page embeds the document as the single-day page does.
  const std::string page = HistoryReportPage(json);
  EXPECT_NE(page.find("id=\"report-data\">" + json + "</script>"), std::string::npos);
}

// A history of more days than a calendar holds (a backtest's) dates every
// slot from its own dates: one entry each, the trades' slots past 300 too.
TEST(HistoryReportTest, ALongHistoryDatesEverySlotOfItsOwn) {
  HistoryResult result;
  result.slot_dates.assign(2500, 0);
  result.slot_dates[0] = 20160104;
  result.slot_dates[2399] = 20251219;
  result.slot_dates[2400] = 20251222;
  result.slot_dates[2499] = 20260520;
  Trade& t = result.track.shorts.trades.emplace_back();
  t.signal_slot = 2400;
  t.entry_slot = 2401;
  t.exit_slot = 2501;  // past the history's days
  t.ret = 1;
  result.track.shorts.hits = {0};
  result.hits.emplace_back().hit.code = "1301";
  result.days.emplace_back().search_date = 20251219;
  result.track.shorts.equity = {{1, 0, 0, 1}, {2500, 1, 0, 1}};
  const std::string json = HistoryReportJson(result, {});
  const std::string dates = After(json, R"("dates":[)", "]");
  EXPECT_EQ(std::count(dates.begin(), dates.end(), ','), 2499) << dates.substr(0, 80);
  EXPECT_TRUE(dates.starts_with(R"("2016-01-04","",)")) << dates.substr(0, 80);
  std::string tail = R"("2025-12-19","2025-12-22",)";
  for (int k = 2402; k < 2500; ++k) tail += R"("",)";
  EXPECT_TRUE(dates.ends_with(tail + R"("2026-05-20")")) << dates.substr(dates.size() - 80);
  EXPECT_NE(json.find(R"("signalDate":"2025-12-19","entryDate":"2025-12-22",)"), std::string::npos);
  EXPECT_NE(json.find(R"("exitDate":"",)"), std::string::npos);
  EXPECT_NE(json.find(R"("equity":[[1,1],[2500,1]])"), std::string::npos);
}

// The page states the fewest signals to judge by, the bootstrap's resamples
// and the days of the highest rise as the document gives them.
TEST(HistoryReportTest, DocumentCarriesTheCountsThePageStates) {
  const std::string json = HistoryReportJson(HistoryResult{}, {});
  EXPECT_NE(json.find(R"("tooFew":true,"fewestSignals":)" + std::to_string(kFewestSignalsToJudge) +
                      R"(,"bootstrap":{"resamples":)" + std::to_string(kBootstrapResamples) +
                      R"(,"method":"days"})"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("maxRiseDays":)" + std::to_string(kMaxRiseDays) + R"(,"hits":[)"),
            std::string::npos)
      << json;
  // The page holds the SVG charts ahead of the script that draws with them.
  const std::string page = HistoryReportPage(json);
  const std::size_t kit = page.find(kSvgChartJs);
  EXPECT_NE(kit, std::string::npos);
  EXPECT_LT(kit, page.find(kHistoryPageJs));
}

// The page shades and dates the deepest fall of the equity curve from the
// slots the document gives: from the latest point at the running peak to the
// point furthest below it, relative to that peak.
TEST(HistoryReportTest, DocumentGivesTheDeepestFallOfTheEquityCurve) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* label;
    std::vector<double> equity;  // of slots 10, 11, ...
    const char* from;
    const char* to;
  } cases[] = {
      {"no fall", {1, 1.01, 1.02}, "null", "null"},
      {"one fall", {1, 1.1, 1.0, 1.05}, "11", "12"},
      {"the deeper relative to its peak", {1, 0.9, 2, 1.81}, "10", "11"},
      {"the latest point at an equal peak", {1, 1.2, 1.1, 1.2, 1.0}, "13", "14"},
      {"an equal trough later", {1, 0.9, 0.9}, "10", "11"},
      {"the first point starts the peak", {0.98, 0.99, 0.97}, "11", "12"},
      {"a point without a number", {1, 1.2, nan, 1.0}, "11", "13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HistoryResult result;
    for (std::size_t i = 0; i < c.equity.size(); ++i) {
      result.track.shorts.equity.push_back({10 + static_cast<int>(i), 1, 0, c.equity[i]});
    }
    const std::string json = HistoryReportJson(result, {});
    EXPECT_EQ(After(json, R"("maxDrawdown":null,)", "}"),
              std::string(R"("drawdownFrom":)") + c.from + R"(,"drawdownTo":)" + c.to);
  }
}

TEST(HistoryReportTest, HistoryCommandWritesTheReportBesideItsFiles) {
  testing::ScreenStore store;
  testing::WriteReportInstruments(store);
  Session session = testing::StartedSession(store);
  HistoryRequest request;
  request.first_index = kSearchDaySlot - 2;
  request.last_index = kSearchDaySlot - 1;
  std::ostringstream err;
  ASSERT_EQ(RunHistoryCommand(session, request, store.root() / "out",
                              ReadMarketNotes(session, store.root()), true, err, false),
            0)
      << err.str();
  const std::string page = store.Read("out/report.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find(R"({"from":"2025-05-22","to":"2025-05-23",)"), std::string::npos);
  EXPECT_NE(page.find(R"("days":[[294,3],[295,3]])"), std::string::npos);
  // The page names the index as the store's master list does.
  EXPECT_NE(page.find(R"("reference":{"code":"1001","name":"基準指数","kind":"named"})"),
            std::string::npos);
  EXPECT_EQ(testing::NamesIn(store.root() / "out", ".tmp"), std::vector<std::string>{});
}

}  // namespace
}  // namespace dovar7
