#include "history/history_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "demo/demo_store.h"
#include "history/history_files.h"
#include "run/result_file.h"
#include "run/startup.h"
#include "testing/folder_files.h"
#include "testing/history_fixture.h"
#include "testing/odd_history_store.h"
#include "testing/screen_fixture.h"

namespace dovar7 {
namespace {

using testing::HistoryRange;
using testing::ReadFile;
using testing::ScreenStore;
using testing::WriteOddStore;
using testing::YieldCountingObserver;

// Keeps last week's close v of each hit of a run, by code.
class WeeklyCloseOfHits : public ExplainSink {
 public:
  void Explain(const Explanation& why) override {
    if (why.stage == Stage::kHit) v[why.code] = why.weekly_close;
  }
  std::map<std::string, std::optional<float>> v;
};

// The result file that a run of its own, as a fresh `dovar7-cli --slot`
// makes it, gives for daily slot `slot`; `hits`, when given, gets the v of
// its hits.
std::string SeparateRun(const std::filesystem::path& working_dir, int slot,
                        const UniverseChoice& universe, const RuleParameters& rules,
                        WeeklyCloseOfHits* hits = nullptr) {
  Session session;
  ReadStartupFiles(session, working_dir);
  LoadStartupCalendar(session);
  YieldCountingObserver observer;
  RunRequest request;
  request.selected_index = slot - 1;
  request.universe = universe;
  request.rules = rules;
  return FormatResultFile(RunScreening(session, request, observer, hits));
}

// Expects the chart bars `hit` kept to be the daily bars of its code in the
// store at `working_dir` from kHistoryDaysBefore days before its day
// `day_slot` to kHistoryDaysAfter after it, within 1..300: the adjusted
// prices and the volume of each day it traded there, none for another day.
void ExpectBarsOfTheStore(const std::filesystem::path& working_dir, const HistoryHit& hit,
                          int day_slot) {
  ASSERT_TRUE(hit.bars);
  Session load;
  ReadStartupFiles(load, working_dir);
  LoadDailyBars(load, hit.hit.code);
  const BarSeries& bars = load.bars;
  EXPECT_EQ(hit.bars_from, std::max(1, day_slot - kHistoryDaysBefore));
  ASSERT_EQ(hit.bars_from + static_cast<int>(hit.bars->size()) - 1,
            std::min(kBarCount, day_slot + kHistoryDaysAfter));
  for (std::size_t i = 0; i < hit.bars->size(); ++i) {
    const std::size_t k = static_cast<std::size_t>(hit.bars_from) + i;
    std::optional<ChartBar> want;
    if (Traded(bars, static_cast<int>(k))) {
      want = ChartBar{bars.adj_open[k], bars.adj_high[k], bars.adj_low[k], bars.adj_close[k],
                      static_cast<float>(bars.volume[k])};
    }
    EXPECT_EQ((*hit.bars)[i], want) << hit.hit.code << " at daily slot " << k;
  }
}

// Screens slots first..last as a history under `rules`, writes its files
// into `out` and compares each day's result file with a run of its own.
// Returns the history.
HistoryResult ExpectHistoryEqualsSeparateRuns(const std::filesystem::path& working_dir,
                                              const std::filesystem::path& out, int first, int last,
                                              const UniverseChoice& universe,
                                              const RuleParameters& rules = {}) {
  Session session;
  ReadStartupFiles(session, working_dir);
  LoadStartupCalendar(session);
  YieldCountingObserver observer;
  HistoryRequest request = HistoryRange(first - 1, last - 1, universe);
  request.rules = rules;
  const HistoryResult history = RunHistory(session, request, observer);
  EXPECT_FALSE(history.stopped);
  EXPECT_TRUE(WriteHistoryFiles(out, history, observer));
  EXPECT_EQ(history.days.size(), static_cast<std::size_t>(last - first + 1));
  for (int slot = first; slot <= last; ++slot) {
    SCOPED_TRACE("daily slot " + std::to_string(slot));
    const RunResult& day = history.days[static_cast<std::size_t>(slot - first)];
    const std::string file = ReadFile(out / HistoryResultFileName(day.search_date));
    WeeklyCloseOfHits separate;
    EXPECT_EQ(file, SeparateRun(working_dir, slot, universe, rules, &separate));
    EXPECT_EQ(file, FormatResultFile(day));
    // Each hit of the day keeps the v the run tested against and the bars
    // of the store around its day.
    for (const HistoryHit& hit : history.hits) {
      if (hit.day != static_cast<std::size_t>(slot - first)) continue;
      SCOPED_TRACE(hit.hit.code);
      EXPECT_EQ(std::optional<float>(hit.weekly_close), separate.v[hit.hit.code]);
      ExpectBarsOfTheStore(working_dir, hit, slot);
    }
  }
  return history;
}

// Returns the cells of the history.csv row of `code` on `date`.
std::vector<std::string> HistoryRow(const std::string& csv, const std::string& date,
                                    const std::string& code) {
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(date + ",")) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::istringstream cell_stream(line);
    for (std::string cell; std::getline(cell_stream, cell, ',');) cells.push_back(cell);
    if (line.back() == ',') cells.emplace_back();
    if (cells.size() > 2 && cells[2] == "\"" + code + "\"") return cells;
  }
  return {};
}

