// A refresh stopped or failing at any step: the working folder's store and
// market archive agree afterwards, or the next program says that they do not
// and how to mend it, and the next import mends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/csv_import.h"
#include "run/startup.h"
#include "store/market_archive.h"
#include "store/store_generation.h"
#include "testing/failing_file_system.h"
#include "testing/folder_files.h"
#include "testing/kill_at_step.h"
#include "testing/market_csv.h"
#include "testing/test_store.h"
#include "util/error.h"

namespace dovar7::tools {
namespace {

namespace fs = std::filesystem;
using testing::FolderSnapshot;
using testing::NamesIn;

// The bars of 1301 and 1332 on `days` weekdays from Monday 1 September 2025,
// from weekday `first` on.
std::string DayLines(int first, int days) {
  const std::vector<std::int32_t> dates =
      testing::Weekdays(20250901, static_cast<std::size_t>(first + days));
  std::string text(testing::kDailyCsvHeader);
  for (int d = first; d < first + days; ++d) {
    for (const int code : {1301, 1332}) {
      const double p = 100 + code % 7 * 10 + d;
      text += testing::DailyCsvLine(
          {code, dates[static_cast<std::size_t>(d)], p, p + 3, p - 2, p + 1, 1000.0 + d});
    }
  }
  return text;
}

// The files a run reads of the store of `workdir`: its generation, which
// each import raises, left out.
std::map<std::string, std::string> StoreFiles(const fs::path& workdir) {
  std::map<std::string, std::string> files = FolderSnapshot(workdir / "store");
  files.erase(kStoreGenerationFile);
  return files;
}

std::int32_t NewestArchivedDay(const fs::path& workdir) {
  const std::vector<std::int32_t> days =
      MarketArchive(MarketArchive::PathIn(workdir), MarketArchive::Mode::kRead).TradingDays();
  return days.empty() ? 0 : days.back();
}

class RefreshKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite_.emplace(no_kill_);
    temp_.Write("listing.csv", "1301,水産,T1\n1332,水産二,T2\n");
    temp_.Write("first.csv", DayLines(0, 8));
    temp_.Write("day.csv", DayLines(8, 1));
    temp_.Write("bad.csv", DayLines(9, 1) + "1301,2025-09-15,1,1x,1,1,1\n");
  }

  ImportOptions Options(const fs::path& workdir, const std::vector<std::string>& files) const {
    ImportOptions options;
    for (const std::string& file : files) options.daily_files.push_back(temp_.root() / file);
    if (!files.empty()) options.listing_file = temp_.root() / "listing.csv";
    options.out_dir = workdir;
    options.file_system = &no_kill_file_system_;
    return options;
  }

  void Import(const fs::path& workdir, const std::vector<std::string>& files) const {
    Progress quiet(false);
    ImportStore(Options(workdir, files), quiet);
  }

  // Lays out the working folder "work" as `model` is, its archive a link to
  // "disk/market.sqlite" when `linked`.
  void LayOut(const fs::path& model, bool linked) const {
    const fs::path work = temp_.root() / "work", disk = temp_.root() / "disk";
    fs::remove_all(work);
    fs::remove_all(disk);
    fs::copy(model, work, fs::copy_options::recursive);
    if (!linked) return;
    fs::create_directories(disk);
    fs::rename(MarketArchive::PathIn(work), disk / kArchiveFileName);
    fs::create_symlink(disk / kArchiveFileName, MarketArchive::PathIn(work));
  }

  testing::TempStore temp_;
  // The test's own imports count their steps too, only so as not to flush.
  testing::KillAtStep no_kill_{0};
  mutable testing::SteppingFileSystem no_kill_file_system_{no_kill_};
  std::optional<testing::SqliteWriteSteps> sqlite_;
};

// The store of a day's archive, and that day.
struct StoreState {
  std::int32_t newest_day;
  std::map<std::string, std::string> files;
};

