// The backtest over a working folder's market archive: each day screened on
// the store that the importer builds with that day as its end date.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "history/history_files.h"
#include "import/csv_import.h"
#include "store/market_archive.h"
#include "store/store_timeline.h"
#include "testing/cli_in_folder.h"
#include "testing/test_store.h"
#include "util/civil_date.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::RunCliIn;
using dovar7::testing::TempStore;
namespace fs = std::filesystem;

// Two years of a small market: stocks that rise and fall in waves (so that
// the screen finds tops), and in the half year from March 2025 that the
// tests screen a 1:2 split, a listing that begins and one that ends, a code
// without a listing line that appears, and the reference 1001 from April
// (before it the store makes its equal-weight stand-in).
struct SmallMarket {
  static constexpr int kSplitCode = 1305, kSplitDate = 20250616;
  static constexpr int kNewCode = 1390, kNewFrom = 20250303;
  static constexpr int kEndedCode = 1391, kEndedAfter = 20250630;
  static constexpr int kUnlistedCode = 1392, kUnlistedFrom = 20250801;
  static constexpr int kReferenceFrom = 20250401;

  std::string daily = "code,date,open,high,low,close,volume,split\n";
  std::string listing = "code,name,market\n";
  std::vector<std::int32_t> days;

  SmallMarket() {
    using namespace std::chrono;
    for (sys_days at = sys_days(year{2024} / January / 1);
         at <= sys_days(year{2025} / December / 30); at += std::chrono::days(1)) {
      const weekday w(at);
      const year_month_day ymd(at);
      // Weekdays less New Year's holidays.
      if (w == Saturday || w == Sunday || (ymd.month() == January && ymd.day() <= day{3})) continue;
      days.push_back(DateNumber(ymd));
    }
    std::mt19937_64 random(2125);
    std::normal_distribution<double> noise(0, 0.012);
    for (int code = 1301; code <= 1392; ++code) {
      if (code > 1320 && code < 1390) continue;
      if (code != kUnlistedCode) {
        listing += std::to_string(code) + ",銘柄" + std::to_string(code) + "," +
                   (code % 3 == 0   ? "T1"
                    : code % 3 == 1 ? "T2"
                                    : "J1") +
                   "\n";
      }
      double price = 500 + (code % 17) * 60;
      // Waves of rising and falling days, of a length of the code's own.
      const int wave = 70 + (code % 11) * 9;
      const int offset = (code * 37) % wave;
      for (std::size_t i = 0; i < days.size(); ++i) {
        const std::int32_t date = days[i];
        if (code == kNewCode && date < kNewFrom) continue;
        if (code == kEndedCode && date > kEndedAfter) continue;
        if (code == kUnlistedCode && date < kUnlistedFrom) continue;
        const int phase = (static_cast<int>(i) + offset) % wave;
        const double drift = phase < wave * 3 / 4 ? 0.009 : -0.02;
        const double open = price;
        double close = std::max(20.0, std::round(open * (1 + drift + noise(random))));
        const double high = std::max(open, close) + 2, low = std::min(open, close) - 2;
        int split = 0;
        if (code == kSplitCode && date == kSplitDate) split = 100;
        // The day of a split trades on the new scale.
        const double scale = split != 0 ? 0.5 : 1;
        const auto number = [](double x) { return std::to_string(std::lround(x)); };
        daily += std::to_string(code) + "," + std::to_string(date) + "," + number(open * scale) +
                 "," + number(high * scale) + "," + number(low * scale) + "," +
                 number(close * scale) + "," + std::to_string(10000 + (i * code) % 5000) +
                 (split != 0 ? ",100" : ",") + "\n";
        price = close * scale;
      }
    }
    for (std::size_t i = 0; i < days.size(); ++i) {
      if (days[i] < kReferenceFrom) continue;
      const double level = 2000 + static_cast<double>(i % 40);
      daily += "1001," + std::to_string(days[i]) + "," + std::to_string(level) + "," +
               std::to_string(level + 5) + "," + std::to_string(level - 5) + "," +
               std::to_string(level + 1) + ",500000,\n";
    }
    listing += "1001,日経平均,\n";
  }
};

class BacktestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.Write("daily.csv", market_.daily);
    temp_.Write("listing.csv", market_.listing);
    Import("work", {"daily.csv"}, 0);
  }

  // Imports `files` into `workdir` (none: rebuilds its store from its
  // archive), the store ending on `end_date` (0: the newest day).
  void Import(const std::string& workdir, const std::vector<std::string>& files,
              std::int32_t end_date) {
    ImportOptions options;
    for (const std::string& file : files) options.daily_files.push_back(temp_.root() / file);
    if (!files.empty()) options.listing_file = temp_.root() / "listing.csv";
    options.out_dir = temp_.root() / workdir;
    options.end_date = end_date;
    Progress quiet(false);
    ImportStore(options, quiet);
  }

  // The bytes of a file below the temporary folder.
  std::string Bytes(const fs::path& path) const {
    return temp_.Read(fs::relative(path, temp_.root()).string());
  }
  // The files of the folder `dir`, by name.
  std::map<std::string, std::string> FilesIn(const fs::path& dir) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      files[entry.path().filename()] = Bytes(entry.path());
    }
    return files;
  }

  SmallMarket market_;
  TempStore temp_;
};

// Every day of the backtest is the run of that day on the store the importer
// builds with it as the end date: the store's files, and the day's result
// file byte for byte.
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
    // The store in memory is the importer's, file for file.
    timeline.MoveTo(d);
    for (const auto& entry : fs::recursive_directory_iterator(work / "store")) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), work / "store").generic_string();
      if (name == "KENKUBUN.TBL") continue;
      const auto held = timeline.Find(name);
      ASSERT_TRUE(held.has_value()) << name;
      ASSERT_EQ(std::string(held->begin(), held->end()), Bytes(entry.path())) << name;
    }
    const testing::CliRun run = RunCliIn(work, {"--date", IsoDate(date).c_str(), "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string expected = Bytes(work / "DOVar7.TXT");
    ASSERT_EQ(Bytes(out / HistoryResultFileName(date)), expected);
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

// Ctrl-C stops a backtest before anything is written: the folder keeps the
// files of the backtest before, as they were.
TEST_F(BacktestTest, StoppedItLeavesTheFolderAsItWas) {
  const fs::path work = temp_.root() / "work";
  const fs::path out = temp_.root() / "backtest";
  ASSERT_EQ(RunCliIn(work, {"--backtest", out.c_str(), "--from", "2025-11-03", "--quiet"}).status,
            0);
  const std::map<std::string, std::string> before = FilesIn(out);

  // The interruption waits, held, for the backtest to look for it.
  sigset_t interrupt, previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
  ::raise(SIGINT);
  const testing::CliRun stopped =
      RunCliIn(work, {"--backtest", out.c_str(), "--from", "2025-06-02", "--quiet"});
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ(stopped.status, 130);
  EXPECT_NE(stopped.err.find("stopped; nothing written"), std::string::npos) << stopped.err;
  EXPECT_EQ(FilesIn(out), before);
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
