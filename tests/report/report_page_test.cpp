#include "report/report_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/report_assets.h"
#include "report/report_collector.h"
#include "run/run_universe.h"
#include "run/screening_run.h"
#include "run/stages.h"
#include "run/startup.h"
#include "testing/folder_files.h"
#include "testing/report_fixture.h"
#include "testing/silent_observer.h"
#include "util/civil_date.h"
#include "util/json_writer.h"

namespace dovar7 {
namespace {

using testing::kSearchDaySlot;
using testing::kSearchMonthSlot;
using testing::kSearchWeekSlot;
using testing::ScreenStore;

// Keeps the explanation of every record, to compare the report with.
class Explanations : public ExplainSink {
 public:
  void Explain(const Explanation& e) override { by_code[e.code] = e; }
  std::map<std::string, Explanation> by_code;
};

std::string Number(float value) {
  JsonWriter json;
  json.Number(value);
  return json.text();
}

std::string Number(const std::optional<float>& value) { return value ? Number(*value) : "null"; }

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text between `key` and the next `end` after it.
std::string After(const std::string& text, const std::string& key, const std::string& end) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "<missing " + key + ">";
  const std::size_t from = at + key.size();
  return text.substr(from, text.find(end, from) - from);
}

struct ReportRun {
  ScreenStore store;
  Session session;
  Explanations explanations;
  RunResult result;
  std::string json;

  explicit ReportRun(int selected_index = kSearchDaySlot - 1,
                     std::map<int, std::string> full_names = {}, const RuleParameters& rules = {}) {
    testing::WriteReportInstruments(store);
    ReadStartupFiles(session, store.root());
    if (!full_names.empty()) session.full_names = std::move(full_names);
    LoadStartupCalendar(session);
    ReportCollector collector(session.calendar, &explanations, {}, rules);
    RunRequest request;
    request.selected_index = selected_index;
    request.rules = rules;
    testing::SilentObserver observer;
    result = RunScreening(session, request, observer, &collector, &collector);
    json = collector.Json(result, request.universe);
  }
};

// The report document of a run of `store` (with its one hit, WriteOneHit) on
// the search day.
struct OneHitRun {
  Session session;
  RunResult result;
  std::string json;