TEST(HistoryRunTest, EveryDayEqualsARunOfItsOwnOnOddData) {
  ScreenStore store;
  WriteOddStore(store);
  const std::filesystem::path out = store.root() / "history";
  std::filesystem::create_directories(out);
  store.Write("history/notes.txt", "mine");

  const HistoryResult history = ExpectHistoryEqualsSeparateRuns(store.root(), out, 1, 300, {});
  const RunResult& search_day = history.days[testing::kSearchDaySlot - 1];
  std::vector<std::string> codes;
  for (const Hit& hit : search_day.hits) codes.push_back(hit.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"1301", "1303", "1307"}));
  EXPECT_EQ(store.Read("history/notes.txt"), "mine");

  // Returns on the split-adjusted closes: 1050 / 1000, 900 / 1000; nothing
  // beyond slot 300; the index has bars to 297 only.
  const std::string csv = ReadFile(out / "history.csv");
  EXPECT_TRUE(csv.starts_with(
      "\xEF\xBB\xBF"
      "date,daySlot,code,name,market,close,volume,signalDegree,S,ret1,ret5,ret10,ret20,"
      "maxRise20,indexRet1,indexRet5,indexRet10,indexRet20,episode,firstOfEpisode,base1,base5,"
      "base10,base20,borrow,sector33,sector,turnover20\r\n"));
  const std::vector<std::string> row = HistoryRow(csv, "2025-05-23", "1301");
  ASSERT_EQ(row.size(), 28u) << csv;
  EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 7),
            (std::vector<std::string>{"2025-05-23", "295", "\"1301\"", "\"分割あり\"",
                                      "\"プライム\"", "2000", "123456.5"}));
  EXPECT_EQ(std::vector<std::string>(row.begin() + 9, row.begin() + 18),
            (std::vector<std::string>{"5.00", "-10.00", "", "", "", "1.00", "", "", ""}));
  // 1301 hit on the days before too: the same episode, not its signal.
  EXPECT_EQ(row[18], "1");
  EXPECT_EQ(row[19], "0");
  EXPECT_GE(std::stof(row[7]), 90);  // the signal degree and S at w-1 that let it pass
  EXPECT_GE(std::stof(row[8]), 10);
}

// A demo working folder of 160 instruments at `dir`, with hits on many days.
void WriteSmallDemoStore(const std::filesystem::path& dir) {
  tools::DemoOptions options;
  options.seed = 3;
  options.instruments = 160;
  tools::Progress progress(false);
  tools::WriteDemoStore(dir, options, progress);
}

TEST(HistoryRunTest, EveryDayEqualsARunOfItsOwnOnADemoStore) {
  testing::TempStore folder;
  const std::filesystem::path dir = folder.root() / "work";
  WriteSmallDemoStore(dir);

  const struct {
    const char* name;
    UniverseChoice universe;
    int first, last;
    RuleParameters rules;
  } cases[] = {
      {"every day, past the newest bar too", {0, ""}, 1, 300, {}},
      {"a user list", {kUserListCategory, "1"}, 250, 300, {}},
      {"other rules",
       {0, ""},
       250,
       300,
       {.signal_line = 80, .s_line = 7, .rising_months = 2, .weekly_history = 30}},
  };
  std::size_t hits = 0;
  int out = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HistoryResult history = ExpectHistoryEqualsSeparateRuns(
        dir, folder.root() / ("out" + std::to_string(++out)), c.first, c.last, c.universe, c.rules);
    EXPECT_EQ(history.rules, c.rules);
    hits += history.hits.size();
  }
  // A comparison that never meets a hit shows little.
  EXPECT_GT(hits, 10u);
}

