#include "report/history_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/history_cli.h"
#include "history/short_book.h"
#include "report/market_notes.h"
#include "report/report_assets.h"
#include "report/report_page.h"
#include "run/startup.h"
#include "testing/folder_files.h"
#include "testing/report_fixture.h"
#include "testing/silent_observer.h"
#include "testing/two_signal_history.h"
#include "util/json_writer.h"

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

// `value` as the data document writes it.
std::string JsonNumberText(float value) {
  JsonWriter json;
  json.Number(value);
  return json.text();
}

TEST(HistoryReportTest, HitsCarryTheirReturnsTheBarsAroundTheHitDayAndTheTrade) {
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
  EXPECT_NE(json.find(R"("days":[[293,3,0],[294,3,0],[295,3,0]])"), std::string::npos);
  // The hit of 1302 keeps its markup name (the result file's first ten
  // characters) as escaped text.
  EXPECT_NE(json.find(R"("code":"1302","name":"\u003c/script\u003e\u003c",)"), std::string::npos);
  // The first hit, 1301 on day 293: its bars are 1000 up to day 294 and
  // close at 2000.5 on day 295, its last bar; the chart runs to the
  // calendar's end. After 1 day it moved 0 %; later days and the 20 days of
  // the highest rise have no close.
  const std::string hit = After(json, R"({"number":1,"daySlot":293,"code":"1301",)", "\"first\"");
  EXPECT_NE(hit.find(R"("ret":[0,null,null,null],)"), std::string::npos) << hit;
  EXPECT_NE(hit.find(R"("maxRise":null,)"), std::string::npos) << hit;
  ASSERT_EQ(result.hits[0].hit.code, "1301");
  EXPECT_EQ(After(hit, R"("v":)", ","), JsonNumberText(result.hits[0].weekly_close));
  EXPECT_EQ(After(hit, R"("from":)", ","), "233");
  std::string want = "[";
  for (int k = 233; k <= 294; ++k) want += "[1000,1010,990,1000,2000],";
  want += "[2100,2110,1990,2000.5,123456.5]";
  for (int k = 296; k <= 300; ++k) want += ",null";  // the calendar ends at slot 300
  EXPECT_EQ(After(hit, R"("bars":)", R"(,"trade":)"), want + "]");
  // Its short, the episode's signal: sold at day 294's open of 1000 with the
  // stop on the grid at 1100, bought back at the open of day 295, which
  // opened above it. The hit of the next day is no signal and no trade.
  EXPECT_NE(hit.find(R"("trade":{"entrySlot":294,"entry":1000,"stop":1100,"exitSlot":295,)"
                     R"("exit":2100,"reason":"stop-gap","entryYen":1000,"stopYen":1100,)"
                     R"("exitYen":2100},"episode":1,)"),
            std::string::npos)
      << hit;
  const std::string next = After(json, R"({"number":4,"daySlot":294,"code":"1301",)", "\"first\"");
  EXPECT_NE(next.find(R"("trade":null,)"), std::string::npos) << next;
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
  result.track.shorts.book.days = {{1, 20160104, 1e7}, {2500, 20260520, 1e7}};
  const std::string json = HistoryReportJson(result, {});
  const std::string dates = After(json, R"("dates":[)", "]");
  EXPECT_EQ(std::count(dates.begin(), dates.end(), ','), 2499) << dates.substr(0, 80);
  EXPECT_TRUE(dates.starts_with(R"("2016-01-04","",)")) << dates.substr(0, 80);
  std::string tail = R"("2025-12-19","2025-12-22",)";
  for (int k = 2402; k < 2500; ++k) tail += R"("",)";
  EXPECT_TRUE(dates.ends_with(tail + R"("2026-05-20")")) << dates.substr(dates.size() - 80);
  EXPECT_NE(json.find(R"("signalDate":"2025-12-19","entryDate":"2025-12-22",)"), std::string::npos);
  EXPECT_NE(json.find(R"("exitDate":"",)"), std::string::npos);
  EXPECT_NE(json.find(R"("equity":[[1,1e+07,0,0,0],[2500,1e+07,0,0,0]])"), std::string::npos);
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

// The two signals' history with the first a position of the book, bought
// back after a margin call, and the second skipped; ruined the day after.
HistoryResult TwoSignalBook() {
  HistoryResult result = testing::TwoSignalHistory();
  ShortBook& book = result.track.shorts.book;
  BookPosition& p = book.positions.emplace_back();
  p.trade = 0;
  p.shares = 300;
  p.entry_slot = 2;
  p.exit_slot = 4;
  p.entry_yen = 1520;
  p.exit_yen = 1610;
  p.exit = BookExit::kMarginCall;
  p.commission = 100;
  p.borrow = 20;
  p.pnl = -27'120;
  book.skipped = {{1, SkipReason::kTooDear}};
  book.margin_calls = {20261209};
  book.ruined = 20261210;
  book.days = {{1, 20261207, 10'000'000, 0, 0, 0, 10'000'000, false, true},
               {3, 20261209, 800'000, 483'000, 1, -0.92, 9'990'000, true, false},
               {4, 20261210, 0, 0, 0, -1, 9'980'000, false, false}};
  book.figures.positions_opened = 1;
  book.figures.skipped[static_cast<std::size_t>(SkipReason::kTooDear)] = 1;
  book.figures.max_drawdown = 100;
  book.figures.drawdown_peak = 20261207;
  book.figures.drawdown_trough = 20261210;
  book.years.push_back({2026, book.figures, book.index_figures});
  book.dividends_given = true;
  return result;
}

// The book's document: its settings, its positions and skips named by the
// signal they come from, its days in yen with the margin call flagged, the
// dates of the calls and of the ruin, and which charge files were given.
TEST(HistoryReportTest, DocumentCarriesTheShortBook) {
  const std::string json = HistoryReportJson(TwoSignalBook(), {});
  const std::string book = After(json, R"("book":)", R"(,"maxRiseDays")");
  EXPECT_TRUE(book.starts_with(
      R"({"settings":{"capital":1e+07,"sizeYen":null,"sizeFraction":0.1,"maxPositions":10,)"
      R"("lot":100,"commissionMin":0,"marginRate":0.3,"marginMinimum":3e+05,)"
      R"("maintenanceRate":0.2},"dividendsGiven":true,"lendingFeesGiven":false,)"))
      << book;
  EXPECT_NE(book.find(R"("drawdownPeak":"2026-12-07","drawdownTrough":"2026-12-10","positions":1,)"
                      R"("skipped":{"not-entered":0,"too-dear":1,"book-full":0,"margin":0,)"
                      R"("book-stopped":0}})"),
            std::string::npos)
      << book;
  EXPECT_NE(book.find(R"("marginCalls":["2026-12-09"],"ruined":"2026-12-10",)"
                      R"("equity":[[1,1e+07,1e+07,0,0],[3,8e+05,9990000,1,1],)"
                      R"([4,0,9980000,0,0]],)"),
            std::string::npos)
      << book;
  EXPECT_NE(book.find(R"("positions":[{"number":1,"code":"1301","name":"",)"
                      R"("signalDate":"2026-12-07","entryDate":"2026-12-08","shares":300,)"
                      R"("entryPrice":1520,"exitDate":"2026-12-10","exitPrice":1610,)"
                      R"("exit":"margin-call","costs":120,"commission":100,"borrow":20,)"
                      R"("lendingFees":0,"dividends":0,"pnl":-27120}])"),
            std::string::npos)
      << book;
  EXPECT_TRUE(book.ends_with(R"("skipped":[{"number":2,"code":"1302","name":"",)"
                             R"("signalDate":"2026-12-08","reason":"too-dear"}]})"))
      << book;
  // An empty history is too few to judge, with no interval.
  EXPECT_NE(HistoryReportJson(HistoryResult{}, {})
                .find(R"("verdict":{"kind":"too-few","signals":0,"warmUpSignals":0,)"
                      R"("mean":null,"low":null,"high":null})"),
            std::string::npos);
}

// A year is labelled by its signals' 20-day excess only where the interval
// leaves out 0; its warm-up days are counted for the page to mark.
TEST(HistoryReportTest, YearsAreLabelledOnlyWhereTheIntervalLeavesOutZero) {
  const struct {
    const char* name;
    std::optional<MeanInterval> excess20;
    const char* label;
  } cases[] = {
      {"no interval", std::nullopt, "none"},
      {"a fall that takes in 0", MeanInterval{-0.02, -1.89, 1.79, 40}, "none"},
      {"a clear fall", MeanInterval{-1.2, -2.0, -0.4, 40}, "fell"},
      {"a clear rise", MeanInterval{0.9, 0.1, 1.7, 40}, "rose"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryResult result;
    YearSummary& year = result.track.years.emplace_back();
    year.year = 2025;
    year.warm_up_days = 12;
    year.horizons.back().horizon = 20;
    year.horizons.back().excess_base = c.excess20;
    const std::string json = HistoryReportJson(result, {});
    EXPECT_NE(json.find(std::string(R"("warmUpDays":12,"label":")") + c.label + R"("})"),
              std::string::npos)
        << After(json, R"("years":)", R"(,"events")");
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
  EXPECT_NE(page.find(R"("days":[[294,3,0],[295,3,0]])"), std::string::npos);
  // The page names the index as the store's master list does.
  EXPECT_NE(page.find(R"("reference":{"code":"1001","name":"基準指数","kind":"named"})"),
            std::string::npos);
  EXPECT_EQ(testing::NamesIn(store.root() / "out", ".tmp"), std::vector<std::string>{});
}

}  // namespace
}  // namespace dovar7
