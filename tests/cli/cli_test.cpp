/*
 * Exercises dovar7-cli through RunCliIn, which runs it in a given folder and hands back its exit
 * status and captured output. Covered are option parsing and its usage errors (status 2), and
 * failures that end a run with status 1 while keeping earlier files. Also covered: date selection,
 * thresholds on the command line, and the report and explain files. The last cases check how the
 * files of one run are replaced together, written through links, cleaned of stale temporaries, and
 * completed after a run killed mid-way.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "demo/demo_store.h"
#include "testing/cli_in_folder.h"
#include "testing/failing_file_system.h"
#include "testing/folder_files.h"
#include "testing/report_fixture.h"
#include "testing/screen_fixture.h"

namespace dovar7 {
namespace {

using testing::CliRun;
using testing::RunCliIn;

TEST(CliTest, HelpNamesEveryOption) {
  testing::TempStore folder;
  const CliRun run = RunCliIn(folder.root(), {"--help"});
  EXPECT_EQ(run.status, 0);
  // The list is kept by hand. Each entry must occur somewhere in the help text on standard output.
  for (const char* option :
       {"--slot",   "--date",           "--category",  "--user-list",     "--explain",
        "--report", "--signal-line",    "--s-line",    "--rising-months", "--weekly-history",
        "--vary",   "--walk-forward",   "--criterion", "--notify",        "--mail",
        "--smtp",   "--smtp-auth-file", "--quiet",     "--help",          "--version"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

TEST(CliTest, UsageErrorsExitWithTwo) {
  testing::TempStore folder;
  // Each case pairs arguments with a piece that standard error must contain. All of them must end
  // with status 2.
  const struct {
    const char* name;
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {"unknown option", {"--fast"}, "unknown option"},
      {"slot out of range", {"--slot", "301"}, "--slot"},
      {"slot without value", {"--slot"}, "needs a value"},
      {"category not a number", {"--category=x"}, "--category"},
      {"user list without category 13 value", {"--category", "13"}, "--user-list"},
      {"slot and date", {"--slot", "3", "--date", "20250523"}, "not both"},
      {"user list of three characters", {"--category", "13", "--user-list", "007"}, "two digits"},
      {"flag given a value", {"--quiet=1"}, "--quiet takes no value"},
      {"operand", {"20250523"}, "unexpected \"20250523\""},
      {"report without a file name", {"--report="}, "--report needs a"},
      {"mail without a server", {"--mail", "you@example.com"}, "--mail needs --smtp"},
      {"server without mail", {"--smtp", "smtp://127.0.0.1"}, "--smtp needs --mail"},
      {"credentials without mail", {"--smtp-auth-file", "f"}, "--smtp-auth-file needs --mail"},
      {"a mail server of another scheme",
       {"--mail", "you@example.com", "--smtp", "http://example.com"},
       "smtp://HOST[:PORT] or smtps://"},
      {"notify of a history", {"--history", "h", "--notify"}, "--notify tells of a single day"},
      {"mail of a backtest",
       {"--backtest", "b", "--mail", "you@example.com", "--smtp", "smtp://127.0.0.1"},
       "--mail tells of a single day"},
      {"signal line above 100", {"--signal-line", "100.5"}, "--signal-line"},
      {"signal line below 0", {"--signal-line", "-1"}, "--signal-line"},
      {"signal line not a number", {"--signal-line", "high"}, "--signal-line"},
      {"S line above 1000", {"--s-line", "1001"}, "--s-line"},
      {"no rising month", {"--rising-months", "0"}, "--rising-months"},
      {"13 rising months", {"--rising-months", "13"}, "--rising-months"},
      {"rising months not whole", {"--rising-months", "2.5"}, "--rising-months"},
      {"2 weekly bars", {"--weekly-history", "2"}, "--weekly-history"},
      {"300 weekly bars", {"--weekly-history", "300"}, "--weekly-history"},
      {"weekly history of a range",
       {"--history", "h", "--weekly-history", "0"},
       "--weekly-history"},
      {"vary without a backtest", {"--history", "h", "--vary", "s-line=5,10"}, "--backtest"},
      {"vary an unknown threshold", {"--backtest", "b", "--vary", "line=5"}, "unknown name"},
      {"vary without values", {"--backtest", "b", "--vary", "s-line"}, "NAME=V1,V2"},
      {"vary beyond the bounds", {"--backtest", "b", "--vary", "signal-line=80,101"}, "0-100"},
      {"vary a value twice", {"--backtest", "b", "--vary", "s-line=5,5"}, "twice"},
      {"vary months not whole", {"--backtest", "b", "--vary", "rising-months=2.5"}, "whole"},
      {"vary one threshold twice",
       {"--backtest", "b", "--vary", "s-line=5", "--vary", "s-line=10"},
       "twice"},
      {"vary and set one threshold",
       {"--backtest", "b", "--s-line", "5", "--vary", "s-line=5,10"},
       "not both"},
      {"more than 64 variants",
       {"--backtest", "b", "--vary", "signal-line=80,85,90,95,100", "--vary",
        "s-line=1,2,3,4,5,6,7,8,9,10,11,12,13"},
       "more than 64"},
      {"walk forward without a grid", {"--backtest", "b", "--walk-forward", "3:1"}, "--vary"},
      {"walk forward without years",
       {"--backtest", "b", "--vary", "s-line=5,10", "--walk-forward", "3"},
       "IN:OUT"},
      {"walk forward of no year",
       {"--backtest", "b", "--vary", "s-line=5,10", "--walk-forward", "0:1"},
       "--walk-forward"},
      {"unknown criterion",
       {"--backtest", "b", "--vary", "s-line=5,10", "--walk-forward", "3:1", "--criterion", "luck"},
       "sharpe, sortino or cagr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One empty folder serves every case. It has no driver file, which ends a run with status 1
    // (see MissingDriverNamesTheFile), so status 2 here shows each usage error is caught before
    // driver is read.
    const CliRun run = RunCliIn(folder.root(), c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

TEST(CliTest, MissingDriverNamesTheFile) {
  testing::TempStore folder;
  const CliRun run = RunCliIn(folder.root(), {});
  EXPECT_EQ(run.status, 1);
  // The message must carry the error number 53, the fixed Japanese text and the file name driver.
  // No result file may appear.
  EXPECT_NE(run.err.find("53"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ファイルが見つかりません。"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("driver"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder.root() / "DOVar7.TXT"));
}

// A fault the classic program never had is printed in its own words, without
// an error number.
TEST(CliTest, DamagedArchiveIsNamedInItsOwnWords) {
  testing::ScreenStore store;
  // A market.sqlite that is not an archive, read by --backtest, is a fault reported without an
  // error number.
  store.Write("market.sqlite", "not an archive");
  const CliRun run = RunCliIn(store.root(), {"--backtest", "out"});
  EXPECT_EQ(run.status, 1);
  const std::string archive = (store.root() / "market.sqlite").string();
  // Standard error must start with the program name and the archive's full path, hold no
  // error-number label, and be exactly one line.
  EXPECT_EQ(run.err.rfind("dovar7-cli: " + archive + ": ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find("エラー番号"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(CliTest, DateSelectsTheSlotAndAnUnknownDateIsNamed) {
  testing::ScreenStore store;
  store.List(1001, "基準指数");
  // kSearchDaySlot daily bars of 1001, all with value 1. In this store's calendar 2025-05-23 falls
  // on slot 295 and 2025-05-22 on slot 294.
  store.Bars("d", 1001,
             std::vector<BarRecord>(testing::kSearchDaySlot, BarRecord{1, 1, 1, 1, 1, 0}));
  // Four spellings of a date (digits only, dashes, slashes with a one-digit month, two-digit year)
  // resolve to the same slots. A day after the newest bar of 1001 only warns and still writes the
  // result. A day the calendar lacks, or an impossible date, is a usage error naming the
  // calendar's range.
  const struct {
    const char* date;
    int status;
    const char* err_has;
    const char* file_starts;
  } cases[] = {
      {"20250523", 0, "0 hits on 2025-05-23 (daily slot 295", " 20250523 \r\n 0 \r\n"},
      {"2025-05-23", 0, "daily slot 295", " 20250523 \r\n 0 \r\n"},
      {"2025/5/22", 0, "daily slot 294", " 20250522 \r\n 0 \r\n"},
      {"25/05/22", 0, "daily slot 294", " 20250522 \r\n 0 \r\n"},
      // After the newest bar of 1001 (slot 295): a warning, and the result as before.
      {"2025-05-26", 0,
       "warning: no instrument has a bar on 2025-05-26; the newest bar of 1001 is on 2025-05-23",
       " 20250526 \r\n 0 \r\n"},
      {"20250524", 2, "no day 2025-05-24; it runs from 2024-04-08 to 2025-05-30", nullptr},
      {"2025-02-30", 2, "no day 2025-02-30; it runs from", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    const CliRun run = RunCliIn(store.root(), {"--date", c.date});
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
    // A warning must appear exactly when the case expects one, so an ordinary date may not warn.
    EXPECT_EQ(run.err.find("warning") != std::string::npos,
              std::string_view(c.err_has).starts_with("warning"))
        << run.err;
    // The status-2 cases leave file_starts null and compare no result file.
    if (c.file_starts != nullptr) {
      EXPECT_EQ(store.Read("DOVar7.TXT"), c.file_starts);
    }
  }
}

// The thresholds on the command line decide the run, the report states
// them, and a run that departs from the classic screen says so.
TEST(CliTest, ThresholdsOfTheCommandLineDecideTheRun) {
  testing::ScreenStore store;
  testing::WriteOneHit(store);
  // stage is the text that must follow 1301's row in why.csv: the step that dropped it, or hit.
  // rules is the summary line expected on standard error. It is printed only when a threshold
  // departs from its classic value, so giving the classic values 90 and 50 prints nothing.
  const struct {
    const char* name;
    std::vector<const char*> args;
    const char* stage;  // of 1301 in the explain CSV
    const char* rules;  // the line that names the rules; nullptr: none
  } cases[] = {
      {"classic", {}, ",hit,", nullptr},
      {"classic values given", {"--signal-line", "90", "--weekly-history", "50"}, ",hit,", nullptr},
      {"S line out of reach",
       {"--s-line", "1000"},
       ",weekly-peak,",
       "rules: signal line 90, S line 1000, 3 rising months, 50 weekly bars (classic: 90, 10, 3, "
       "50)\n"},
      {"more weekly bars than the store has",
       {"--weekly-history", "299"},
       ",weekly-history,",
       "weekly bars"},
      {"a lower signal line",
       {"--signal-line", "42.5", "--rising-months", "1"},
       ",hit,",
       "rules: signal line 42.5, S line 10, 1 rising month, 50 weekly bars"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes why.csv and day.html, each run overwriting them. The page checked after
    // the loop is therefore the last case's.
    std::vector<const char*> args = {"--explain", "why.csv", "--report", "day.html"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = RunCliIn(store.root(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string why = store.Read("why.csv");
    // The stage is searched from 1301's row onward, so a stage text in an earlier row cannot
    // match.
    const std::size_t row = why.find("\"1301\"");
    ASSERT_NE(row, std::string::npos) << why;
    EXPECT_NE(why.find(c.stage, row), std::string::npos) << why.substr(row, 80);
    EXPECT_EQ(run.err.find("rules:") != std::string::npos, c.rules != nullptr) << run.err;
    if (c.rules != nullptr) {
      EXPECT_NE(run.err.find(c.rules), std::string::npos) << run.err;
    }
  }
  // The page states the last run's line, and its watch list starts 5 below it.
  const std::string page = store.Read("day.html");
  EXPECT_NE(page.find(R"("signalDegree":42.5,"watchDegree":37.5})"), std::string::npos);
  EXPECT_NE(page.find(R"("ruleMonths":1,)"), std::string::npos);
  // --quiet keeps the rules to itself, as every other line.
  const CliRun quiet = RunCliIn(store.root(), {"--quiet", "--signal-line", "80"});
  EXPECT_EQ(quiet.status, 0);
  // With --quiet, even a departing signal line of 80 leaves standard error empty.
  EXPECT_EQ(quiet.err, "");
}

TEST(CliTest, ReportIsWrittenBesideTheResultAndTheExplainCsv) {
  testing::ScreenStore store;
  testing::WriteReportInstruments(store);
  const CliRun run = RunCliIn(store.root(), {"--report", "day.html", "--explain", "why.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The summary of the result, then where the page is.
  EXPECT_NE(run.err.find("DOVar7.TXT: 3 hits on "), std::string::npos) << run.err;
  // The last line of standard error gives the page's full path.
  EXPECT_TRUE(
      run.err.ends_with("\nreport written to " + (store.root() / "day.html").string() + "\n"))
      << run.err;
  const std::string page = store.Read("day.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
  // The report instruments screen 6 instruments with 3 hits.
  EXPECT_NE(page.find(R"("screened":6,"hitCount":3,)"), std::string::npos);
  // The explain CSV still gets every record through the report's collector.
  const std::string csv = store.Read("why.csv");
  // Seven lines: one more than the six instruments screened. The result has 5 lines: the date
  // line, the count line and one line per hit (2 + 3).
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7) << csv;
  const std::string result = store.Read("DOVar7.TXT");
  EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 5) << result;
  // Writing the three files leaves no temporary file behind.
  EXPECT_EQ(testing::NamesIn(store.root(), ".tmp"), std::vector<std::string>{});
}

// A folder for the report (with its slash) names the page by the day
// screened, whichever day that is.
TEST(CliTest, ReportFolderNamesThePageByTheDayScreened) {
  testing::ScreenStore store;
  testing::WriteReportInstruments(store);
  std::filesystem::create_directory(store.root() / "reports");
  // Both a relative folder and an absolute one, each ending in a slash, must name the page by the
  // day.
  for (const std::string& folder :
       {std::string("reports/"), (store.root() / "reports/").string()}) {
    SCOPED_TRACE(folder);
    const CliRun run = RunCliIn(store.root(), {"--report", folder.c_str()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::size_t on = run.err.find(" hits on ");
    ASSERT_NE(on, std::string::npos) << run.err;
    // The day is the 10 characters that follow " hits on " (9 characters), e.g. 2025-05-23. The
    // page must be reports/2025-05-23.html under the store.
    const std::string day = run.err.substr(on + 9, 10);
    EXPECT_TRUE(run.err.ends_with("report written to " +
                                  (store.root() / "reports" / (day + ".html")).string() + "\n"))
        << run.err;
  }
}

TEST(CliTest, ReportInAMissingFolderIsAnErrorThatNamesIt) {
  testing::ScreenStore store;
  testing::WriteReportInstruments(store);
  const CliRun run = RunCliIn(store.root(), {"--report", "no/such/folder/day.html"});
  EXPECT_EQ(run.status, 1);
  // A page in a folder that does not exist fails with status 1 and error number 76, and names the
  // path as it was given.
  EXPECT_NE(run.err.find("エラー番号 76"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no/such/folder/day.html"), std::string::npos) << run.err;
}

// A working folder copied elsewhere reads and writes its own store: the
// original is gone before the copy is screened through --workdir.
TEST(CliTest, CopiedWorkingFolderScreensItsOwnStore) {
  testing::TempStore temp;
  tools::DemoOptions demo;
  demo.instruments = 40;
  tools::Progress quiet(false);
  // A 40-instrument demo store is written and copied recursively. Removing the first folder then
  // proves that the copy's run reads nothing from it.
  tools::WriteDemoStore(temp.root() / "original", demo, quiet);
  std::filesystem::copy(temp.root() / "original", temp.root() / "copy",
                        std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(temp.root() / "original");

  const std::string workdir = (temp.root() / "copy").string();
  // The run starts in temp.root(), so only --workdir points it at the copy. Nothing may be written
  // to temp.root() itself.
  const CliRun run = RunCliIn(temp.root(), {"--workdir", workdir.c_str(), "--quiet"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(temp.root() / "copy" / "DOVar7.TXT"));
  // The universe table is written inside the copy's own store folder.
  EXPECT_TRUE(std::filesystem::exists(temp.root() / "copy" / "store" / "KENKUBUN.TBL"));
  EXPECT_FALSE(std::filesystem::exists(temp.root() / "DOVar7.TXT"));
}

TEST(CliTest, FailedRunsLeaveTheEarlierResultAndNameTheFile) {
  // Each case fails at a different step: a category-2 run whose T1Code.Tbl is absent, a user list
  // 7 whose Myfund7.txt is absent, or an output in a folder that does not exist. The earlier
  // DOVar7.TXT must survive every one.
  const struct {
    const char* name;
    std::vector<const char*> args;
    const char* err_names;
  } cases[] = {
      {"missing code table", {"--category", "2"}, "T1Code.Tbl"},
      {"missing user list", {"--category", "13", "--user-list", "7"}, "Myfund7.txt"},
      {"explanation into a missing folder", {"--explain", "nowhere/why.csv"}, "nowhere/why.csv"},
      {"report into a missing folder", {"--report", "nowhere/day.html"}, "nowhere/day.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScreenStore store;
    testing::WriteOneHit(store);
    store.Write("DOVar7.TXT", "earlier");
    const CliRun run = RunCliIn(store.root(), c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.err_names), std::string::npos) << run.err;
    EXPECT_EQ(store.Read("DOVar7.TXT"), "earlier");
  }
}

// The files of one run change together: a file that cannot be written, at
// each name in turn (a folder stands there), leaves every other file as it
// was, and no temporary file behind.
TEST(CliTest, AFailureAtAnyFileOfARunLeavesEveryEarlierFile) {
  // Each of the three outputs in turn is replaced by a folder, so writing that one name fails.
  const char* const names[] = {"why.csv", "day.html", "DOVar7.TXT"};
  for (const char* failing : names) {
    SCOPED_TRACE(failing);
    testing::ScreenStore store;
    testing::WriteOneHit(store);
    for (const char* name : names) store.Write(name, std::string("earlier ") + name);
    std::filesystem::remove(store.root() / failing);
    std::filesystem::create_directory(store.root() / failing);
    const CliRun run =
        RunCliIn(store.root(), {"--quiet", "--explain", "why.csv", "--report", "day.html"});
    EXPECT_EQ(run.status, 1);
    // The message names the failing file followed by a closing parenthesis.
    EXPECT_NE(run.err.find(std::string(failing) + ")"), std::string::npos) << run.err;
    for (const char* name : names) {
      if (name != failing) {
        EXPECT_EQ(store.Read(name), std::string("earlier ") + name);
      }
    }
    // The failed run leaves no temporary named with .tmp- behind.
    EXPECT_EQ(testing::NamesIn(store.root(), ".tmp-"), std::vector<std::string>{});
  }
}

// Files the user names or keeps are written at the target of a link, and
// keep their permissions.
TEST(CliTest, FilesOfARunAreWrittenThroughTheirLinks) {
  testing::ScreenStore store;
  testing::WriteOneHit(store);
  const char* const names[] = {"why.csv", "day.html", "DOVar7.TXT"};
  for (const char* name : names) {
    store.Write(std::string("kept/") + name, "earlier");
    // The link targets in kept get mode owner read-write and group read. After the run they must
    // still have exactly that mode.
    std::filesystem::permissions(store.root() / "kept" / name,
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_read);
    std::filesystem::create_symlink(store.root() / "kept" / name, store.root() / name);
  }
  const CliRun run =
      RunCliIn(store.root(), {"--quiet", "--explain", "why.csv", "--report", "day.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The names stay links, and the new content went to their targets in kept.
    EXPECT_TRUE(std::filesystem::is_symlink(store.root() / name));
    EXPECT_NE(store.Read(std::string("kept/") + name), "earlier");
    EXPECT_EQ(std::filesystem::status(store.root() / "kept" / name).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
  }
}

// Temporary files that a killed run left beside each file of a run are
// removed by the next run; one of a process that runs stays.
TEST(CliTest, TemporariesOfAKilledRunAreRemovedByTheNext) {
  // A child that exits at once and is reaped gives a process id of a process that has ended.
  // Temporaries named after it look like those of a killed run.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  testing::ScreenStore store;
  testing::WriteOneHit(store);
  // The temporary's name is the file name, .tmp-, the process id and a number, so the run can tell
  // whose temporary it is.
  const std::string left = ".tmp-" + std::to_string(gone) + "-12345";
  for (const char* name : {"why.csv", "day.html", "DOVar7.TXT"}) {
    store.Write(name + left, "partial");
  }
  // Process id 1 belongs to a running process on any Unix system, so this temporary must be kept.
  store.Write("DOVar7.TXT.tmp-1-1", "of a process that runs");
  const CliRun run =
      RunCliIn(store.root(), {"--quiet", "--explain", "why.csv", "--report", "day.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the temporary of process 1 remains; all three of the ended child's are removed.
  EXPECT_EQ(testing::NamesIn(store.root(), ".tmp-"),
            std::vector<std::string>{"DOVar7.TXT.tmp-1-1"});
}

// A run killed between two renames of its files leaves the working folder's
// batch list; the next start of dovar7-cli there (a history, which writes
// none of these files) puts the rest into place before it runs.
TEST(CliTest, ARunKilledBetweenTwoRenamesIsCompletedByTheNextStart) {
  testing::ScreenStore store;
  testing::WriteOneHit(store);
  const std::vector<const char*> args = {"--quiet", "--explain", "why.csv", "--report", "day.html"};
  // A complete run comes first. Its folder snapshot is the state the interrupted run must finally
  // reach.
  ASSERT_EQ(RunCliIn(store.root(), args).status, 0);
  const auto whole = testing::FolderSnapshot(store.root());
  for (const char* name : {"why.csv", "day.html", "DOVar7.TXT"}) store.Write(name, "earlier");

  // The run goes on in a child because the failing file system kills that process instead of
  // returning an error.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    testing::FailingFileSystem disk;
    disk.FailRename(3);  // the list, why.csv, then day.html
    // The third rename kills the child. The batch list and why.csv are then in place, but day.html
    // still holds its earlier text.
    disk.DieInsteadOfFailing();
    RunCliIn(store.root(), args, disk);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child must end by a signal, not by reaching _exit.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(store.Read("day.html"), "earlier");

  // A history writes into out and none of the three files. Before it runs it must finish the
  // interrupted batch, so the folder, with out set aside, matches the complete run.
  const CliRun next = RunCliIn(store.root(), {"--quiet", "--history", "out", "--from", "20250519"});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(testing::FolderSnapshot(store.root(), "out"), whole);
}

}  // namespace
}  // namespace dovar7
