// The files of a history and its folder: the track record's CSVs, the day
// files' names, and a folder that keeps its earlier history whole whatever
// stops the writing of the next.
#include "history/history_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "history/history_run.h"
#include "history/track_record.h"
#include "run/result_file.h"
#include "testing/cli_in_folder.h"
#include "testing/expectations.h"
#include "testing/failing_file_system.h"
#include "testing/folder_files.h"
#include "testing/history_fixture.h"
#include "testing/odd_history_store.h"
#include "testing/screen_fixture.h"
#include "testing/two_signal_history.h"
#include "util/error.h"

namespace dovar7 {
namespace {

using testing::CliRun;
using testing::FolderSnapshot;
using testing::HistoryRange;
using testing::NamesIn;
using testing::ReadFile;
using testing::RunCliIn;
using testing::ScreenStore;
using testing::SnapshotMarks;
using testing::WriteOddStore;
using testing::YieldCountingObserver;

// Means and medians of the returns that exist, the share that fell, and the
// excess only where the yardstick has a return too; signals apart from all
// hits.
TEST(HistoryFilesTest, SummaryCountsOnlyTheReturnsThatExist) {
  HistoryResult result;
  result.days.resize(2);
  result.days[0].search_date = 20261210;
  result.days[0].day_slot = 299;
  result.days[1].search_date = 20261211;
  result.days[1].day_slot = 300;
  result.days[1].hits.resize(3);
  const struct {
    std::optional<double> ret, index_ret, base;
    bool first;
  } rows[] = {{5, 1, 2, true}, {-10, std::nullopt, -4, true}, {std::nullopt, 2, 1, false}};
  for (const auto& row : rows) {
    HistoryHit hit;
    hit.day = 1;
    hit.ret[0] = row.ret;
    hit.index_ret[0] = row.index_ret;
    hit.base[0] = row.base;
    hit.is_signal = row.first;
    result.hits.push_back(hit);
  }
  // One day: the bootstrap can only redraw it, so each interval is its mean.
  const std::string signals_1d = "1,2,-2.50,-2.50,50.00,2,-1.00,-1.50,-1.50,-1.50,1,4.00,4.00,4.00";
  EXPECT_EQ(FormatSummaryCsv(MeasureTrackRecord(result)),
            "\xEF\xBB\xBF"
            "view,horizon,hitsWithReturn,meanReturn,medianReturn,fellPercent,hitsWithBaseline,"
            "meanBaseline,meanExcessOverBaseline,excessOverBaselineLow95,excessOverBaselineHigh95,"
            "hitsWithIndex,meanExcessReturn,excessOverIndexLow95,excessOverIndexHigh95\r\n"
            "signals," +
                signals_1d +
                "\r\n"
                "signals,5,0,,,,0,,,,,0,,,\r\n"
                "signals,10,0,,,,0,,,,,0,,,\r\n"
                "signals,20,0,,,,0,,,,,0,,,\r\n"
                "all," +
                signals_1d +
                "\r\n"
                "all,5,0,,,,0,,,,,0,,,\r\n"
                "all,10,0,,,,0,,,,,0,,,\r\n"
                "all,20,0,,,,0,,,,,0,,,\r\n");
  EXPECT_EQ(FormatDaysCsv(result),
            "\xEF\xBB\xBF"
            "date,daySlot,hits,signals\r\n"
            "2026-12-10,299,0,0\r\n"
            "2026-12-11,300,3,2\r\n");
}

// A history longer than a calendar (a backtest's thousands of trading days)
// dates its trades and equity from its own slot dates; a slot past them has
// no date.
TEST(HistoryFilesTest, SlotsAreDatedByTheHistorysOwnDates) {
  HistoryResult result;
  result.slot_dates.assign(2500, 0);
  result.slot_dates[2399] = 20251219;  // slot 2400
  result.slot_dates[2400] = 20251222;
  result.slot_dates[2409] = 20260105;
  result.slot_dates[2499] = 20260520;
  HistoryHit hit;
  hit.hit.code = "1301";
  result.hits.push_back(hit);
  ShortRecord shorts;
  shorts.hits = {0};
  Trade& t = shorts.trades.emplace_back();
  t.signal_slot = 2400;
  t.entry_slot = 2401;
  t.entry = 100;
  t.exit_slot = 2410;
  t.exit = 90;
  t.reason = ExitReason::kHold;
  t.days_held = 10;
  t.ret = 10;
  t.entry_yen = 200;
  t.stop_yen = 220;
  t.exit_yen = 180.5;
  Trade& never = shorts.trades.emplace_back();  // never entered: no yen
  never.signal_slot = 2499;
  shorts.hits.push_back(0);
  EXPECT_EQ(FormatTradesCsv(result, shorts),
            "\xEF\xBB\xBF"
            "code,name,signalDate,entryDate,entryPrice,exitDate,exitPrice,exitReason,daysHeld,"
            "returnAfterCosts,entryYen,stopYen,exitYen\r\n"
            "\"1301\",\"\",2025-12-19,2025-12-22,100,2026-01-05,90,hold,10,10.00,200.00,220.00,"
            "180.50\r\n"
            "\"1301\",\"\",,,,,,open,,,,,\r\n");
}

// The short book's files: its days in yen, each position with its costs,
// the signals it skipped, and its figures beside the index short's, of the
// whole history and of each year.
TEST(HistoryFilesTest, TheShortBooksFiles) {
  const HistoryResult result = testing::TwoSignalHistory();
  ShortRecord shorts = result.track.shorts;
  ShortBook& book = shorts.book;
  BookPosition& held = book.positions.emplace_back();
  held.trade = 0;
  held.shares = 300;
  held.entry_slot = 2;
  held.entry_yen = 1520;
  held.exit_yen = 1490;  // the last close while open
  held.commission = 455.99;
  held.borrow = 12.5;
  held.lending_fees = 3;
  held.dividends = 1500;
  held.pnl = 7028.51;
  book.skipped = {{1, SkipReason::kBookFull}};
  book.days = {{1, 20261207, 10'000'000, 0, 0, 0, 10'000'000, false, true},
               {2, 20261208, 9'999'544.01, 456'000, 1, -0.0000456, 10'000'000, true, false}};
  book.figures.days = 2;
  book.figures.start_equity = 10'000'000;
  book.figures.end_equity = 9'999'544.01;
  book.figures.total_return = -0.00456;
  book.figures.max_drawdown = 0.00456;
  book.figures.drawdown_peak = 20261207;
  book.figures.drawdown_trough = 20261208;
  book.figures.exposure = 50;
  book.figures.positions_opened = 1;
  book.figures.skipped[static_cast<std::size_t>(SkipReason::kBookFull)] = 1;
  book.index_figures.days = 2;
  book.index_figures.total_return = 0;
  book.years.push_back({2026, book.figures, book.index_figures});

  EXPECT_EQ(FormatEquityCsv(book),
            "\xEF\xBB\xBF"
            "date,daySlot,positions,shortValue,equity,dayReturn,indexEquity,marginCall,warmUp\r\n"
            "2026-12-07,1,0,0.00,10000000.00,0.00,10000000.00,0,1\r\n"
            "2026-12-08,2,1,456000.00,9999544.01,0.00,10000000.00,1,0\r\n");
  EXPECT_EQ(FormatBookCsv(result, shorts),
            "\xEF\xBB\xBF"
            "code,name,signalDate,entryDate,shares,entryPrice,exitDate,exitPrice,exit,commission,"
            "borrow,lendingFees,dividends,pnl\r\n"
            "\"1301\",\"\",2026-12-07,2026-12-08,300,1520.00,,1490.00,open,455.99,12.50,3.00,"
            "1500.00,7028.51\r\n");
  EXPECT_EQ(FormatSkippedCsv(result, shorts),
            "\xEF\xBB\xBF"
            "code,name,signalDate,reason\r\n"
            "\"1302\",\"\",2026-12-08,book-full\r\n");
  const std::string book_row =
      "2,10000000.00,9999544.01,0.00,,,,,0.00,2026-12-07,2026-12-08,50.00,,,1,0,0,1,0,0\r\n";
  const std::string index_row = "2,0.00,0.00,0.00,,,,,,,,,,,,,,,,\r\n";
  EXPECT_EQ(FormatBookFiguresCsv(book),
            "\xEF\xBB\xBF"
            "period,side,days,startEquity,endEquity,totalReturn,cagr,volatility,sharpe,sortino,"
            "maxDrawdown,drawdownPeak,drawdownTrough,exposure,meanPositions,turnover,positions,"
            "skippedNotEntered,skippedTooDear,skippedBookFull,skippedMargin,skippedBookStopped\r\n"
            "all,book," +
                book_row + "all,index," + index_row + "2026,book," + book_row + "2026,index," +
                index_row);
}

TEST(HistoryFilesTest, ResultFileNames) {
  const struct {
    std::int32_t date;
    const char* name;
  } cases[] = {{20261211, "DOVar7.20261211.TXT"},
               {0, "DOVar7.00000000.TXT"},
               {19991231, "DOVar7.19991231.TXT"}};
  for (const auto& c : cases) EXPECT_EQ(HistoryResultFileName(c.date), c.name);
}

// A second history into the same folder rewrites only what changed.
TEST(HistoryFilesTest, UnchangedFilesAreNotWrittenAgain) {
  ScreenStore store;
  WriteOddStore(store);
  Session session = testing::StartedSession(store);
  YieldCountingObserver observer;
  const HistoryResult history = RunHistory(session, HistoryRange(290, 299), observer);
  const std::filesystem::path out = store.root() / "out";
  ASSERT_TRUE(WriteHistoryFiles(out, history, observer));
  const auto inode = [](const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
  };
  const std::filesystem::path kept = out / "DOVar7.20250523.TXT";
  const std::filesystem::path spoilt = out / "DOVar7.20250526.TXT";
  const auto kept_inode = inode(kept);
  store.Write("out/DOVar7.20250526.TXT", "spoilt");
  ASSERT_TRUE(WriteHistoryFiles(out, history, observer));
  EXPECT_EQ(inode(kept), kept_inode);
  EXPECT_EQ(ReadFile(spoilt), FormatResultFile(history.days[5]));
}

// Two histories of one store: the second overlaps the first, so it rewrites
// some day files, adds others, and rewrites every CSV and the page.
class HistoryFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteOddStore(store_);
    session_ = testing::StartedSession(store_);
    YieldCountingObserver observer;
    first_ = RunHistory(session_, HistoryRange(288, 291), observer);
    second_ = RunHistory(session_, HistoryRange(290, 294), observer);
    ASSERT_TRUE(WriteHistoryFiles(out_, first_, observer, "first page"));
  }

  // The names the second history writes, in the order it writes them.
  std::vector<std::string> SecondNames() const {
    std::vector<std::string> names;
    for (const RunResult& day : second_.days)
      names.push_back(HistoryResultFileName(day.search_date));
    for (const char* name :
         {"history.csv", "summary.csv", "days.csv", "events.csv", "trades.csv", "equity.csv",
          "book.csv", "skipped.csv", "book_figures.csv", kHistoryPageName}) {
      names.emplace_back(name);
    }
    return names;
  }

  bool WriteSecond() {
    YieldCountingObserver observer;
    return WriteHistoryFiles(out_, second_, observer, "second page");
  }

  // The history folder with a folder or a link that stands at a name, so
  // that a write which removes or follows one shows.
  std::map<std::string, std::string> OutFolder() const {
    return FolderSnapshot(out_, {}, SnapshotMarks::kFoldersAndLinks);
  }

  ScreenStore store_;
  Session session_;
  HistoryResult first_, second_;
  std::filesystem::path out_ = store_.root() / "out";
};

// A file that cannot be written, at each name in turn (a folder stands
// there): the error names it, and every file of the first history stays.
TEST_F(HistoryFolderTest, AFailureAtAnyFileLeavesTheEarlierHistory) {
  for (const std::string& name : SecondNames()) {
    SCOPED_TRACE(name);
    std::filesystem::remove(out_ / name);
    std::filesystem::create_directory(out_ / name);
    const auto before = OutFolder();
    try {
      WriteSecond();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.path(), out_ / name);
    }
    EXPECT_EQ(OutFolder(), before);
    std::filesystem::remove(out_ / name);
  }
  EXPECT_TRUE(WriteSecond());
  EXPECT_EQ(ReadFile(out_ / kHistoryPageName), "second page");
}

// A page over the file-size limit, as on a full disk: the day files and CSVs
// stay those of the first history, which the page still shows.
TEST_F(HistoryFolderTest, APageOverTheSizeLimitLeavesTheEarlierHistory) {
  const auto before = OutFolder();
  const std::string page(std::size_t{1} << 20, 'x');
  testing::FailingFileSystem disk;
  disk.LimitFileSize(std::size_t{1} << 19);
  YieldCountingObserver observer;
  if (const auto e =
          testing::ExpectError([&] { WriteHistoryFiles(out_, second_, observer, page, disk); })) {
    EXPECT_EQ(e->number(), kDiskFull);
    EXPECT_EQ(e->path(), out_ / kHistoryPageName);
  }
  EXPECT_EQ(OutFolder(), before);
}

// A link at any name, to a file outside the folder or to none: the link is
// replaced by the history's file, and nothing outside the folder changes.
TEST_F(HistoryFolderTest, ALinkAtAnyNameIsReplacedNeverWrittenThrough) {
  const std::filesystem::path outside = store_.root() / "outside.txt";
  const std::filesystem::path nowhere = store_.root() / "nowhere.txt";
  for (const bool dangling : {false, true}) {
    for (const std::string& name : SecondNames()) {
      SCOPED_TRACE(name + (dangling ? " (dangling)" : ""));
      store_.Write("outside.txt", "outside");
      std::filesystem::remove(out_ / name);
      std::filesystem::create_symlink(dangling ? nowhere : outside, out_ / name);
      ASSERT_TRUE(WriteSecond());
      EXPECT_FALSE(std::filesystem::is_symlink(out_ / name));
      EXPECT_TRUE(std::filesystem::is_regular_file(out_ / name));
      EXPECT_EQ(store_.Read("outside.txt"), "outside");
      EXPECT_FALSE(std::filesystem::exists(nowhere));
    }
  }
  EXPECT_EQ(ReadFile(out_ / kHistoryPageName), "second page");
}

// The folder of a history may itself be a link.
TEST_F(HistoryFolderTest, TheFolderMayBeALink) {
  const std::filesystem::path link = store_.root() / "link";
  std::filesystem::create_directory_symlink(out_, link);
  YieldCountingObserver observer;
  ASSERT_TRUE(WriteHistoryFiles(link, second_, observer, "second page"));
  EXPECT_EQ(ReadFile(out_ / kHistoryPageName), "second page");
}

// Dies at the n-th yield, as under kill -9.
class KilledAtYield : public YieldCountingObserver {
 public:
  explicit KilledAtYield(int n) : n_(n) {}
  bool Yield() override {
    if (++yields == n_) ::raise(SIGKILL);
    return true;
  }

