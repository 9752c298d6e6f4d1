#include "run/screening_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>

#include "cli/cli.h"
#include "run/explain_file.h"
#include "run/result_file.h"
#include "run/startup.h"
#include "run/status_lines.h"
#include "testing/expectations.h"
#include "testing/screen_fixture.h"
#include "util/error.h"
#include "util/shift_jis.h"

namespace dovar7 {
namespace {

using testing::Days;
using testing::kSearchDaySlot;
using testing::Months;
using testing::ScreenStore;
using testing::StartedSession;
using testing::Weeks;
using testing::WeekShape;

class RecordingObserver : public RunObserver {
 public:
  void ShowStatus(StatusLine status_line, std::string_view text) override {
    const int line = static_cast<int>(status_line);
    lines[line] = std::string(text);
    history.push_back(std::to_string(line) + ":" + std::string(text));
  }
  void ShowMessage(std::string_view title, std::string_view text) override {
    messages.push_back(std::string(title) + "|" + std::string(text));
  }
  bool Yield() override { return ++yields <= stop_after; }
  bool ShowsStatus(StatusLine line) const override {
    return (hidden_lines >> static_cast<int>(line) & 1) == 0;
  }

  int hidden_lines = 0;  // bit k set: status line k is shown nowhere
  std::string lines[kStatusLineCount];
  std::vector<std::string> history;
  std::vector<std::string> messages;
  int yields = 0;
  int stop_after = 1 << 30;
};

class StagesCollected : public ExplainSink {
 public:
  void Explain(const Explanation& e) override { stages[e.code] = std::string(StageName(e.stage)); }
  std::map<std::string, std::string> stages;
};

// The adjusted weekly close of week 296 (no splits: the raw close).
float WeeklyCloseBeforeSearchWeek() { return Weeks(WeekShape::kRallyThenPause)[295].close; }

// One instrument for each way out of the rule chain, and one hit.
void WriteInstruments(ScreenStore& store) {
  store.List(1001, "基準指数");
  store.Bars("d", 1001, Days(kSearchDaySlot, 1000));
  const struct {
    int code;
    const char* name;
    bool monthly, flat_month;
    WeekShape weeks;
    int first_week;
    bool daily;
    float day_close;
  } instruments[] = {
      {1301, "テスト一号", true, false, WeekShape::kRallyThenPause, 1, true, 2000.5f},
      {1302, "月足なし", false, false, WeekShape::kRallyThenPause, 1, true, 2000.5f},
      {1303, "月足横ばい", true, true, WeekShape::kRallyThenPause, 1, true, 2000.5f},
      {1304, "新規上場", true, false, WeekShape::kRallyThenPause, 260, true, 2000.5f},
      {1305, "上昇継続", true, false, WeekShape::kRallyGoingOn, 1, true, 2000.5f},
      {1306, "陰線続き", true, false, WeekShape::kRallyOnFallingCandles, 1, true, 2000.5f},
      {1307, "同値引け", true, false, WeekShape::kRallyThenPause, 1, true,
       WeeklyCloseBeforeSearchWeek()},
      {1308, "日足なし", true, false, WeekShape::kRallyThenPause, 1, false, 0},
  };
  for (const auto& i : instruments) {
    store.List(i.code, i.name, i.code == 1301 ? "T1" : "T2");
    if (i.monthly) store.Bars("m", i.code, Months(i.flat_month));
    store.Bars("w", i.code, Weeks(i.weeks, i.first_week));
    if (i.daily) store.Bars("d", i.code, Days(kSearchDaySlot, i.day_close));
  }
}

TEST(ScreeningRunTest, EachInstrumentStopsAtItsStageAndTheHitIsWrittenExactly) {
  ScreenStore store;
  WriteInstruments(store);
  Session session = StartedSession(store);
  ASSERT_EQ(session.bars.last_bar, kSearchDaySlot);

  RecordingObserver observer;
  StagesCollected stages;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  const RunResult result = RunScreening(session, request, observer, &stages);

  const std::map<std::string, std::string> want = {
      {"1001", "below-1301"},      {"1301", "hit"},
      {"1302", "monthly-history"}, {"1303", "monthly"},
      {"1304", "weekly-history"},  {"1305", "weekly-peak"},
      {"1306", "weekly-degree"},   {"1307", "daily"},
      {"1308", "daily"},
  };
  EXPECT_EQ(stages.stages, want);
  EXPECT_EQ(result.week_slot, 297);
  EXPECT_EQ(result.month_slot, 297);
  EXPECT_EQ(observer.lines[0], "  検索日付：25/05/23  ﾎﾟｲﾝﾄ 295");
  EXPECT_EQ(observer.lines[1], "銘柄数: 9/ 9");
  EXPECT_EQ(observer.lines[3], "合格銘柄数: 1");
  EXPECT_EQ(observer.lines[4], "合格銘柄1301 テスト一号          ");
  EXPECT_TRUE(observer.lines[5].empty() && observer.lines[6].empty());
  EXPECT_TRUE(observer.messages.empty());

  const std::string want_file = Utf8ToSjis(
      " 20250523 \r\n"
      " 1 \r\n"
      "1,\"1301\",\"テスト一号\",\"プライム\",2000.5,123456.5,0\r\n");
  EXPECT_EQ(FormatResultFile(result), want_file);
}

// Records what the run hands out for each hit, copying the series it shows.
class HitSeriesCollected : public HitSeriesSink {
 public:
  void Collect(const Hit& hit, const Explanation& why, const HitSeries& series) override {
    codes.push_back(hit.code);
    explanations.push_back(why);
    weekly_close.push_back(series.weekly.adj_close);
    daily_close.push_back(series.daily.adj_close);
    average13.push_back(series.average13);
    smoothed13.push_back(series.smoothed13);
    signal_degree.push_back(series.signal_degree);
  }
  std::vector<std::string> codes;
  std::vector<Explanation> explanations;
  std::vector<SingleSeries> weekly_close, daily_close, average13, smoothed13, signal_degree;
};

TEST(ScreeningRunTest, HitSeriesAreTheSeriesTheRuleChainDecidedOn) {
  // Without an explain sink too: the indicator values are computed for the
  // hit series alone, and the weekly bars survive the daily load.
  ScreenStore store;
  WriteInstruments(store);
  Session session = StartedSession(store);
  RecordingObserver observer;
  HitSeriesCollected collected;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  const RunResult result = RunScreening(session, request, observer, nullptr, &collected);

  ASSERT_EQ(collected.codes, std::vector<std::string>{"1301"});
  ASSERT_EQ(result.hits.size(), 1u);
  const Explanation& why = collected.explanations[0];
  EXPECT_EQ(why.stage, Stage::kHit);
  ASSERT_TRUE(why.smoothed && why.signal_degree && why.values && why.scores);
  const int w = testing::kSearchWeekSlot;
  const SingleSeries& s = collected.smoothed13[0];
  EXPECT_EQ((std::array<float, 3>{s[w - 3], s[w - 2], s[w - 1]}), *why.smoothed);
  EXPECT_EQ(collected.signal_degree[0][w - 1], *why.signal_degree);
  EXPECT_GE(*why.signal_degree, 90);
  EXPECT_EQ(collected.weekly_close[0][w - 1], WeeklyCloseBeforeSearchWeek());
  EXPECT_EQ(collected.daily_close[0][kSearchDaySlot], 2000.5f);
  EXPECT_EQ(collected.daily_close[0][kSearchDaySlot], result.hits[0].close);
  // The average is the weekly one: the sideways market of the first weeks
  // averages between its closes 1000 and 1010.
  EXPECT_GT(collected.average13[0][100], 1000);
  EXPECT_LT(collected.average13[0][100], 1010);
}

// An observer that shows no status line gets none of the per-record texts,
// and the hits keep their names and markets: two hits on different markets,
// named from the listing that the run reads once.
TEST(ScreeningRunTest, HiddenStatusLinesAreNotBuiltAndHitsStayTheSame) {
  ScreenStore store;
  WriteInstruments(store);
  store.List(1309, "二号銘柄", "T3");
  store.Bars("m", 1309, Months(false));
  store.Bars("w", 1309, Weeks(WeekShape::kRallyThenPause));
  store.Bars("d", 1309, Days(kSearchDaySlot));
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;

  Session shown_session = StartedSession(store);
  RecordingObserver shown;
  const RunResult want = RunScreening(shown_session, request, shown);
  Session hidden_session = StartedSession(store);
  RecordingObserver hidden;
  hidden.hidden_lines = 0x7F;
  const RunResult got = RunScreening(hidden_session, request, hidden);

  EXPECT_EQ(FormatResultFile(got), FormatResultFile(want));
  EXPECT_EQ(FormatResultFile(got),
            Utf8ToSjis(" 20250523 \r\n"
                       " 2 \r\n"
                       "1,\"1301\",\"テスト一号\",\"プライム\",2000.5,123456.5,0\r\n"
                       "2,\"1309\",\"二号銘柄\",\"グロース\",2000.5,123456.5,0\r\n"));
  for (const std::string& call : hidden.history) {
    EXPECT_EQ(call.substr(0, 2), "0:") << call;
  }
}

TEST(ScreeningRunTest, CliWritesTheResultFileAndExplainCsv) {
  ScreenStore store;
  WriteInstruments(store);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(store.root());
  std::ostringstream out, err;
  const char* argv[] = {"dovar7-cli", "--explain", "why.csv"};
  const int status = RunCli(3, argv, out, err, false);
  std::filesystem::current_path(previous);

  ASSERT_EQ(status, 0) << err.str();
  EXPECT_EQ(
      store.Read("DOVar7.TXT"),
      Utf8ToSjis(
          " 20250523 \r\n 1 \r\n1,\"1301\",\"テスト一号\",\"プライム\",2000.5,123456.5,0\r\n"));
  EXPECT_NE(err.str().find("合格銘柄1301"), std::string::npos) << err.str();
  const std::string csv = store.Read("why.csv");
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBFrecord,code,name,stage,")) << csv;
  EXPECT_NE(csv.find("\n2,\"1301\",\"テスト一号\",hit,297,297,295,"), std::string::npos) << csv;
  // Ten lines: the header and nine records.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 10);
}

TEST(ScreeningRunTest, NoDateSelectedRejectsEveryInstrumentAtTheMonthlyStage) {
  ScreenStore store;
  WriteInstruments(store);
  Session session = StartedSession(store);
  RecordingObserver observer;
  StagesCollected stages;
  RunRequest request;  // selected_index -1
  const RunResult result = RunScreening(session, request, observer, &stages);
  EXPECT_EQ(observer.lines[0], "  検索日付：00/00/00  ﾎﾟｲﾝﾄ 0");
  EXPECT_EQ(result.month_slot, 0);
  EXPECT_EQ(stages.stages["1301"], "monthly-history");
  EXPECT_EQ(FormatResultFile(result), " 0 \r\n 0 \r\n");
}

TEST(ScreeningRunTest, StopAtTheYieldPointEndsTheRunWithoutResult) {
  ScreenStore store;
  WriteInstruments(store);
  Session session = StartedSession(store);
  RecordingObserver observer;
  observer.stop_after = 2;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  const RunResult result = RunScreening(session, request, observer);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(observer.lines[1], "銘柄数: 2/ 9");
}

TEST(ScreeningRunTest, UniverseThatCannotBeBuiltEndsTheRunWithoutScreening) {
  const struct {
    const char* name;
    UniverseChoice universe;
  } cases[] = {
      {"missing code table", {2, ""}},  // "T1Code.Tbl", not in the store
      {"missing user list", {13, "7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenStore store;
    WriteInstruments(store);
    Session session = StartedSession(store);
    RecordingObserver observer;
    RunRequest request;
    request.selected_index = kSearchDaySlot - 1;
    request.universe = c.universe;
    const RunResult result = RunScreening(session, request, observer);
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(
        observer.messages[0],
        "エラー番号　 53|検索対象の銘柄ファイルがありません。\n\rもう一度選択し直して下さい。");
    EXPECT_EQ(store.Read("store/KENKUBUN.TBL"), "");
    ASSERT_TRUE(result.universe_error.has_value());
    EXPECT_EQ(result.universe_error->number(), kFileNotFound);
    EXPECT_EQ(observer.yields, 0);
    EXPECT_EQ(result.record_count, 0);
  }
}

TEST(ScreeningRunTest, UniverseFileThatCannotBeWrittenIsScreenedAsBuilt) {
  ScreenStore normal, unwritable;
  WriteInstruments(normal);
  WriteInstruments(unwritable);
  // A folder in place of the universe file: it cannot be written, whoever
  // runs the test.
  unwritable.Write("store/KENKUBUN.TBL/keep", "");
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  Session normal_session = StartedSession(normal);
  Session unwritable_session = StartedSession(unwritable);
  RecordingObserver normal_observer, unwritable_observer;
  const RunResult want = RunScreening(normal_session, request, normal_observer);
  const RunResult got = RunScreening(unwritable_session, request, unwritable_observer);
  EXPECT_FALSE(got.universe_error.has_value());
  ASSERT_EQ(unwritable_observer.messages.size(), 1u);
  EXPECT_NE(unwritable_observer.messages[0].find("KENKUBUN.TBL"), std::string::npos);
  EXPECT_EQ(got.record_count, 9);
  ASSERT_EQ(want.hits.size(), 1u);
  EXPECT_EQ(FormatResultFile(got), FormatResultFile(want));
}

TEST(ScreeningRunTest, WorkSeriesOfAnEarlierInstrumentDoNotMakeALaterOneAHit) {
  // 1309's weekly bars end at bar 280, so the weeks examined lie beyond its
  // last bar; left-over values of the hit 1301 before it must not count.
  ScreenStore store;
  WriteInstruments(store);
  std::vector<BarRecord> weeks = Weeks(WeekShape::kRallyThenPause);
  std::fill(weeks.begin() + 280, weeks.end(), BarRecord{});
  store.List(1309, "途中終了");
  store.Bars("m", 1309, Months(false));
  store.Bars("w", 1309, weeks);
  store.Bars("d", 1309, Days(kSearchDaySlot, 10));
  Session session = StartedSession(store);
  RecordingObserver observer;
  StagesCollected stages;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  RunScreening(session, request, observer, &stages);
  EXPECT_EQ(stages.stages["1301"], "hit");
  EXPECT_EQ(stages.stages["1309"], "weekly-peak");
}

TEST(ScreeningRunTest, SearchDayAfterLastBarIsComparedWhenItHasAClose) {
  // The newest daily bar is the search day, but its open or high is 0, so
  // last_bar lies before it; its close alone decides.
  ScreenStore store;
  WriteInstruments(store);
  const float v = WeeklyCloseBeforeSearchWeek();
  const struct {
    int code;
    float open, high, close;
    const char* stage;
  } cases[] = {
      {1310, 2100, 0, 2000.5f, "hit"},  // partial day: no high
      {1311, 0, 2110, 2000.5f, "hit"},  // partial day: no open
      {1312, 2100, 0, v, "daily"},      // close equal to the weekly close
      {1313, 2100, 0, v * 2, "daily"},  // close above it
      {1314, 2100, 2110, 0, "daily"},   // no close
  };
  for (const auto& c : cases) {
    store.List(c.code, "部分日足");
    store.Bars("m", c.code, Months(false));
    store.Bars("w", c.code, Weeks(WeekShape::kRallyThenPause));
    std::vector<BarRecord> days = Days(kSearchDaySlot);
    days.back() = {c.open, c.high, 1990, c.close, 123456.5, 0};
    store.Bars("d", c.code, days);
  }
  Session session = StartedSession(store);
  RecordingObserver observer;
  StagesCollected stages;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  const RunResult result = RunScreening(session, request, observer, &stages);
  for (const auto& c : cases) {
    EXPECT_EQ(stages.stages[std::to_string(c.code)], c.stage) << c.code;
  }
  EXPECT_EQ(FormatResultFile(result),
            Utf8ToSjis(" 20250523 \r\n 3 \r\n"
                       "1,\"1301\",\"テスト一号\",\"プライム\",2000.5,123456.5,0\r\n"
                       "2,\"1310\",\"部分日足\",\"プライム\",2000.5,123456.5,0\r\n"
                       "3,\"1311\",\"部分日足\",\"プライム\",2000.5,123456.5,0\r\n"));
}

// Writes instrument `code` like the hit 1301 (rising months, a rally that
// pauses, a lower daily close), with `weeks` as its weekly bars.
void WriteLikeTheHit(ScreenStore& store, int code, const std::vector<BarRecord>& weeks) {
  store.List(code, "テスト");
  store.Bars("m", code, Months(false));
  store.Bars("w", code, weeks);
  store.Bars("d", code, Days(kSearchDaySlot));
}

TEST(ScreeningRunTest, NanWeeklyHighMakesNoHit) {
  // A NaN high at week w-1 gives a NaN deviation and smoothed value there,
  // and a comparison with NaN fails the peak test. A skipped NaN would leave
  // a finite smoothed value that passes.
  ScreenStore store;
  WriteInstruments(store);
  std::vector<BarRecord> weeks = Weeks(WeekShape::kRallyThenPause);
  weeks[testing::kSearchWeekSlot - 2].high = std::numeric_limits<float>::quiet_NaN();
  WriteLikeTheHit(store, 1310, weeks);
  Session session = StartedSession(store);
  RecordingObserver observer;
  ExplainCsv explain;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  const RunResult result = RunScreening(session, request, observer, &explain);
  ASSERT_EQ(result.hits.size(), 1u);
  EXPECT_EQ(result.hits[0].code, "1301");
  const std::string& csv = explain.text();
  const std::size_t row = csv.find("\n10,\"1310\"");
  ASSERT_NE(row, std::string::npos) << csv;
  // S(w-3) and S(w-2) as 1301 has them, S(w-1) NaN, and nothing after.
  const std::string line = csv.substr(row + 1, csv.find('\n', row + 1) - row - 1);
  EXPECT_NE(line.find(",weekly-peak,297,297,295,"), std::string::npos) << line;
  EXPECT_NE(line.find(",nan,,"), std::string::npos) << line;
}

TEST(ScreeningRunTest, OverflowInTheWeeklyAverageEndsTheRunNamingTheWeeklyFile) {
  // Two weekly volumes of 2e38 in one 13-week window: their single-precision
  // sum overflows.
  ScreenStore store;
  WriteInstruments(store);
  std::vector<BarRecord> weeks = Weeks(WeekShape::kRallyThenPause);
  weeks[99].volume = weeks[100].volume = 2e38;
  WriteLikeTheHit(store, 1310, weeks);
  Session session = StartedSession(store);
  RecordingObserver observer;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  if (const auto e = testing::ExpectError([&] { RunScreening(session, request, observer); })) {
    EXPECT_EQ(e->number(), kOverflow);
    EXPECT_EQ(e->path(), std::filesystem::path(store.store_path() + "w/1/w1310"));
  }
}

// The monthly files are read ahead of the run; a file that cannot be read
// still ends the run where its record is screened, naming it, after the
// records before it and before any after it.
TEST(ScreeningRunTest, MonthlyFileThatCannotBeReadEndsTheRunAtItsRecord) {
  struct Case {
    const char* name;
    int code;
    const char* folder_in_place;  // a folder where the monthly file should be
    int want_error;
    const char* want_file;
  };
  const Case cases[] = {
      {"folder in place of the file", 1309, "store/m/1/m1309/x", kPathFileAccessError, "m/1/m1309"},
      {"missing group folder", 2001, nullptr, kPathNotFound, "m/2/m2001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenStore store;
    WriteInstruments(store);
    store.List(c.code, "読めない");
    if (c.folder_in_place != nullptr) store.Write(c.folder_in_place, "");
    WriteLikeTheHit(store, 3001, Weeks(WeekShape::kRallyThenPause));  // after it: never reached
    Session session = StartedSession(store);
    RecordingObserver observer;
    StagesCollected explained;
    RunRequest request;
    request.selected_index = kSearchDaySlot - 1;
    if (const auto e =
            testing::ExpectError([&] { RunScreening(session, request, observer, &explained); })) {
      EXPECT_EQ(e->number(), c.want_error);
      EXPECT_EQ(e->path(), std::filesystem::path(store.store_path() + c.want_file));
    }
    EXPECT_EQ(explained.stages.count("1301"), 1u);
    EXPECT_EQ(explained.stages.count("1308"), 1u);
    EXPECT_EQ(explained.stages.count("3001"), 0u);
  }
}

TEST(ScreeningRunTest, NameBytesOfTheStoreComeBackInTheResultFile) {
  // Single bytes 80, A0 and FD-FF are characters of their own and are
  // written back as they were read, not as "?".
  ScreenStore store;
  WriteInstruments(store);
  WriteLikeTheHit(store, 1310, Weeks(WeekShape::kRallyThenPause));
  std::string list = store.Read("store/INDEX1");
  list.replace(20 * 309 + 4, 16, std::string("A\x80\xA0\xFD\xFE\xFF") + std::string(10, ' '));
  store.Write("store/INDEX1", list);
  Session session = StartedSession(store);
  RecordingObserver observer;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  const RunResult result = RunScreening(session, request, observer);
  EXPECT_EQ(FormatResultFile(result),
            Utf8ToSjis(" 20250523 \r\n 2 \r\n"
                       "1,\"1301\",\"テスト一号\",\"プライム\",2000.5,123456.5,0\r\n"
                       "2,\"1310\",\"") +
                "A\x80\xA0\xFD\xFE\xFF" + Utf8ToSjis("\",\"プライム\",2000.5,123456.5,0\r\n"));
}

class ExplanationsCollected : public ExplainSink {
 public:
  void Explain(const Explanation& e) override { by_code[e.code] = e; }
  std::map<std::string, Explanation> by_code;
};

// The explanations of a run of the fixture's search day under `rules`, with
// 1309, which has only three monthly bars before the search month besides.
std::map<std::string, Explanation> ExplainUnder(const RuleParameters& rules) {
  ScreenStore store;
  WriteInstruments(store);
  store.List(1309, "月足三本");
  std::vector<BarRecord> months = Months(false);
  std::fill(months.begin(), months.end() - 4, BarRecord{});
  store.Bars("m", 1309, months);
  store.Bars("w", 1309, Weeks(WeekShape::kRallyThenPause));
  store.Bars("d", 1309, Days(kSearchDaySlot));
  Session session = StartedSession(store);
  RecordingObserver observer;
  ExplanationsCollected explained;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  request.rules = rules;
  RunScreening(session, request, observer, &explained);
  return explained.by_code;
}

// Each threshold moves the decision of its own stage, and only at its edge:
// the S line and the signal line at the values the classic run found, the
// rising months by the months they read (and the one more bar they need), the
// weekly history by the bars an instrument has.
TEST(ScreeningRunTest, EachRuleMovesTheDecisionOfItsStage) {
  const std::map<std::string, Explanation> classic = ExplainUnder({});
  ASSERT_EQ(classic.at("1301").stage, Stage::kHit);
  ASSERT_EQ(classic.at("1306").stage, Stage::kWeeklyDegree);
  ASSERT_EQ(classic.at("1309").stage, Stage::kMonthlyHistory);
  const float s_hit = (*classic.at("1301").smoothed)[2];
  const float degree_missed = *classic.at("1306").signal_degree;
  ASSERT_EQ(*classic.at("1301").signal_degree, 100.0f);
  const auto above = [](float x) { return std::nextafter(x, 1000.0f); };

  const struct {
    const char* name;
    RuleParameters rules;
    const char* code;
    Stage want;
  } cases[] = {
      {"S line at the hit's S(w-1)", {.s_line = s_hit}, "1301", Stage::kHit},
      {"S line just above it", {.s_line = above(s_hit)}, "1301", Stage::kWeeklyPeak},
      {"signal line 100, the hit's degree", {.signal_line = 100}, "1301", Stage::kHit},
      {"signal line down to a missed degree", {.signal_line = degree_missed}, "1306", Stage::kHit},
      {"signal line just above that",
       {.signal_line = above(degree_missed)},
       "1306",
       Stage::kWeeklyDegree},
      {"2 rising months still read the flat one", {.rising_months = 2}, "1303", Stage::kMonthly},
      {"1 rising month passes over it", {.rising_months = 1}, "1303", Stage::kHit},
      {"2 rising months need 3 monthly bars", {.rising_months = 2}, "1309", Stage::kHit},
      {"3 rising months need 4", {.rising_months = 3}, "1309", Stage::kMonthlyHistory},
      {"12 rising months", {.rising_months = 12}, "1301", Stage::kHit},
      {"37 weekly bars asked, 37 there", {.weekly_history = 37}, "1304", Stage::kHit},
      {"38 weekly bars asked", {.weekly_history = 38}, "1304", Stage::kWeeklyHistory},
      {"all but one weekly bar asked",
       {.weekly_history = kMostWeeklyHistory},
       "1301",
       Stage::kWeeklyHistory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, Explanation> why = ExplainUnder(c.rules);
    EXPECT_EQ(StageName(why.at(c.code).stage), StageName(c.want));
  }
}

TEST(ScreeningRunTest, RuleThresholds) {
  const struct {
    const char* name;
    float s3, s2, s1;
    bool passes;
  } peaks[] = {
      {"peak at w-2, w-1 exactly 10", 9, 12, 10, true},
      {"w-1 just below 10", 9, 12, std::nextafter(10.0f, 0.0f), false},
      {"w-2 equal to w-3", 12, 12, 11, false},
      {"w-2 equal to w-1", 11, 12, 12, false},
      {"still rising", 10, 11, 12, false},
  };
  for (const auto& c : peaks) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PassesPeakTest(c.s3, c.s2, c.s1, kLeastPeakS), c.passes);
  }
  EXPECT_TRUE(PassesDegreeTest(90, kLeastSignalDegree));
  EXPECT_FALSE(PassesDegreeTest(89.99f, kLeastSignalDegree));
  EXPECT_FALSE(PassesDegreeTest(std::nextafter(90.0f, 0.0f), kLeastSignalDegree));
  // Another line moves each test's edge with it.
  EXPECT_TRUE(PassesPeakTest(9, 12, 7.5f, 7.5f));
  EXPECT_FALSE(PassesPeakTest(9, 12, 10, 10.5f));
  EXPECT_TRUE(PassesDegreeTest(85, 85));
  EXPECT_FALSE(PassesDegreeTest(90, 95));
}

}  // namespace
}  // namespace dovar7

namespace dovar7 {
namespace {

// The hits of a result as the result file writes them, one line each.
std::vector<std::string> HitLines(const RunResult& result) {
  std::vector<std::string> lines;
  for (const Hit& hit : result.hits) {
    lines.push_back(hit.code + " " + hit.name + " " + hit.market + " " + std::to_string(hit.close) +
                    " " + std::to_string(hit.volume) + " " + hit.full_name);
  }
  return lines;
}

// Variants screened in one pass are each the run of their own thresholds:
// the same hits in the same order, and the same counts. Among the records, a
// weekly file without a bar with open and high keeps the newest bar of the
// load before it, which differs from variant to variant.
TEST(ScreeningRunTest, VariantsScreenedTogetherAreEachTheirOwnRun) {
  ScreenStore store;
  WriteInstruments(store);
  store.List(1309, "週足壊れ");
  store.Bars("m", 1309, Months(false));
  store.Bars("w", 1309, std::vector<BarRecord>(300));
  store.Bars("d", 1309, Days(kSearchDaySlot));
  const std::vector<RuleParameters> variants = {
      {},
      {.s_line = 30},
      {.signal_line = 0},
      {.rising_months = 1},
      {.rising_months = 12, .weekly_history = 299},
      {.weekly_history = 37},
  };
  Session together = StartedSession(store);
  RecordingObserver observer;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  std::vector<std::pair<std::size_t, std::string>> called;
  const std::vector<RunResult> results =
      RunScreeningVariants(together, request, variants, observer,
                           [&](std::size_t v, const Hit& hit, const Explanation& why) {
                             called.emplace_back(v, hit.code);
                             EXPECT_EQ(why.stage, Stage::kHit);
                             EXPECT_TRUE(why.signal_degree && why.smoothed);
                           });
  ASSERT_EQ(results.size(), variants.size());
  std::size_t hits = 0;
  std::set<std::size_t> differing;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    SCOPED_TRACE(v);
    Session alone = StartedSession(store);
    RecordingObserver own_observer;
    request.rules = variants[v];
    const RunResult own = RunScreening(alone, request, own_observer);
    EXPECT_EQ(HitLines(results[v]), HitLines(own));
    EXPECT_EQ(results[v].record_count, own.record_count);
    EXPECT_EQ(results[v].day_slot, own.day_slot);
    hits += own.hits.size();
    if (HitLines(own) != HitLines(results[0])) differing.insert(v);
  }
  EXPECT_EQ(called.size(), hits);
  // The variants decide differently, or the check would prove nothing.
  EXPECT_GE(differing.size(), 3u);
  // The status lines are the first variant's.
  EXPECT_EQ(observer.lines[static_cast<int>(StatusLine::kHitCount)],
            HitCountText(static_cast<double>(results[0].hits.size())));
}

}  // namespace
}  // namespace dovar7
