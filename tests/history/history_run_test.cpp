#include "history/history_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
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

// The result file that a run of its own, as a fresh `dovar7-cli --slot`
// makes it, gives for daily slot `slot`.
std::string SeparateRun(const std::filesystem::path& working_dir, int slot,
                        const UniverseChoice& universe) {
  Session session;
  ReadStartupFiles(session, working_dir);
  LoadStartupCalendar(session);
  YieldCountingObserver observer;
  RunRequest request;
  request.selected_index = slot - 1;
  request.universe = universe;
  return FormatResultFile(RunScreening(session, request, observer));
}

// Screens slots first..last as a history, writes its files into `out` and
// compares each day's result file with a run of its own. Returns the history.
HistoryResult ExpectHistoryEqualsSeparateRuns(const std::filesystem::path& working_dir,
                                              const std::filesystem::path& out, int first, int last,
                                              const UniverseChoice& universe) {
  Session session;
  ReadStartupFiles(session, working_dir);
  LoadStartupCalendar(session);
  YieldCountingObserver observer;
  const HistoryResult history =
      RunHistory(session, HistoryRange(first - 1, last - 1, universe), observer);
  EXPECT_FALSE(history.stopped);
  EXPECT_TRUE(WriteHistoryFiles(out, history, observer));
  EXPECT_EQ(history.days.size(), static_cast<std::size_t>(last - first + 1));
  for (int slot = first; slot <= last; ++slot) {
    SCOPED_TRACE("daily slot " + std::to_string(slot));
    const RunResult& day = history.days[static_cast<std::size_t>(slot - first)];
    const std::string file = ReadFile(out / HistoryResultFileName(day.search_date));
    EXPECT_EQ(file, SeparateRun(working_dir, slot, universe));
    EXPECT_EQ(file, FormatResultFile(day));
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
      "base10,base20\r\n"));
  const std::vector<std::string> row = HistoryRow(csv, "2025-05-23", "1301");
  ASSERT_EQ(row.size(), 24u) << csv;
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

TEST(HistoryRunTest, EveryDayEqualsARunOfItsOwnOnADemoStore) {
  testing::TempStore folder;
  const std::filesystem::path dir = folder.root() / "work";
  tools::DemoOptions options;
  options.seed = 3;
  options.instruments = 160;
  tools::Progress progress(false);
  tools::WriteDemoStore(dir, options, progress);

  const struct {
    UniverseChoice universe;
    int first, last;
  } cases[] = {
      {{0, ""}, 1, 300},                     // every day, past the newest bar too
      {{kUserListCategory, "1"}, 250, 300},  // a user list
  };
  std::size_t hits = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("category " + std::to_string(c.universe.category));
    const HistoryResult history = ExpectHistoryEqualsSeparateRuns(
        dir, folder.root() / ("out" + std::to_string(c.universe.category)), c.first, c.last,
        c.universe);
    hits += history.hits.size();
  }
  // A comparison that never meets a hit shows little.
  EXPECT_GT(hits, 10u);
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