 private:
  int n_;
};

// A history that dies at several moments of its writing leaves its
// temporaries; the next history removes them, says so, and leaves none. The
// temporaries of another kind of file or of a process that runs stay.
TEST_F(HistoryFolderTest, TemporariesOfAKilledHistoryAreRemovedByTheNext) {
  const struct {
    const char* moment;
    int yield;                 // dies at this yield; 0: none
    std::uint64_t file_limit;  // dies on the first write past it; 0: none
  } cases[] = {
      {"while writing the first file", 0, 16},
      {"while writing the page", 0, std::size_t{1} << 19},
      {"with every file written, before the renames", 2, 0},
  };
  const std::string page(std::size_t{1} << 20, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      testing::FailingFileSystem disk;
      if (c.file_limit != 0) {
        disk.LimitFileSize(c.file_limit);
        disk.DieInsteadOfFailing();
      }
      KilledAtYield observer(c.yield);
      WriteHistoryFiles(out_, second_, observer, page, disk);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_FALSE(NamesIn(out_, ".tmp-").empty());
    const std::size_t left = NamesIn(out_, ".tmp-").size();
    store_.Write("out/notes.txt.tmp-" + std::to_string(child) + "-1", "not a history's");
    store_.Write("out/history.csv.tmp-1-1", "of a process that runs");
    const CliRun next = RunCliIn(store_.root(), {"--history", "out", "--from", "20250519"});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("removed " + std::to_string(left) + " temporary file"),
              std::string::npos)
        << next.err;
    const std::vector<std::string> kept = NamesIn(out_, ".tmp-");
    EXPECT_EQ(kept, (std::vector<std::string>{"history.csv.tmp-1-1",
                                              "notes.txt.tmp-" + std::to_string(child) + "-1"}));
    for (const std::string& name : kept) std::filesystem::remove(out_ / name);
  }
}

}  // namespace
}  // namespace dovar7