// A looser threshold finds every hit of the rules it loosens and more (a
// lower signal line those of the classic rules), a stricter one only some of
// them; the warm-up days follow the weekly bars required.
TEST(HistoryRunTest, LooserRulesFindASupersetOfTheHitsAndStricterRulesASubset) {
  testing::TempStore folder;
  const std::filesystem::path dir = folder.root() / "work";
  WriteSmallDemoStore(dir);
  Session session;
  ReadStartupFiles(session, dir);
  LoadStartupCalendar(session);
  const auto history_under = [&](const RuleParameters& rules) {
    HistoryRequest request = HistoryRange(0, 299);
    request.rules = rules;
    YieldCountingObserver observer;
    return RunHistory(session, request, observer);
  };
  using Hits = std::set<std::pair<std::int32_t, std::string>>;
  const auto hits_of = [](const HistoryResult& history) {
    Hits hits;
    for (const HistoryHit& h : history.hits) {
      hits.emplace(history.days[h.day].search_date, h.hit.code);
    }
    return hits;
  };

  // Below the classic signal line the other thresholds decide more.
  constexpr float kLow = 60;
  const struct {
    const char* name;
    RuleParameters base, looser, stricter;
  } cases[] = {
      {"signal line", {}, {.signal_line = 80}, {.signal_line = 95}},
      {"S line",
       {.signal_line = kLow},
       {.signal_line = kLow, .s_line = 5},
       {.signal_line = kLow, .s_line = 15}},
      {"rising months",
       {.signal_line = kLow},
       {.signal_line = kLow, .rising_months = 2},
       {.signal_line = kLow, .rising_months = 4}},
      {"weekly history",
       {.signal_line = kLow, .weekly_history = 260},
       {.signal_line = kLow, .weekly_history = 50},
       {.signal_line = kLow, .weekly_history = 280}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Hits base = hits_of(history_under(c.base));
    const Hits looser = hits_of(history_under(c.looser));
    EXPECT_TRUE(std::includes(looser.begin(), looser.end(), base.begin(), base.end()));
    EXPECT_GT(looser.size(), base.size());
    const HistoryResult stricter_history = history_under(c.stricter);
    const Hits stricter = hits_of(stricter_history);
    EXPECT_TRUE(std::includes(base.begin(), base.end(), stricter.begin(), stricter.end()));
    EXPECT_LT(stricter.size(), base.size());
    EXPECT_FALSE(stricter.empty());
    for (std::size_t d = 0; d < stricter_history.days.size(); ++d) {
      const float week = stricter_history.days[d].week_slot;
      EXPECT_EQ(stricter_history.warm_up[d] == 1,
                week - 1 < static_cast<float>(c.stricter.weekly_history))
          << "week " << week;
    }
  }
}

TEST(HistoryRunTest, TwoDaysWithOneDateAreRefused) {
  ScreenStore store;
  WriteOddStore(store);
  std::string calendar = store.Read("store/date.day");
  // The first day repeats as the second.
  const std::size_t second = calendar.find("\r\n") + 2;
  calendar.replace(second, calendar.find("\r\n", second) - second, calendar.substr(0, 6));
  store.Write("store/date.day", calendar);
  Session session = testing::StartedSession(store);
  YieldCountingObserver observer;
  EXPECT_THROW(RunHistory(session, HistoryRange(0, 5), observer), std::runtime_error);
  EXPECT_FALSE(RunHistory(session, HistoryRange(1, 5), observer).stopped);
}

// A stop while screening writes nothing; a stop while writing leaves whole
// files only.
TEST(HistoryRunTest, StopLeavesNoPartialFile) {
  ScreenStore store;
  WriteOddStore(store);
  Session session = testing::StartedSession(store);
  YieldCountingObserver screening;
  screening.stop_after = 3;
  EXPECT_TRUE(RunHistory(session, HistoryRange(0, 299), screening).stopped);
  EXPECT_EQ(screening.last_done, 3);

  YieldCountingObserver quiet;
  const HistoryResult history = RunHistory(session, HistoryRange(280, 299), quiet);
  // Stopped once every file is written but none renamed into place: the
  // folder stays as it was, with no temporary file behind.
  YieldCountingObserver writing;
  writing.stop_after = 1;
  const std::filesystem::path out = store.root() / "out";
  EXPECT_FALSE(WriteHistoryFiles(out, history, writing, "page"));
  EXPECT_EQ(writing.yields, 2);
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

}  // namespace
}  // namespace dovar7