// A refresh killed at each of its steps in turn (each call through the
// file system seam, each write, flush, cut and removal of SQLite's files),
// until one finishes. After each kill: a run either screens the store of
// the day the archive holds, old or new, or refuses with how to mend it; a
// failing import next leaves a store its archive gave; and the import that
// only builds the store mends the folder, whether it comes first or second.
// The steps are dealt to kKillShards tests, so that they run side by side;
// together they kill the refresh at every step.
constexpr int kKillShards = 4;

class RefreshKillAtEveryStepTest : public RefreshKillTest,
                                   public ::testing::WithParamInterface<int> {};

TEST_P(RefreshKillAtEveryStepTest, TheStoreFollowsTheArchive) {
  const struct {
    const char* name;
    bool spare_before;  // a refresh before this one left a spare store
    bool linked;        // market.sqlite a link to another disk
  } cases[] = {
      // A first refresh (no spare before) takes the same steps but the
      // spare's creation; FailedRefreshLeavesArchiveAndFolderAsTheyWere
      // covers its removal. One row keeps the test within seconds.
      {"a later refresh, the archive a link", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path model = temp_.root() / "model", work = temp_.root() / "work";
    fs::remove_all(model);
    Import(model, {"first.csv"});
    if (c.spare_before) Import(model, {"first.csv"});
    const StoreState before{NewestArchivedDay(model), StoreFiles(model)};
    LayOut(model, c.linked);
    Import(work, {"day.csv"});
    const StoreState after{NewestArchivedDay(work), StoreFiles(work)};
    ASSERT_NE(before.newest_day, after.newest_day);

    // Checks the store of "work" against the archive's newest day.
    const auto expect_agreement = [&](const char* when) {
      SCOPED_TRACE(when);
      const std::int32_t newest = NewestArchivedDay(work);
      ASSERT_TRUE(newest == before.newest_day || newest == after.newest_day) << newest;
      EXPECT_EQ(StoreFiles(work), (newest == before.newest_day ? before : after).files);
      EXPECT_EQ(fs::is_symlink(MarketArchive::PathIn(work)), c.linked);
    };

    bool finished = false;
    for (int step = 1 + GetParam(); !finished; step += kKillShards) {
      SCOPED_TRACE("killed at step " + std::to_string(step));
      ASSERT_LT(step, 2000) << "the refresh never finishes";
      LayOut(model, c.linked);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        testing::KillAtStep steps(step);
        int status = 0;
        {
          const testing::SqliteWriteSteps sqlite(steps);
          testing::SteppingFileSystem file_system(steps);
          ImportOptions options = Options(work, {"day.csv"});
          options.file_system = &file_system;
          Progress quiet(false);
          try {
            ImportStore(options, quiet);
          } catch (const Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            status = 1;
          }
        }
        ::_exit(status);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      if (WIFEXITED(status)) {
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the refresh failed";
        finished = true;
        EXPECT_EQ(NewestArchivedDay(work), after.newest_day);
        expect_agreement("finished");
        continue;
      }
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

      // A run's start.
      try {
        Session session;
        ReadStartupFiles(session, work);
        expect_agreement("a run's start");
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("dovar7-import --out " + work.string()),
                  std::string::npos)
            << e.what();
      }
      // An import that fails on its file still puts the archive's store back
      // (every other kill; after the rest the next import is the mending one,
      // which has to put the store back and then build and swap its own).
      if (step / kKillShards % 2 == 1) {
        Progress quiet(false);
        EXPECT_THROW(ImportStore(Options(work, {"bad.csv"}), quiet), CsvError);
        Session session;
        EXPECT_NO_THROW(ReadStartupFiles(session, work));
        expect_agreement("a failed import");
      }
      // The import that builds the store again from the archive.
      ASSERT_NO_THROW(Import(work, {}));
      Session session;
      EXPECT_NO_THROW(ReadStartupFiles(session, work));
      expect_agreement("the store built again");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, RefreshKillAtEveryStepTest, ::testing::Range(0, kKillShards));

// A swap of the stores that fails (a file system without the exchange) or
// an input that fails leaves the archive's newest day, the store and the
// folder's names as they were: no spare store that was not there.
TEST_F(RefreshKillTest, FailedRefreshLeavesArchiveAndFolderAsTheyWere) {
  const struct {
    const char* name;
    bool spare_before;
    const char* file;
    bool fail_exchange;
  } cases[] = {
      {"exchange fails, no spare before", false, "day.csv", true},
      {"exchange fails, a spare before", true, "day.csv", true},
      {"a bad line, no spare before", false, "bad.csv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = temp_.root() / "work";
    fs::remove_all(work);
    Import(work, {"first.csv"});
    if (c.spare_before) Import(work, {"first.csv"});
    const std::int32_t newest = NewestArchivedDay(work);
    // A spare that was there is the import's to write over.
    const auto files = FolderSnapshot(work, ".store-spare");
    const std::vector<std::string> names = NamesIn(work);
    testing::FailingFileSystem file_system;
    if (c.fail_exchange) file_system.FailExchange(1, EINVAL);
    ImportOptions options = Options(work, {c.file});
    options.file_system = &file_system;
    Progress quiet(false);
    EXPECT_THROW(ImportStore(options, quiet), Error);
    EXPECT_EQ(NewestArchivedDay(work), newest);
    EXPECT_TRUE(FolderSnapshot(work, ".store-spare") == files);
    EXPECT_EQ(NamesIn(work), names);
    Session session;
    EXPECT_NO_THROW(ReadStartupFiles(session, work));
  }
}

// A market archive that is a link (the user's own file, perhaps on another
// disk) stays a link, and its target takes the new day.
TEST_F(RefreshKillTest, LinkedArchiveIsWrittenThrough) {
  const fs::path model = temp_.root() / "model", work = temp_.root() / "work";
  Import(model, {"first.csv"});
  LayOut(model, /*linked=*/true);
  const std::int32_t newest = NewestArchivedDay(work);
  Import(work, {"day.csv"});
  EXPECT_TRUE(fs::is_symlink(MarketArchive::PathIn(work)));
  EXPECT_GT(NewestArchivedDay(temp_.root() / "disk"), newest);
  EXPECT_EQ(NamesIn(work),
            (std::vector<std::string>{".store-spare", "driver", kArchiveFileName, "store"}));
}

// A run refuses a store whose generation its archive does not hold, naming
// the store and the command that builds it again; a store without a
// generation (the demo tool's, an earlier import's) or without an archive
// beside it is not checked.
TEST_F(RefreshKillTest, RunRefusesAStoreItsArchiveDidNotGive) {
  const fs::path work = temp_.root() / "work";
  Import(work, {"first.csv"});
  const fs::path generation = work / "store" / kStoreGenerationFile;
  const std::string kept = testing::ReadFile(generation);
  const struct {
    const char* name;
    const char* generation;  // nullptr: no file
    bool archive;
    bool refused;
  } cases[] = {
      {"the archive's generation", kept.c_str(), true, false},
      {"a later generation", "2\n", true, true},
      {"not a number", "x\n", true, true},
      {"no generation file", nullptr, true, false},
      {"no archive beside it", "2\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(generation);
    if (c.generation != nullptr)
      temp_.Write("work/store/" + std::string(kStoreGenerationFile), c.generation);
    if (!c.archive) fs::rename(MarketArchive::PathIn(work), temp_.root() / "aside.sqlite");
    Session session;
    try {
      ReadStartupFiles(session, work);
      EXPECT_FALSE(c.refused);
    } catch (const Error& e) {
      EXPECT_TRUE(c.refused) << e.what();
      const std::string text = e.what();
      EXPECT_EQ(text.find((work / "store").string() + ": this store is not the one"), 0u) << text;
      EXPECT_NE(text.find("dovar7-import --out " + work.string()), std::string::npos) << text;
    }
    if (!c.archive) fs::rename(temp_.root() / "aside.sqlite", MarketArchive::PathIn(work));
  }
}

}  // namespace
}  // namespace dovar7::tools
