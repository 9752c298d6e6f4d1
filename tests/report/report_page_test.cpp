#include "report/report_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "report/report_assets.h"
#include "report/report_collector.h"
#include "run/screening_run.h"
#include "run/startup.h"
#include "testing/report_fixture.h"
#include "testing/silent_observer.h"
#include "util/civil_date.h"
#include "util/json_writer.h"

namespace dovar7 {
namespace {

using testing::kSearchDaySlot;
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

  explicit ReportRun(int selected_index = kSearchDaySlot - 1) {
    testing::WriteReportInstruments(store);
    ReadStartupFiles(session, store.root());
    LoadStartupCalendar(session);
    ReportCollector collector(session.calendar, &explanations);
    RunRequest request;
    request.selected_index = selected_index;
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
  EXPECT_NE(json.find(R"("screened":6,"hitCount":3,)"), std::string::npos);
  EXPECT_NE(json.find(R"("stages":[{"name":"below-1301","count":1},{"name":"monthly-history",)"
                      R"("count":1},{"name":"monthly","count":0},{"name":"weekly-history",)"
                      R"("count":1},)"),
            std::string::npos)
      << json.substr(0, 600);
  EXPECT_NE(json.find(R"({"name":"hit","count":3}])"), std::string::npos);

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
  const std::string days = After(hit, R"("days":[)", "]]}");
  EXPECT_EQ(Count(days, "[\""), static_cast<std::size_t>(kReportDays));
  EXPECT_TRUE(days.ends_with(R"(["2025-05-23",2000.5)")) << days.substr(days.size() - 40);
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

TEST(ReportCollectorTest, NoHitsStillCountsEveryStage) {
  // Slot 0, no date: every stock stops at the monthly history.
  ReportRun run(-1);
  EXPECT_NE(run.json.find(R"("searchDate":"",)"), std::string::npos);
  EXPECT_NE(run.json.find(R"({"name":"monthly-history","count":5})"), std::string::npos);
  EXPECT_TRUE(run.json.ends_with(R"("hits":[]})")) << run.json;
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
    std::ifstream in(std::string(DOVAR7_TEST_SOURCE_DIR) + "/../" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(kReportPageHtml, read("src/report/report.html"));
  EXPECT_EQ(kReportPageCss, read("src/report/report.css"));
  EXPECT_EQ(kReportCommonJs, read("src/report/common.js"));
  EXPECT_EQ(kReportPageJs, read("src/report/report.js"));
  EXPECT_EQ(kChartLibraryJs,
            read("third_party/lightweight-charts/lightweight-charts.standalone.production.js"));
}

}  // namespace
}  // namespace dovar7