  explicit OneHitRun(const ScreenStore& store) : session(testing::StartedSession(store)) {
    ReportCollector collector(session.calendar);
    RunRequest request;
    request.selected_index = kSearchDaySlot - 1;
    testing::SilentObserver observer;
    result = RunScreening(session, request, observer, &collector, &collector);
    json = collector.Json(result, request.universe);
  }
};

TEST(ReportCollectorTest, HitsCarryTheValuesAndSeriesTheRunDecidedOn) {
  ReportRun run;
  ASSERT_EQ(run.result.hits.size(), 3u);
  const std::string& json = run.json;
  EXPECT_TRUE(json.starts_with(R"({"searchDate":"2025-05-23","daySlot":295,"weekSlot":297,)"))
      << json.substr(0, 200);
  // The page counts the instruments without the index 1001; the result
  // file's count of records keeps it.
  EXPECT_NE(json.find(R"("screened":6,"hitCount":3,"instruments":5,)"), std::string::npos);
  EXPECT_NE(json.find(R"("stages":[{"name":"below-1301","count":1},{"name":"monthly-history",)"
                      R"("count":0},{"name":"monthly","count":0},{"name":"weekly-history",)"
                      R"("count":0},{"name":"weekly-peak","count":0},{"name":"weekly-degree",)"
                      R"("count":1},{"name":"daily","count":1},{"name":"filtered","count":0},)"
                      R"({"name":"hit","count":3}])"),
            std::string::npos)
      << json.substr(0, 600);

  // Hit 1301: its values at w-1 as the explanation gives them, and the week
  // w-1 (2025-05-16) of its chart holds the same S and signal degree.
  const Explanation& why = run.explanations.by_code.at("1301");
  ASSERT_TRUE(why.smoothed && why.signal_degree && why.scores);
  const std::string hit = After(json, R"({"number":1,"code":"1301",)", R"({"number":2,)");
  EXPECT_NE(
      hit.find(R"("name":"テスト一号","market":"プライム","close":2000.5,"volume":123456.5,)"),
      std::string::npos)
      << hit.substr(0, 300);
  EXPECT_EQ(After(hit, R"("signalDegree":)", ","), Number(*why.signal_degree));
  EXPECT_EQ(After(hit, R"("s":[)", "]"), Number((*why.smoothed)[0]) + "," +
                                             Number((*why.smoothed)[1]) + "," +
                                             Number((*why.smoothed)[2]));
  EXPECT_NE(
      hit.find(R"("searchWeek":"2025-05-23","peakWeek":"2025-05-09","searchDay":"2025-05-23")"),
      std::string::npos);
  const std::string week = After(hit, R"(["2025-05-16",)", "]");
  EXPECT_TRUE(week.ends_with("," + Number((*why.smoothed)[2]) + "," + Number(*why.signal_degree)))
      << week;

  // Two years of weeks ending at the search week; 60 days ending at the search day.
  const std::string weeks = After(hit, R"("weeks":[)", R"(]],"days")");
  EXPECT_EQ(Count(weeks, "[\""), static_cast<std::size_t>(kReportWeeks));
  EXPECT_EQ(weeks.rfind("[\""), weeks.find(R"(["2025-05-23")")) << "the search week comes last";
  const std::string days = After(hit, R"("days":[)", R"(]],"warnings")");
  EXPECT_EQ(Count(days, "[\""), static_cast<std::size_t>(kReportDays));
  EXPECT_TRUE(days.ends_with(R"(["2025-05-23",2100,2110,1990,2000.5,123456.5)"))
      << days.substr(days.size() - 60);
}

// Where the market archive keeps a whole name, the page shows it; the result
// file keeps the store's name.
TEST(ReportCollectorTest, HitsShowTheWholeNameTheArchiveKeeps) {
  const std::string whole = "テスト一号ホールディングス株式会社";
  ReportRun run(kSearchDaySlot - 1, {{1301, whole}});
  ASSERT_FALSE(run.result.hits.empty());
  EXPECT_EQ(run.result.hits[0].name, "テスト一号");
  EXPECT_EQ(run.result.hits[0].full_name, whole);
  const std::string hit = After(run.json, R"({"number":1,"code":"1301",)", R"({"number":2,)");
  EXPECT_NE(hit.find(R"("name":")" + whole + R"(")"), std::string::npos) << hit.substr(0, 200);
  EXPECT_EQ(run.json.find("\"name\":\"テスト一号\""), std::string::npos);
}

// The page labels the weekly chart with the values of the hit table (signal
// degree, S(w-1)) and v; the chart's week w-1, decidingWeek, must hold the
// same values, for every hit.
TEST(ReportCollectorTest, DecidingWeekOfTheChartHoldsTheTablesValues) {
  ReportRun run;
  for (const char* code : {"1301", "1302", "1303"}) {
    SCOPED_TRACE(code);
    const Explanation& why = run.explanations.by_code.at(code);
    ASSERT_TRUE(why.smoothed && why.signal_degree && why.weekly_close);
    const std::string hit = After(run.json, std::string(R"("code":")") + code + "\",", "]]}");
    EXPECT_EQ(After(hit, R"("decidingWeek":")", "\""), "2025-05-16");
    EXPECT_EQ(After(hit, R"("signalDegree":)", ","), Number(*why.signal_degree));
    EXPECT_TRUE(After(hit, R"("s":[)", "]").ends_with("," + Number((*why.smoothed)[2])));
    EXPECT_EQ(After(hit, R"("weeklyClose":)", ","), Number(*why.weekly_close));
    // [date, open, high, low, close, average13, s, degree] of week w-1.
    const std::string week = After(hit, R"(["2025-05-16",)", "]");
    std::vector<std::string> fields;
    for (std::size_t from = 0, to = 0; to != std::string::npos; from = to + 1) {
      to = week.find(',', from);
      fields.push_back(week.substr(from, to == std::string::npos ? to : to - from));
    }
    ASSERT_EQ(fields.size(), 7u) << week;
    EXPECT_EQ(fields[3], Number(*why.weekly_close));
    EXPECT_EQ(fields[5], Number((*why.smoothed)[2]));
    EXPECT_EQ(fields[6], Number(*why.signal_degree));
  }
}

