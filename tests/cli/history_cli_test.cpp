// dovar7-cli's history: its files against `--date` runs, its options, and
// its folder.
#include "cli/history_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/history_files.h"
#include "history/short_book.h"
#include "history/verdict.h"
#include "store/store_lock.h"
#include "testing/cli_in_folder.h"
#include "testing/folder_files.h"
#include "testing/odd_history_store.h"
#include "testing/screen_fixture.h"

namespace dovar7 {
namespace {

using testing::CliRun;
using testing::NamesIn;
using testing::RunCliIn;
using testing::ScreenStore;
using testing::WriteOddStore;

// The command line's history against `dovar7-cli --date` runs in the same
// folder, and its default range: slot 1 to the newest day of 1001 (297).
TEST(HistoryCliTest, EachFileEqualsTheResultOfADateRun) {
  ScreenStore store;
  WriteOddStore(store);
  // The bounds use two spellings, eight digits and a two-digit year with slashes; 19 to 30 May
  // holds ten weekdays, and stderr reports that count.
  const CliRun range =
      RunCliIn(store.root(), {"--history", "range", "--from", "20250519", "--to", "25/05/30"});
  ASSERT_EQ(range.status, 0) << range.err;
  EXPECT_NE(range.err.find("history of 10 days"), std::string::npos) << range.err;
  int files = 0;
  for (const std::string& name : NamesIn(store.root() / "range")) {
    // Only the day files are compared; the CSVs and the page in the same folder are skipped.
    if (!name.ends_with(".TXT")) continue;
    ++files;
    // The eight digits after the seven-character "DOVar7." prefix: "DOVar7.20250519.TXT" gives
    // "20250519", the value passed to `--date`.
    const std::string date = name.substr(7, 8);
    SCOPED_TRACE(date);
    // Each `--date` run rewrites DOVar7.TXT in the store's root, so it must run before the read
    // below and is overwritten on the next pass.
    ASSERT_EQ(RunCliIn(store.root(), {"--quiet", "--date", date.c_str()}).status, 0);
    EXPECT_EQ(store.Read("range/" + name), store.Read("DOVar7.TXT"));
  }
  EXPECT_EQ(files, 10);

  // With no `--from` or `--to` the history covers slot 1 to slot 297, and `--quiet` leaves stderr
  // empty.
  const CliRun all = RunCliIn(store.root(), {"--quiet", "--history", "all"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.err, "");
  // The expected order is byte order, where the uppercase "DOVar7." names come before every
  // lowercase CSV name.
  const std::vector<std::string> names = NamesIn(store.root() / "all");
  // A result file per day, then the track record's files and the page.
  ASSERT_EQ(names.size(), 297u + 10u);
  // Slot 1 is 2024-04-08 and slot 297, at index 296, is 2025-05-27, the last day file.
  EXPECT_EQ(names.front(), "DOVar7.20240408.TXT");
  EXPECT_EQ(names[296], "DOVar7.20250527.TXT");
  EXPECT_EQ(std::vector<std::string>(names.begin() + 297, names.end()),
            (std::vector<std::string>{"book.csv", "book_figures.csv", "days.csv", "equity.csv",
                                      "events.csv", "history.csv", "report.html", "skipped.csv",
                                      "summary.csv", "trades.csv"}));
}

// Each case is a usage error that exits with 2 before any folder is made.
TEST(HistoryCliTest, WrongOptionsExitWithTwo) {
  ScreenStore store;
  WriteOddStore(store);
  // Cases are of three kinds: history-only options given without `--history`, single-day options
  // given with it, and values out of range, such as an empty name, a reversed or too late range,
  // zero, a non-number, a gap of 301, both sizing options or a negative minimum.
  const std::vector<const char*> cases[] = {
      {"--history", "h", "--slot", "3"},
      {"--history", "h", "--date", "20250523"},
      {"--history", "h", "--explain", "x.csv"},
      {"--history", "h", "--report", "x.html"},
      {"--from", "20250523"},
      {"--to", "20250523"},
      {"--history", ""},
      {"--history", "h", "--from", "20250530", "--to", "20250523"},
      {"--history", "h", "--from", "20990101"},
      {"--hold", "5"},
      {"--history", "h", "--hold", "0"},
      {"--history", "h", "--stop", "ten"},
      {"--history", "h", "--episode-gap", "301"},
      {"--capital", "5000000"},
      {"--dividends", "d.csv"},
      {"--history", "h", "--capital", "0"},
      {"--history", "h", "--size-yen", "500000", "--size-fraction", "0.2"},
      {"--history", "h", "--size-fraction", "1.5"},
      {"--history", "h", "--max-positions", "0"},
      {"--history", "h", "--commission-min", "-1"},
      {"--history", "h", "--lending-fees", ""},
  };
  for (const auto& args : cases) {
    // Some cases have only two arguments, so the third is read only when it exists.
    SCOPED_TRACE(args[0] + std::string(" ") + args[1] + " " + (args.size() > 2 ? args[2] : ""));
    const CliRun run = RunCliIn(store.root(), args);
    EXPECT_EQ(run.status, 2) << run.err;
  }
  // No failing run created "h", so every check runs before the folder is made.
  EXPECT_FALSE(std::filesystem::exists(store.root() / "h"));
}

// A charge file that cannot be read is an error naming it before any day is
// screened: the history's folder is not even made.
TEST(HistoryCliTest, AnUnreadableChargeFileIsNamedBeforeAnyDay) {
  ScreenStore store;
  WriteOddStore(store);
  store.Write("dividends.csv", "code,exDate,yen\n1301,2025-05-20,12\n");
  for (const char* option : {"--dividends", "--lending-fees"}) {
    SCOPED_TRACE(option);
    const CliRun run = RunCliIn(store.root(), {"--history", "h", option, "missing.csv"});
    // An unreadable file exits with 1, a run-time error, not with 2 like the wrong options above.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing.csv"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(store.root() / "h"));
  }
}

// The summary opens with the verdict and ends with the book: its settings,
// its figures beside the index short's, its margin calls and ruin, and the
// charges no file was given for.
TEST(HistoryCliTest, SummaryGivesTheVerdictAndTheBook) {
  // The result is built by hand with no store; only the book's fields set below differ from their
  // defaults.
  HistoryResult result;
  ShortBook& book = result.track.shorts.book;
  book.settings.size_yen = 1'500'000;
  book.settings.commission_min_yen = 99;
  book.figures.start_equity = 10'000'000;
  book.figures.end_equity = 0;
  // The returns and drawdown are percent values: -100 prints as "-100.00%" and the two dates as
  // ISO dates.
  book.figures.total_return = -100;
  book.figures.max_drawdown = 100;
  book.figures.drawdown_peak = 20250107;
  book.figures.drawdown_trough = 20250520;
  book.figures.positions_opened = 12;
  // The skip counts are indexed by SkipReason: 2 plus 5 gives "7 signals skipped", and the
  // parentheses list only these two nonzero reasons.
  book.figures.skipped[static_cast<std::size_t>(SkipReason::kTooDear)] = 2;
  book.figures.skipped[static_cast<std::size_t>(SkipReason::kBookStopped)] = 5;
  book.index_figures.total_return = -3.5;
  // Margin calls list their dates in the order given, joined by commas.
  book.margin_calls = {20250312, 20250519};
  book.ruined = 20250520;
  const struct {
    const char* name;
    bool dividends, lending_fees;
    const char* says;  // nullptr: nothing said
  } cases[] = {
      {"no file", false, false, "    no dividends or 逆日歩 charged: no file given\n"},
      {"dividends only", true, false, "    no 逆日歩 charged: no file given\n"},
      {"lending fees only", false, true, "    no dividends charged: no file given\n"},
      {"both", true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    book.dividends_given = c.dividends;
    book.lending_fees_given = c.lending_fees;
    // The summary is rebuilt on each pass because only the two "given" flags change between cases.
    const std::string text = HistorySummaryText(result, "h");
    // The second line, from just past the first newline up to and including the next, must be the
    // verdict sentence indented by two spaces; the sentence is computed, so its wording is not
    // fixed here.
    const std::size_t second_line = text.find('\n') + 1;
    EXPECT_EQ(text.substr(second_line, text.find('\n', second_line) + 1 - second_line),
              "  " + VerdictSentence(JudgeScreen(result)) + "\n");
    // Everything from "  book (" to the end must match exactly, so the book block is the last part
    // of the summary. Unset figures print as "-", and the settings not set here (10 positions, 10
    // bp, margin 30%) print their defaults.
    const std::size_t at = text.find("  book (");
    ASSERT_NE(at, std::string::npos) << text;
    // The charges line is appended only when some charge file was not given.
    const std::string charges = c.says != nullptr ? c.says : "";
    EXPECT_EQ(text.substr(at),
              "  book (capital 10,000,000 yen, each short 1,500,000 yen in lots of 100, at most 10 "
              "positions, commission 10 bp a side, at least 99 yen an order, margin 30% (at least "
              "300,000 yen), call below 20%)\n"
              "    book:  10,000,000 to 0 yen; total -100.00%, CAGR -, volatility -, Sharpe -, "
              "Sortino -, max drawdown 100.00% (2025-01-07 to 2025-05-20), exposure -, mean "
              "positions -, turnover - a year; 12 positions, 7 signals skipped (too-dear 2, "
              "book-stopped 5)\n"
              "    index: total -3.50%, CAGR -, volatility -, Sharpe -, Sortino -, max drawdown - "
              "(shorting 1001 with the same exposure)\n"
              "    margin calls on 2025-03-12, 2025-05-19: every position bought back at the next "
              "open\n"
              "    ruined on 2025-05-20: the equity reached 0 and the book stopped\n" +
                  charges);
  }
}

// A bound that is no trading day moves inward to the nearest one, with a
// warning; a range after the newest bar of 1001 (slot 297, 2025-05-27) warns
// as a single day does. Saturday 2025-05-17 and 24, Sunday 2025-05-25.
TEST(HistoryCliTest, BoundsMoveToTradingDaysAndALateRangeWarns) {
  ScreenStore store;
  WriteOddStore(store);
  const struct {
    const char* name;
    const char* from;
    const char* to;
    int status;
    // Any "warning" at all is searched for, so the cases marked false also prove that no warning
    // appears.
    bool warns;
    // Each text must appear somewhere in stderr, in any order.
    std::vector<std::string> err_has;
  } cases[] = {
      {"trading days",
       "20250519",
       "2025-05-23",
       0,
       false,
       {"history of 5 days (2025-05-19 to 2025-05-23)"}},
      {"weekend bounds",
       "2025-05-17",
       "25/05/25",
       0,
       true,
       {"warning: --from 2025-05-17 is no trading day; the history starts on 2025-05-19\n",
        "warning: --to 2025-05-25 is no trading day; the history ends on 2025-05-23\n",
        "history of 5 days (2025-05-19 to 2025-05-23)"}},
      {"after the newest bar",
       "2025-05-28",
       "2025-05-30",
       0,
       true,
       {"warning: no instrument has a bar from 2025-05-28 to 2025-05-30; the newest bar of 1001 "
        "is on 2025-05-27\n",
        "history of 3 days"}},
      {"one weekend, no trading day",
       "2025-05-24",
       "2025-05-25",
       2,
       true,
       {"the history would start on 2025-05-26, after its last day 2025-05-23"}},
      {"after the calendar",
       "2099-01-01",
       "2099-01-02",
       2,
       false,
       {"no day on or after 2099-01-01; it runs from 2024-04-08 to 2025-05-30"}},
      {"before the calendar",
       "2024-04-08",
       "2020-01-02",
       2,
       false,
       {"no day on or before 2020-01-02; it runs from 2024-04-08 to 2025-05-30"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In "one weekend", --from moves forward to 26 May and --to back to 23 May; they cross, so the
    // run exits with 2 after warning. Bounds outside the calendar (2024-04-08 to 2025-05-30) exit
    // with 2 without warning.
    const CliRun run = RunCliIn(store.root(), {"--history", "h", "--from", c.from, "--to", c.to});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.find("warning") != std::string::npos, c.warns) << run.err;
    for (const std::string& text : c.err_has) {
      EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
    }
  }
}

// A file where the folder of a history should be is an error naming it.
TEST(HistoryCliTest, AFileWhereTheFolderShouldBeIsNamed) {
  ScreenStore store;
  WriteOddStore(store);
  // "plain" is a regular file, so it cannot be the folder or hold a folder below it.
  store.Write("plain", "a file");
  const struct {
    const char* dir;
    const char* named;
  } cases[] = {{"plain", "plain"}, {"plain/sub", "plain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    // For "plain/sub" the error names "plain", the path part that is a file, not the folder asked
    // for.
    const CliRun run = RunCliIn(store.root(), {"--quiet", "--history", c.dir});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("エラー番号 75"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::string("(") + c.named + ")"), std::string::npos) << run.err;
    // The file that blocked the folder is left unchanged.
    EXPECT_EQ(store.Read("plain"), "a file");
  }
}

// A second history into a folder that a history is writing is refused by
// name, and writes nothing there; the store's own folder is no second lock.
TEST(HistoryCliTest, ASecondHistoryIntoOneFolderIsRefused) {
  ScreenStore store;
  WriteOddStore(store);
  std::filesystem::create_directory(store.root() / "out");
  {
    // The first lock is held until the block ends; while it is held the folder must stay empty, so
    // the lock puts no file in it.
    const HistoryFolderLock first(store.root() / "out", store.data_path());
    const CliRun second = RunCliIn(store.root(), {"--quiet", "--history", "out"});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("エラー番号 70"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("(out)"), std::string::npos) << second.err;
    EXPECT_TRUE(std::filesystem::is_empty(store.root() / "out"));
  }
  // Once the block ends the lock is released, and the same folder is accepted; `--from 20250519`
  // keeps the run short.
  EXPECT_EQ(RunCliIn(store.root(), {"--quiet", "--history", "out", "--from", "20250519"}).status,
            0);
  const Session session = testing::StartedSession(store);
  // The store lock is held on the session's data path while that same path is locked as a history
  // folder.
  const StoreLock store_lock(session.data_path);
  // The lock is built and dropped at once; no throw shows that a locked store's folder does not
  // count as a second history lock.
  EXPECT_NO_THROW(HistoryFolderLock(session.data_path, session.data_path));
}

}  // namespace
}  // namespace dovar7
