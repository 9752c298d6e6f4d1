// The backtest over a working folder's market archive: each day screened on
// the store that the importer builds with that day as its end date.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "history/history_files.h"
#include "store/market_archive.h"
#include "store/store_timeline.h"
#include "testing/archive_market.h"
#include "testing/cli_in_folder.h"
#include "testing/failing_file_system.h"
#include "testing/folder_files.h"
#include "util/civil_date.h"
#include "util/file_bytes.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::FolderSnapshot;
using dovar7::testing::ReadFile;
using dovar7::testing::RunCliIn;
namespace fs = std::filesystem;

using BacktestTest = ArchiveMarketTest;

// Every day of the backtest is the run of that day on the store the importer
// builds with it as the end date: the day's result file byte for byte (that
// the store in memory is the importer's is StoreTimeline's test).
TEST_F(BacktestTest, EachDayIsTheRunOnTheStoreThatEndedThatDay) {
  const fs::path work = temp_.root() / "work";
  const fs::path out = temp_.root() / "backtest";
  const testing::CliRun backtest = RunCliIn(
      work, {"--backtest", out.c_str(), "--from", "2025-03-03", "--to", "2025-08-29", "--quiet"});
  ASSERT_EQ(backtest.status, 0) << backtest.err;

  const MarketArchive archive(MarketArchive::PathIn(work), MarketArchive::Mode::kRead);
  StoreTimeline timeline(archive);
  const std::vector<std::int32_t>& days = timeline.days();
  const std::size_t first =
      static_cast<std::size_t>(std::lower_bound(days.begin(), days.end(), 20250303) - days.begin());
  int hits = 0, days_checked = 0;
  for (std::size_t d = first; d < days.size() && days[d] <= 20250829; ++d) {
    const std::int32_t date = days[d];
    SCOPED_TRACE(IsoDate(date));
    Import("work", {}, date);
    const testing::CliRun run = RunCliIn(work, {"--date", IsoDate(date).c_str(), "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string expected = ReadFile(work / "DOVar7.TXT");
    ASSERT_EQ(ReadFile(out / HistoryResultFileName(date)), expected);
    hits += static_cast<int>(std::count(expected.begin(), expected.end(), '\n')) - 2;
    ++days_checked;
  }
  EXPECT_EQ(days_checked, 130);  // the weekdays from 3 March to 29 August 2025
  // The check means something only when the screen found tops.
  EXPECT_GE(hits, 5);
  for (const char* file : {"history.csv", "summary.csv", "days.csv", "events.csv", "trades.csv",
                           "equity.csv", "report.html"}) {
    EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
  }
}

// The codes in column 3 of the rows of `csv` (history.csv).
std::vector<std::string> HitCodes(const std::string& csv) {
  std::vector<std::string> codes;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    const std::size_t a = line.find(',', line.find(',') + 1);
    codes.push_back(line.substr(a + 2, 4));
  }
  return codes;
}

// --shortable keeps of each day's hits those the archive's instrument list
// names 貸借銘柄, with the list lent to every day's store.
TEST_F(BacktestTest, ShortableKeepsTheHitsTheInstrumentListCallsShortable) {
  const fs::path work = temp_.root() / "work";
  {
    MarketArchive archive(MarketArchive::PathIn(work), MarketArchive::Mode::kUpdate);
    archive.Begin();
    for (int code = 1301; code <= 1392; ++code) {
      archive.PutInstrumentDetails({code, code % 2 == 1 ? "2" : "1", "1", "3650", "-"});
    }
    archive.Commit();
  }
  const fs::path all = temp_.root() / "all", shortable = temp_.root() / "shortable";
  const char* const range[] = {"--from", "2025-06-02", "--to", "2025-08-29", "--quiet"};
  const testing::CliRun every =
      RunCliIn(work, {"--backtest", all.c_str(), range[0], range[1], range[2], range[3], range[4]});
  ASSERT_EQ(every.status, 0) << every.err;
  const testing::CliRun kept = RunCliIn(work, {"--backtest", shortable.c_str(), "--shortable",
                                               range[0], range[1], range[2], range[3], range[4]});
  ASSERT_EQ(kept.status, 0) << kept.err;

  std::vector<std::string> want;
  for (const std::string& code : HitCodes(ReadFile(all / "history.csv"))) {
    if ((code.back() - '0') % 2 == 1) want.push_back(code);
  }
  const std::string csv = ReadFile(shortable / "history.csv");
  EXPECT_EQ(HitCodes(csv), want);
  // The check means something only when the filter left some out.
  EXPECT_LT(want.size(), HitCodes(ReadFile(all / "history.csv")).size());
  EXPECT_FALSE(want.empty());
  EXPECT_NE(csv.find(",貸借,\"3650\",\"電気機器\","), std::string::npos);
}

// The first 50 weeks of the archive (from 2 January 2024) are warm-up days:
// no stock has the weekly bars the weekly stage asks for, though the day
// stores' calendars run further back.
// So are a history's on the store imported from it, whose calendar runs
// back further than its bars too.
TEST_F(BacktestTest, TheArchivesFirstFiftyWeeksAreWarmUp) {
  const fs::path work = temp_.root() / "work";
  for (const char* command : {"--backtest", "--history"}) {
    SCOPED_TRACE(command);
    const fs::path out = temp_.root() / command;
    const testing::CliRun run = RunCliIn(
        work, {command, out.c_str(), "--from", "2024-12-09", "--to", "2024-12-20", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    // equity.csv: date,daySlot,...,warmUp, one row per day of the range on.
    std::string warm_up_days;
    std::istringstream rows(ReadFile(out / "equity.csv"));
    std::string row;
    while (std::getline(rows, row)) {
      if (!row.empty() && row.back() == '\r') row.pop_back();
      if (row.size() > 2 && row.ends_with(",1") && row.rfind("20", 0) == 0) {
        warm_up_days += row.substr(0, 10) + " ";
      }
    }
    EXPECT_EQ(warm_up_days, "2024-12-09 2024-12-10 2024-12-11 2024-12-12 2024-12-13 ");
  }
}

// The codes of the hits of each day file in `dir`, by date.
std::map<std::int32_t, std::set<std::string>> HitsOfDays(const fs::path& dir,
                                                         const std::vector<std::int32_t>& dates) {
  std::map<std::int32_t, std::set<std::string>> hits;
  for (const std::int32_t date : dates) {
    std::istringstream lines(ReadFile(dir / HistoryResultFileName(date)));
    std::set<std::string>& codes = hits[date];
    for (std::string line; std::getline(lines, line);) {
      // A hit line: number,"code",... (the two header lines have no quote).
      const std::size_t open = line.find(",\"");
      if (open != std::string::npos)
        codes.insert(line.substr(open + 2, line.find('"', open + 2) - open - 2));
    }
  }
  return hits;
}

// The thresholds reach every day of a backtest: a lower signal line keeps
// every hit of the classic screen and finds more, and a day's file is the
// run of that day with the same line. A rule study walks its variants at
// once, and each variant's files are those of its own backtest, day by day.
TEST_F(BacktestTest, ALowerSignalLineFindsEveryClassicHitAndMoreAndAStudyIsItsBacktests) {
  const fs::path work = temp_.root() / "work";
  const std::vector<const char*> range = {"--from", "2025-06-02", "--to", "2025-08-29", "--quiet"};
  std::vector<const char*> classic_args = {"--backtest", "classic"};
  classic_args.insert(classic_args.end(), range.begin(), range.end());
  std::vector<const char*> lower_args = {"--backtest", "lower", "--signal-line", "80"};
  lower_args.insert(lower_args.end(), range.begin(), range.end());
  std::vector<const char*> study_args = {"--backtest",        "study",  "--vary",
                                         "signal-line=80,90", "--vary", "s-line=5,10"};
  study_args.insert(study_args.end(), range.begin(), range.end());
  ASSERT_EQ(RunCliIn(work, classic_args).status, 0);
  ASSERT_EQ(RunCliIn(work, lower_args).status, 0);
  const testing::CliRun study = RunCliIn(work, study_args);
  ASSERT_EQ(study.status, 0) << study.err;
  for (const auto& [variant, alone] :
       {std::pair{"signal-line-90_s-line-10", "classic"}, {"signal-line-80_s-line-10", "lower"}}) {
    SCOPED_TRACE(variant);
    const auto files = FolderSnapshot(work / "study" / "variants" / variant);
    EXPECT_EQ(files, FolderSnapshot(work / alone));
    EXPECT_GT(files.size(), 60u);  // the days' files and the history's
  }
  // One row a variant, the first threshold's values changing slowest; the
  // classic one marked.
  std::istringstream rows(ReadFile(work / "study" / "variants.csv"));
  std::string row;
  std::vector<std::string> variants;
  std::getline(rows, row);
  while (std::getline(rows, row)) variants.push_back(row.substr(0, row.find(',', 1)));
  EXPECT_EQ(variants, (std::vector<std::string>{
                          "\"signal-line=80 s-line=5\"", "\"signal-line=80 s-line=10\"",
                          "\"signal-line=90 s-line=5\"", "\"signal-line=90 s-line=10\""}));
  EXPECT_NE(
      ReadFile(work / "study" / "variants.csv").find("\"signal-line-90_s-line-10\",90,10,3,50,1,"),
      std::string::npos);

  const MarketArchive archive(MarketArchive::PathIn(work), MarketArchive::Mode::kRead);
  StoreTimeline timeline(archive);
  std::vector<std::int32_t> dates;
  for (const std::int32_t date : timeline.days()) {
    if (date >= 20250602 && date <= 20250829) dates.push_back(date);
  }
  const auto classic = HitsOfDays(work / "classic", dates);
  const auto lower = HitsOfDays(work / "lower", dates);
  std::size_t classic_count = 0, lower_count = 0;
  for (const std::int32_t date : dates) {
    SCOPED_TRACE(IsoDate(date));
    const std::set<std::string>& c = classic.at(date);
    const std::set<std::string>& l = lower.at(date);
    EXPECT_TRUE(std::includes(l.begin(), l.end(), c.begin(), c.end()));
    classic_count += c.size();
    lower_count += l.size();
  }
  EXPECT_GT(classic_count, 0u);
  EXPECT_GT(lower_count, classic_count);

  const std::int32_t last = dates.back();
  Import("work", {}, last);
  const testing::CliRun run =
      RunCliIn(work, {"--date", IsoDate(last).c_str(), "--signal-line", "80", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(work / "lower" / HistoryResultFileName(last)), ReadFile(work / "DOVar7.TXT"));
}

// Ctrl-C stops a backtest, or a rule study, before anything is written: the
// folder keeps the files of the one before, as they were.
TEST_F(BacktestTest, StoppedItLeavesTheFolderAsItWas) {
  const fs::path work = temp_.root() / "work";
  for (const bool study : {false, true}) {
    SCOPED_TRACE(study ? "study" : "backtest");
    const fs::path out = temp_.root() / (study ? "study" : "backtest");
    const auto start = [&](const char* from) {
      std::vector<const char*> args = {"--backtest", out.c_str(), "--from", from, "--quiet"};
      if (study) args.insert(args.end(), {"--vary", "s-line=5,10", "--walk-forward", "1:1"});
      return RunCliIn(work, args);
    };
    ASSERT_EQ(start("2025-11-03").status, 0);
    const std::map<std::string, std::string> before = FolderSnapshot(out);
    ASSERT_FALSE(before.empty());

    // The interruption waits, held, for the backtest to look for it.
    sigset_t interrupt, previous;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
    ::raise(SIGINT);
    const testing::CliRun stopped = start("2025-06-02");
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(stopped.status, 130);
    EXPECT_NE(stopped.err.find("stopped; nothing written"), std::string::npos) << stopped.err;
    EXPECT_EQ(FolderSnapshot(out), before);
  }
}

// A backtest killed between two renames of its folder's batch leaves the
// folder part new, part old. The next start into that folder puts the rest
// into place before anything else (here the backtest is stopped before it
// writes a file), so that the folder holds what the backtest would have
// written whole, with nothing of the batch left behind.
TEST_F(BacktestTest, AKillBetweenTwoRenamesIsCompletedByTheNextStart) {
  const fs::path work = temp_.root() / "work";
  const fs::path before = temp_.root() / "before", whole = temp_.root() / "whole";
  const fs::path out = temp_.root() / "backtest";
  const auto backtest = [&](const fs::path& dir, const char* from, FileSystem& disk) {
    return RunCliIn(work, {"--backtest", dir.c_str(), "--from", from, "--quiet"}, disk);
  };
  ASSERT_EQ(backtest(before, "2025-11-03", DefaultFileSystem()).status, 0);
  fs::copy(before, whole);
  ASSERT_EQ(backtest(whole, "2025-10-01", DefaultFileSystem()).status, 0);

  const struct {
    const char* moment;
    int rename;  // the process dies at this rename; the batch's list is the first
  } cases[] = {
      {"before the first file's rename", 2},
      {"between the first two files' renames", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    fs::remove_all(out);
    fs::copy(before, out);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      testing::FailingFileSystem disk;
      disk.FailRename(c.rename);
      disk.DieInsteadOfFailing();
      backtest(out, "2025-10-01", disk);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::exists(out / kFileBatchListName));
    ASSERT_NE(FolderSnapshot(out, kFileBatchListName), FolderSnapshot(whole));

    // The next start, stopped by a held Ctrl-C once the folder is its own.
    sigset_t interrupt, previous;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
    ::raise(SIGINT);
    const testing::CliRun next = backtest(out, "2025-06-02", DefaultFileSystem());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(next.status, 130) << next.err;
    EXPECT_EQ(FolderSnapshot(out), FolderSnapshot(whole));
  }
}

// The range is the archive's trading days: a bound that is none moves to
// one, with a warning, and a range the archive cannot give is a wrong option.
TEST_F(BacktestTest, TheRangeIsTheArchivesDays) {
  const fs::path work = temp_.root() / "work";
  const struct {
    std::vector<const char*> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--from", "2025-12-27"},
       0,
       "--from 2025-12-27 is no trading day of the archive; the backtest starts on 2025-12-29"},
      {{"--from", "2025-12-29", "--to", "2026-01-04"},
       0,
       "--to 2026-01-04 is no trading day of the archive; the backtest ends on 2025-12-30"},
      {{"--from", "2026-01-05"},
       2,
       "the market archive has no trading day on or after 2026-01-05; it runs from 2024-01-04 "
       "to 2025-12-30"},
      {{"--to", "2023-12-29"}, 2, "no trading day on or before 2023-12-29"},
      {{"--from", "2025-06-02", "--to", "2025-05-30"},
       2,
       "the backtest would start on 2025-06-02, after its last day 2025-05-30"},
      {{"--date", "2025-06-02"}, 2, "--backtest screens a range of days"},
      {{"--history", "other"}, 2, "give --history or --backtest, not both"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args = {"--backtest", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.says);
    const testing::CliRun run = RunCliIn(work, args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// A store from another source has no archive to go back in time with.
TEST_F(BacktestTest, WithoutAnArchiveItSaysHowToMakeOne) {
  const fs::path work = temp_.root() / "work";
  fs::remove(MarketArchive::PathIn(work));
  const testing::CliRun run = RunCliIn(work, {"--backtest", "out"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("--backtest needs the working folder's market archive market.sqlite"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("dovar7-import --daily FILE"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(work / "out"));
}

}  // namespace
}  // namespace dovar7::tools