// Monthly bars whose open and close name their slot (open 1000 + k, close
// 1100 + k), from slot 280 on: the chart's months are the bars of their own
// dates, ending at the search month, null before the listing, and the rule's
// months are the three before the search month.
TEST(ReportCollectorTest, MonthsEndAtTheSearchMonthAndMarkTheRulesMonths) {
  ScreenStore store;
  testing::WriteOneHit(store);
  std::vector<BarRecord> months(kSearchMonthSlot);
  for (int k = 280; k <= kSearchMonthSlot; ++k) {
    const float open = 1000.0f + static_cast<float>(k);
    months[static_cast<std::size_t>(k - 1)] = {open, open + 150, open - 10, open + 100, 0, 0};
  }
  store.Bars("m", 1301, months);
  const OneHitRun run(store);
  ASSERT_EQ(run.result.hits.size(), 1u);
  const std::string& json = run.json;
  const auto date = [&](int slot) {
    return IsoDate(run.session.calendar.month_date_exact[static_cast<std::size_t>(slot)]);
  };

  EXPECT_EQ(After(json, R"("searchMonth":")", "\""), date(kSearchMonthSlot));
  EXPECT_EQ(After(json, R"("ruleMonths":[)", "]"),
            "\"" + date(294) + "\",\"" + date(295) + "\",\"" + date(296) + "\"");
  const std::string rows = After(json, R"("months":[)", R"(]],"weeks")");
  EXPECT_EQ(Count(rows, "[\""), static_cast<std::size_t>(kReportMonths));
  EXPECT_TRUE(rows.starts_with("[\"" + date(kSearchMonthSlot - kReportMonths + 1) + "\",")) << rows;
  EXPECT_EQ(rows.rfind("[\""), rows.find("[\"" + date(kSearchMonthSlot) + "\","))
      << "the search month comes last";
  const struct {
    int slot;
    const char* want;  // open, high, low, close
  } cases[] = {
      {kSearchMonthSlot - kReportMonths + 1, "null,null,null,null"},
      {279, "null,null,null,null"},
      {280, "1280,1430,1270,1380"},
      {294, "1294,1444,1284,1394"},
      {296, "1296,1446,1286,1396"},
      {kSearchMonthSlot, "1297,1447,1287,1397"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(After(rows, "[\"" + date(c.slot) + "\",", "]"), c.want);
  }
}

// Daily bars whose prices and volume name their slot, split 1:2 at slot 290
// and empty at 293: the chart's days are the daily stage's bars, prices
// adjusted and volumes as traded, a day without trade at volume 0, the last
// kReportDays days ending at the search day.
TEST(ReportCollectorTest, DaysAreTheDailyBarsAdjustedWithTheirVolumes) {
  ScreenStore store;
  testing::WriteOneHit(store);
  std::vector<BarRecord> days(kSearchDaySlot);
  for (int k = 1; k <= kSearchDaySlot; ++k) {
    const float base = 1000.0f + static_cast<float>(k);
    days[static_cast<std::size_t>(k - 1)] = {base, base + 50, base - 50, base + 10, 100.0 * k, 0};
  }
  days[290 - 1].split_rate = 100;
  days[293 - 1] = {};
  store.Bars("d", 1301, days);
  const OneHitRun run(store);
  ASSERT_EQ(run.result.hits.size(), 1u);
  const std::string& json = run.json;
  const auto date = [&](int slot) {
    return IsoDate(run.session.calendar.day_date[static_cast<std::size_t>(slot)]);
  };

  const std::string rows = After(json, R"("days":[)", R"(]],"warnings")");
  EXPECT_EQ(Count(rows, "[\""), static_cast<std::size_t>(kReportDays));
  EXPECT_TRUE(rows.starts_with("[\"" + date(kSearchDaySlot - kReportDays + 1) + "\",")) << rows;
  const struct {
    int slot;
    const char* want;  // open, high, low, close, volume
  } cases[] = {
      {kSearchDaySlot - kReportDays + 1, "618,643,593,623,23600"},
      {289, "644.5,669.5,619.5,649.5,28900"},
      {290, "1290,1340,1240,1300,29000"},
      {293, "1292,1342,1242,1302,0"},
      {kSearchDaySlot, "1295,1345,1245,1305,29500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(After(rows, "[\"" + date(c.slot) + "\",", "]"), c.want);
  }
}

// Every universe record's explanation reaches the collector; only those that
// missed just the daily rule, or the degree test by less than 5, are watched.
TEST(ReportCollectorTest, WatchListTakesTheNearMissesOnly) {
  const struct {
    const char* label;
    Stage stage;
    std::optional<float> degree, weekly_close, daily_close;
    bool watched;
    float signal_line = kLeastSignalDegree;
  } cases[] = {
      {"daily rule missed", Stage::kDaily, 100.0f, 2138.5f, 2500.0f, true},
      {"daily stage without a day's close", Stage::kDaily, 95.0f, 2138.5f, std::nullopt, true},
      {"daily stage without a weekly close", Stage::kDaily, 95.0f, std::nullopt, 2500.0f, false},
      {"degree 85", Stage::kWeeklyDegree, 85.0f, std::nullopt, std::nullopt, true},
      {"degree just below 90", Stage::kWeeklyDegree, 89.99f, std::nullopt, std::nullopt, true},
      {"degree just below 85", Stage::kWeeklyDegree, 84.99f, std::nullopt, std::nullopt, false},
      {"no degree", Stage::kWeeklyDegree, std::nullopt, std::nullopt, std::nullopt, false},
      {"peak test failed", Stage::kWeeklyPeak, 95.0f, std::nullopt, std::nullopt, false},
      {"hit", Stage::kHit, 100.0f, 2138.5f, 2000.0f, false},
      // The watched band follows the signal line.
      {"degree 75 under a line of 80", Stage::kWeeklyDegree, 75.0f, std::nullopt, std::nullopt,
       true, 80},
      {"degree 74.99 under a line of 80", Stage::kWeeklyDegree, 74.99f, std::nullopt, std::nullopt,
       false, 80},
      {"degree 0 under a line of 3", Stage::kWeeklyDegree, 0.0f, std::nullopt, std::nullopt, true,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CalendarTables calendar;
    Explanations next;
    ReportCollector collector(calendar, &next, {}, RuleParameters{.signal_line = c.signal_line});
    Explanation e;
    e.code = "1305";
    e.name = "名前" + std::string(14, ' ');
    e.stage = c.stage;
    e.smoothed = std::array<float, 3>{20.5f, 22.25f, 21.75f};
    e.signal_degree = c.degree;
    e.weekly_close = c.weekly_close;
    e.daily_close = c.daily_close;
    e.facts = {Borrowability::kShortable, "3650", std::nullopt};
    collector.Explain(e);
    EXPECT_EQ(next.by_code.size(), 1u) << "passed on";
    const std::string json = collector.Json(RunResult{}, UniverseChoice{});
    const std::string want = std::string(R"("watch":[{"number":1,"code":"1305","name":"名前",)") +
                             R"("rule":")" + std::string(StageName(c.stage)) +
                             R"(","borrow":"貸借","sector33":"3650","sector":"電気機器",)" +
                             R"("turnover20":null,"signalDegree":)" + Number(c.degree) +
                             R"(,"s":[20.5,22.25,21.75],"weeklyClose":)" + Number(c.weekly_close) +
                             R"(,"dailyClose":)" + Number(c.daily_close) + "}]}";
    EXPECT_EQ(json.ends_with(want), c.watched) << json.substr(json.find(R"("watch")"));
    if (!c.watched) {
      EXPECT_TRUE(json.ends_with(R"("watch":[]})")) << json;
    }
  }
}

// On the fixture's search day: 1304 closed above last week's close, 1305
// stopped at a degree of 88.9; each entry carries its explanation's values.
TEST(ReportCollectorTest, WatchListOfTheSearchDayCarriesTheExplainedValues) {
  ReportRun run;
  const std::string watch = run.json.substr(run.json.find(R"("watch":[)"));
  const struct {
    const char* code;
    const char* name;
    const char* rule;
    const char* turnover;  // from the daily stage on: 2500 yen × 3000 shares a day
  } cases[] = {
      {"1304", "前週終値の上", "daily", "7500000"},
      {"1305", "信号度不足", "weekly-degree", "null"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Explanation& why = run.explanations.by_code.at(c.code);
    ASSERT_TRUE(why.smoothed);
    const std::string want = "{\"number\":" + std::to_string(++number) + R"(,"code":")" + c.code +
                             R"(","name":")" + c.name + R"(","rule":")" + c.rule +
                             R"(","borrow":"不明","sector33":"","sector":"","turnover20":)" +
                             c.turnover + R"(,"signalDegree":)" + Number(why.signal_degree) +
                             R"(,"s":[)" + Number((*why.smoothed)[0]) + "," +
                             Number((*why.smoothed)[1]) + "," + Number((*why.smoothed)[2]) +
                             R"(],"weeklyClose":)" + Number(why.weekly_close) +
                             R"(,"dailyClose":)" + Number(why.daily_close) + "}";
    EXPECT_NE(watch.find(want), std::string::npos) << watch;
  }
  EXPECT_EQ(run.explanations.by_code.at("1304").daily_close, 2500.0f);
  EXPECT_GE(*run.explanations.by_code.at("1305").signal_degree, 85.0f);
  EXPECT_LT(*run.explanations.by_code.at("1305").signal_degree, 90.0f);
  EXPECT_EQ(Count(watch, R"("code")"), 2u) << "neither the hits nor the reference are watched";
}

TEST(ReportCollectorTest, WeeksBeforeTheListingOrItsWarmUpAreNull) {
  // 1303 is listed at week 230: no candle before it, no 13-week average or S
  // before week 242, no signal degree before week 259.
  ReportRun run;
  const std::string hit = After(run.json, R"("code":"1303",)", R"(]]})");
  const auto week = [&](int slot) {
    const std::int32_t date = run.session.calendar.week_date_exact[static_cast<std::size_t>(slot)];
    return After(hit, "[\"" + IsoDate(date) + "\",", "]");
  };
  EXPECT_EQ(week(229), "null,null,null,null,null,null,null");
  EXPECT_TRUE(week(230).ends_with(",null,null,null")) << week(230);
  EXPECT_TRUE(week(241).ends_with(",null,null,null")) << week(241);
  EXPECT_EQ(week(242).find("null"), week(242).size() - 4) << week(242);
  EXPECT_EQ(week(259).find("null"), std::string::npos) << week(259);
}

// The page states the stages' thresholds and the watch degree, draws the
// lines of the peak and degree tests and names the spans of its charts as
// the document gives them.
TEST(ReportCollectorTest, DocumentCarriesTheThresholdsOfTheRules) {
  ReportRun run;
  const auto n = [](int value) { return std::to_string(value); };
  EXPECT_NE(run.json.find(R"("thresholds":{"leastCode":)" + n(kLeastScreenedCode) +
                          R"(,"monthsOfHistory":)" + n(kLeastMonthsOfHistory) +
                          R"(,"ruleMonths":)" + n(kRuleMonths) + R"(,"weeksOfHistory":)" +
                          n(kLeastWeeksOfHistory) + R"(,"peakS":)" + Number(kLeastPeakS) +
                          R"(,"signalDegree":)" + Number(kLeastSignalDegree) +
                          R"(,"watchDegree":)" + Number(WatchDegree(kLeastSignalDegree)) +
                          R"(},"chart":{"weeks":)" + n(kReportWeeks) + R"(,"days":)" +
                          n(kReportDays) + R"(,"months":)" + n(kReportMonths) + "},"),
            std::string::npos)
      << run.json.substr(0, 800);
}

// A run with other rules states them, and each hit's rule months are as many
// as the monthly rule read.
TEST(ReportCollectorTest, DocumentCarriesTheRulesInForce) {
  const RuleParameters rules{
      .signal_line = 80, .s_line = 12.5f, .rising_months = 2, .weekly_history = 60};
  ReportRun run(kSearchDaySlot - 1, {}, rules);
  EXPECT_NE(run.json.find(R"("monthsOfHistory":3,"ruleMonths":2,"weeksOfHistory":60,)"
                          R"("peakS":12.5,"signalDegree":80,"watchDegree":75})"),
            std::string::npos)
      << run.json.substr(0, 800);
  ASSERT_FALSE(run.result.hits.empty());
  const std::string months = After(run.json, R"("ruleMonths":[)", "]");
  EXPECT_EQ(Count(months, ","), 1u) << months;
}

TEST(ReportCollectorTest, NoHitsStillCountsEveryStage) {
  // Slot 0, no date: every stock stops at the monthly history.
  ReportRun run(-1);
  EXPECT_NE(run.json.find(R"("searchDate":"",)"), std::string::npos);
  EXPECT_NE(run.json.find(R"({"name":"monthly-history","count":5})"), std::string::npos);
  EXPECT_TRUE(run.json.ends_with(R"("hits":[],"watch":[]})")) << run.json;
}

TEST(ReportPageTest, StoreTextCannotEndTheDataScriptOrOpenAnElement) {
  ReportRun run;
  const std::string page = ReportPage(run.json);
  // The markup name arrives as escaped JSON text.
  EXPECT_NE(run.json.find(R"("name":"\u003c/script\u003e\u003cb\u003e\u0026\"')"),
            std::string::npos);
  std::string lower = page;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Four script elements close (error guard, library, data, page script), and
  // nothing else in the page could start a comment or close a script early.
  EXPECT_EQ(Count(lower, "</script"), 4u);
  EXPECT_EQ(Count(lower, "<script"), 4u);
  EXPECT_EQ(Count(lower, "<!--"), 0u);
  EXPECT_EQ(Count(page, "@@"),
            Count(std::string(kChartLibraryJs), "@@") + Count(std::string(kReportPageJs), "@@"));
  EXPECT_NE(
      page.find("<script type=\"application/json\" id=\"report-data\">" + run.json + "</script>"),
      std::string::npos);
}

TEST(ReportPageTest, TemplateIsFilledInOnePass) {
  const struct {
    const char* page_template;
    const char* want;
  } cases[] = {
      {"<p>@@A@@</p>", "<p>alpha</p>"},
      {"@@A@@@@B@@", "alpha@@A@@"},  // B's text is not searched for names
      {"@@C@@ and @@A@@", "@@C@@ and alpha"},
      {"a @@ b @@A@@", "a @@ b alpha"},
      {"open @@A", "open @@A"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page_template);
    EXPECT_EQ(FillTemplate(c.page_template, {{"A", "alpha"}, {"B", "@@A@@"}}), c.want);
  }
}

TEST(ReportPageTest, EmbeddedFilesAreTheSourceFilesByteForByte) {
  const auto read = [](const std::string& relative) {
    return testing::ReadFile(std::string(DOVAR7_TEST_SOURCE_DIR) + "/../" + relative);
  };
  EXPECT_EQ(kReportPageHtml, read("src/report/report.html"));
  EXPECT_EQ(kReportPageCss, read("src/report/report.css"));
  EXPECT_EQ(kReportCommonJs, read("src/report/common.js"));
  EXPECT_EQ(kReportPageJs, read("src/report/report.js"));
  EXPECT_EQ(kSvgChartJs, read("src/report/svg_chart.js"));
  EXPECT_EQ(kHistoryPageJs, read("src/report/history.js"));
  EXPECT_EQ(kChartLibraryJs,
            read("third_party/lightweight-charts/lightweight-charts.standalone.production.js"));
}

}  // namespace
}  // namespace dovar7
