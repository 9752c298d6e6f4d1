// The evening refresh: imports into a working folder's market archive, one
// after another, and the store each leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "import/csv_import.h"
#include "run/calendar.h"
#include "run/hit.h"
#include "run/startup.h"
#include "store/market_archive.h"
#include "store/store_generation.h"
#include "store/store_lock.h"
#include "testing/folder_files.h"
#include "testing/market_csv.h"
#include "testing/test_store.h"
#include "util/error.h"
#include "util/record_file.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::TempStore;
namespace fs = std::filesystem;

// Every file below `dir`, by path relative to it; the spare store (the
// importer's workspace) left out.
std::map<std::string, std::string> Files(const fs::path& dir) {
  return testing::FolderSnapshot(dir, ".store-spare");
}

// The files of the store of `workdir` that a run reads: the store's
// generation, which each import raises, left out.
std::map<std::string, std::string> StoreFiles(const fs::path& workdir) {
  std::map<std::string, std::string> files = Files(workdir / "store");
  files.erase(kStoreGenerationFile);
  return files;
}

// The bars of `codes` on the weekdays from Monday 1 September 2025, `days`
// of them, starting at weekday `first`: prices that move with the day, so
// that every bar differs.
std::string DayLines(const std::vector<int>& codes, int first, int days) {
  const std::vector<std::int32_t> dates =
      testing::Weekdays(20250901, static_cast<std::size_t>(first + days));
  std::string text;
  for (int d = first; d < first + days; ++d) {
    for (int code : codes) {
      const double p = 100 + (code % 7) * 10 + d % 50;
      text += testing::DailyCsvLine(
          {code, dates[static_cast<std::size_t>(d)], p, p + 3, p - 2, p + 1, 1000.0 + d});
    }
  }
  return text;
}

class ArchiveImportTest : public ::testing::Test {
 protected:
  // Imports `files` (names in the temporary folder) into `workdir`.
  ImportSummary Import(const std::vector<std::string>& files, const std::string& workdir = "work",
                       bool replace = false, std::size_t batch_bars = BarBatch::kCapacity) {
    ImportOptions options;
    options.batch_bars = batch_bars;
    for (const std::string& file : files) options.daily_files.push_back(temp_.root() / file);
    options.listing_file = temp_.root() / "listing.csv";
    options.out_dir = temp_.root() / workdir;
    options.replace = replace;
    Progress quiet(false);
    return ImportStore(options, quiet);
  }

  void SetUp() override { temp_.Write("listing.csv", "1301,水産,T1\n1332,水産二,T2\n"); }

  TempStore temp_;
};

// However the days arrive (one file a day, a file twice, files that
// overlap, a header-only day), the store is the one a single import of all
// the days gives, byte for byte.
TEST_F(ArchiveImportTest, EveryOrderOfImportsGivesTheSameStore) {
  const std::string header(testing::kDailyCsvHeader);
  temp_.Write("all.csv", header + DayLines({1301, 1332}, 0, 30));
  temp_.Write("first.csv", header + DayLines({1301, 1332}, 0, 20));
  temp_.Write("overlap.csv", DayLines({1301, 1332}, 15, 15));
  for (int d = 20; d < 30; ++d) {
    temp_.Write("day" + std::to_string(d) + ".csv", header + DayLines({1301, 1332}, d, 1));
  }
  Import({"all.csv"}, "reference");
  const auto reference = StoreFiles(temp_.root() / "reference");

  std::vector<std::string> every_day;
  for (int d = 20; d < 30; ++d) every_day.push_back("day" + std::to_string(d) + ".csv");
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> imports;
  } cases[] = {
      {"the same file twice", {{"all.csv"}, {"all.csv"}}},
      {"a day a file, each twice", {{"first.csv"}, every_day, every_day}},
      {"overlapping files", {{"first.csv"}, {"overlap.csv"}}},
      {"overlapping files in one import", {{"first.csv", "overlap.csv"}}},
      {"one file a day",
       [&] {
         std::vector<std::vector<std::string>> imports = {{"first.csv"}};
         for (const std::string& day : every_day) imports.push_back({day});
         return imports;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(temp_.root() / "work");
    for (const auto& files : c.imports) Import(files);
    EXPECT_EQ(StoreFiles(temp_.root() / "work"), reference);
  }
}

// An import larger than a batch puts its bars aside and writes them code by
// code, into a new archive and into one that holds bars already; a smaller
// file after it in the same import still corrects them.
TEST_F(ArchiveImportTest, LargeImportKeepsTheOrderOfItsFiles) {
  std::vector<int> codes;
  for (int code = 1301; code < 1301 + 20; ++code) codes.push_back(code);
  temp_.Write("big.csv", DayLines(codes, 0, 60));
  temp_.Write("fix.csv", "1301,2025-09-12,500,520,490,510,7\n");
  // Batches of 100 bars: the first file fills twelve of them.
  Import({"big.csv", "fix.csv"}, "work", false, 100);
  std::string corrected = DayLines(codes, 0, 60);
  const std::string wrong = DayLines({1301}, 9, 1);
  corrected.replace(corrected.find(wrong), wrong.size(), "1301,2025-09-12,500,520,490,510,7\n");
  temp_.Write("corrected.csv", corrected);
  Import({"corrected.csv"}, "reference");
  EXPECT_EQ(StoreFiles(temp_.root() / "work"), StoreFiles(temp_.root() / "reference"));
  Import({"big.csv", "fix.csv"}, "work", false, 100);
  EXPECT_EQ(StoreFiles(temp_.root() / "work"), StoreFiles(temp_.root() / "reference"));
}

// A later file's bar of a code and day replaces the archived one; a second
// bar of a code and day within one file is an error at its line.
TEST_F(ArchiveImportTest, LaterFileCorrectsABar) {
  temp_.Write("days.csv", DayLines({1301}, 0, 10));
  temp_.Write("fix.csv", "1301,2025-09-12,500,520,490,510,7\n");
  Import({"days.csv"});
  Import({"fix.csv"});
  std::string corrected = DayLines({1301}, 0, 10);
  const std::string wrong = DayLines({1301}, 9, 1);
  corrected.replace(corrected.find(wrong), wrong.size(), "1301,2025-09-12,500,520,490,510,7\n");
  temp_.Write("corrected.csv", corrected);
  Import({"corrected.csv"}, "reference");
  EXPECT_EQ(StoreFiles(temp_.root() / "work"), StoreFiles(temp_.root() / "reference"));

  temp_.Write("twice.csv", "1301,2025-09-15,1,1,1,1,1\n1301,2025-09-15,2,2,2,2,2\n");
  try {
    Import({"twice.csv"});
    ADD_FAILURE() << "no error";
  } catch (const CsvError& e) {
    EXPECT_EQ(e.line(), 2u);
    EXPECT_NE(e.reason().find("a second bar of code 1301 on 2025-09-15"), std::string::npos)
        << e.what();
  }
}

// Files whose bars are all archived as they are (yesterday's file again, a
// part of it), and the data service's answer for a holiday, change nothing,
// the store's generation included; one changed bar among them rebuilds the
// store. An answer that says why it holds nothing is still an error.
TEST_F(ArchiveImportTest, FilesThatBringNothingNewChangeNothing) {
  temp_.Write("days.csv", DayLines({1301, 1332}, 0, 10));
  Import({"days.csv"});
  const auto before = Files(temp_.root() / "work");
  const auto refresh = [this](const std::string& file) {
    ImportOptions options;
    options.daily_files = {temp_.root() / file};
    options.out_dir = temp_.root() / "work";
    Progress quiet(false);
    return ImportStore(options, quiet);
  };
  temp_.Write("yesterday.csv", DayLines({1301, 1332}, 9, 1));
  temp_.Write("holiday.json", R"({"data": []})");
  for (const char* file : {"days.csv", "yesterday.csv", "holiday.json"}) {
    SCOPED_TRACE(file);
    const ImportSummary summary = refresh(file);
    EXPECT_TRUE(summary.nothing_new);
    EXPECT_EQ(summary.newest_date, 20250912);
    EXPECT_EQ(Files(temp_.root() / "work"), before);
  }
  temp_.Write("refused.json", R"({"message": "The incoming token is invalid or expired."})");
  EXPECT_THROW(refresh("refused.json"), CsvError);
  EXPECT_EQ(Files(temp_.root() / "work"), before);
  temp_.Write("fix.csv", "1301,2025-09-12,500,520,490,510,7\n");
  const ImportSummary fixed = refresh("fix.csv");
  EXPECT_FALSE(fixed.nothing_new);
  EXPECT_EQ(fixed.changed_bars, 1u);
  EXPECT_NE(Files(temp_.root() / "work"), before);
}

// A refresh that fails changes nothing a reader of the folder sees: not the
// archive, not the store, not "driver".
TEST_F(ArchiveImportTest, FailedRefreshChangesNothing) {
  temp_.Write("days.csv", DayLines({1301, 1332}, 0, 10));
  Import({"days.csv"});
  const auto before = Files(temp_.root() / "work");
  const struct {
    const char* name;
    std::string text;
    std::string reason;
  } cases[] = {
      {"a header only", "code,date,open,high,low,close,volume\n", "no daily bars"},
      {"an empty file", "", "no daily bars"},
      {"a bad line after good ones", DayLines({1301}, 10, 2) + "1301,2025-09-17,1,1x,1,1,1\n",
       "high \"1x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_.Write("day.csv", c.text);
    try {
      Import({"day.csv"});
      ADD_FAILURE() << "no error";
    } catch (const CsvError& e) {
      EXPECT_EQ(e.file(), temp_.root() / "day.csv");
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_EQ(Files(temp_.root() / "work"), before);
  }
}

// While one import builds a folder's next store, a second is refused and
// changes nothing.
TEST_F(ArchiveImportTest, SecondImportIntoAFolderIsRefused) {
  temp_.Write("days.csv", DayLines({1301}, 0, 10));
  temp_.Write("more.csv", DayLines({1301}, 10, 5));
  Import({"days.csv"});
  Import({"days.csv"});  // the spare store exists from now on
  const auto before = Files(temp_.root() / "work");
  const StoreLock first_import((temp_.root() / "work" / ".store-spare").string() + "/");
  try {
    Import({"more.csv"});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kPermissionDenied);
  }
  EXPECT_EQ(Files(temp_.root() / "work"), before);
}

// A folder or a link to nothing in the archive's place is named as what it
// is, with or without --replace, and the working folder stays as it was.
TEST_F(ArchiveImportTest, ArchiveThatIsNoFileIsNamed) {
  namespace fs = std::filesystem;
  temp_.Write("days.csv", DayLines({1301}, 0, 10));
  const struct {
    const char* name;
    std::function<void(const fs::path& archive)> breakage;
    const char* says;
  } cases[] = {
      {"a folder", [](const fs::path& a) { fs::create_directory(a); }, "is a folder"},
      {"a link to nothing",
       [](const fs::path& a) { fs::create_symlink(a.parent_path() / "elsewhere.sqlite", a); },
       "which does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Import({"days.csv"});
    const fs::path archive = temp_.root() / "work" / "market.sqlite";
    fs::remove(archive);
    c.breakage(archive);
    const auto before = Files(temp_.root() / "work");
    for (const bool replace : {false, true}) {
      try {
        Import({"days.csv"}, "work", replace);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        const std::string what = e.what();
        EXPECT_TRUE(what.starts_with(archive.string() + ": ")) << what;
        EXPECT_NE(what.find(c.says), std::string::npos) << what;
        EXPECT_EQ(what.find("without a market archive"), std::string::npos) << what;
      }
      EXPECT_EQ(Files(temp_.root() / "work"), before);
    }
    fs::remove_all(temp_.root() / "work");
  }
}

// The archive keeps a name whole; the store's master list holds what its
// 16 bytes can, and a run takes the whole name from the archive.
TEST_F(ArchiveImportTest, FullNamesStayInTheArchive) {
  const std::string long_name = "三菱ＵＦＪフィナンシャル・グループ";
  temp_.Write("listing.csv", "8306," + long_name + ",T1\n1301,水産,T1\n");
  temp_.Write("days.csv", DayLines({1301, 8306}, 0, 5));
  const ImportSummary summary = Import({"days.csv"});
  EXPECT_EQ(summary.names_cut, 1u);

  Session session;
  ReadStartupFiles(session, temp_.root() / "work");
  EXPECT_EQ(FullName(session, "8306"), long_name);
  EXPECT_EQ(FullName(session, "1301"), "水産");
  EXPECT_EQ(FullName(session, "ABCD"), "");
  const RecordFile list = RecordFile::Read(session.data_path + "INDEX8", 20);
  const auto record = list.Record(306);
  EXPECT_EQ(SjisToUtf8(std::string(record.begin() + 4, record.end())), "三菱ＵＦＪフィナ");
}

// The data service's files go through the same archive: its 5-digit codes
// become the store's, an adjustment factor a split, null prices a day without
// trade, its market codes the store's; codes the store cannot hold are left out.
TEST_F(ArchiveImportTest, DataServiceFilesReachTheStore) {
  temp_.Write("daily.json", R"({"daily_quotes": [
    {"Date": "2024-01-04", "Code": "72030", "O": 2500, "H": 2550, "L": 2490, "C": 2530,
     "Vo": 1000000, "AdjFactor": 1},
    {"Date": "2024-01-05", "Code": "72030", "O": null, "H": null, "L": null, "C": null,
     "Vo": null, "AdjFactor": 1},
    {"Date": "2024-01-09", "Code": "72030", "O": 1260, "H": 1280, "L": 1250, "C": 1270,
     "Vo": 2000000, "AdjFactor": 0.5},
    {"Date": "2024-01-04", "Code": "130A0", "O": 100, "H": 110, "L": 95, "C": 105,
     "Vo": 100, "AdjFactor": 1}], "pagination_key": "next"})");
  temp_.Write("info.csv",
              "Date,Code,CoName,CoNameEn,Mkt,MktNm\n"
              "2024-01-04,72030,トヨタ自動車,TOYOTA,0111,プライム\n"
              "2024-01-04,130A0,新興,NEW,0113,グロース\n");
  ImportOptions options;
  options.daily_files = {temp_.root() / "daily.json"};
  options.listing_file = temp_.root() / "info.csv";
  options.out_dir = temp_.root() / "work";
  Progress quiet(false);
  const ImportSummary summary = ImportStore(options, quiet);
  EXPECT_EQ(summary.rows, 3u);
  ASSERT_EQ(summary.warnings.size(), 2u);
  for (const std::string& warning : summary.warnings) {
    EXPECT_NE(warning.find("130A0"), std::string::npos) << warning;
  }

  const MarketArchive archive(MarketArchive::PathIn(options.out_dir), MarketArchive::Mode::kRead);
  ASSERT_EQ(archive.Instruments().size(), 1u);
  EXPECT_EQ(archive.Instruments()[0].code, 7203);
  EXPECT_EQ(archive.Instruments()[0].market, "T1");
  std::vector<DatedBar> bars;
  archive.ForEachInstrument(0, [&](int code, std::span<const DatedBar> b) {
    EXPECT_EQ(code, 7203);
    bars.assign(b.begin(), b.end());
  });
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[1].bar.close, 0);  // no trade
  EXPECT_EQ(bars[2].bar.split_rate, 100);
  EXPECT_EQ(bars[2].bar.close, 1270);
  EXPECT_EQ(temp_.Read("work/store/T1Code.Tbl"), "7203\r\n");
}

// --replace starts over: bars of the earlier imports are gone.
TEST_F(ArchiveImportTest, ReplaceStartsOver) {
  temp_.Write("old.csv", DayLines({1301, 1332}, 0, 20));
  temp_.Write("new.csv", DayLines({1301}, 10, 10));
  Import({"old.csv"});
  Import({"new.csv"}, "work", /*replace=*/true);
  Import({"new.csv"}, "reference");
  EXPECT_EQ(StoreFiles(temp_.root() / "work"), StoreFiles(temp_.root() / "reference"));
}

// An import killed at any moment leaves a folder whose archive and store
// open, and the next import gives the store an uninterrupted one gives.
TEST_F(ArchiveImportTest, KilledImportLeavesAUsableFolder) {
  std::vector<int> codes;
  for (int code = 1301; code < 1301 + 250; ++code) codes.push_back(code);
  const std::string big = DayLines(codes, 5, 40);
  temp_.Write("big.csv", big);
  temp_.Write("first.csv", DayLines({1301, 1332}, 0, 5));
  Import({"first.csv", "big.csv"}, "reference");
  const auto reference = StoreFiles(temp_.root() / "reference");

  // One of the importer's inputs is a pipe the test holds open: the importer
  // waits in it for the rest of the file, and the kill lands there.
  const struct {
    const char* name;
    bool listing_in_pipe;   // else the daily file
    std::size_t bytes_fed;  // of the file in the pipe
  } moments[] = {
      {"reading the listing, before anything is on disk", true, 0},
      {"before the first bar", false, 0},
      {"in the middle of the bars", false, big.size() / 2},
      {"with the whole file fed, before its end", false, big.size()},
  };
  const std::string listing_text = temp_.Read("listing.csv");
  const std::string work = (temp_.root() / "work").string();
  const std::string pipe = (temp_.root() / "pipe.csv").string();
  const std::string file = (temp_.root() / "big.csv").string();
  const std::string listing = (temp_.root() / "listing.csv").string();
  for (const auto& m : moments) {
    SCOPED_TRACE(std::string("killed ") + m.name);
    fs::remove_all(work);
    Import({"first.csv"});
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string& daily_arg = m.listing_in_pipe ? file : pipe;
    const std::string& listing_arg = m.listing_in_pipe ? pipe : listing;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(DOVAR7_IMPORT_BINARY, DOVAR7_IMPORT_BINARY, "--quiet", "--daily", daily_arg.c_str(),
              "--listing", listing_arg.c_str(), "--out", work.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const int writer = ::open(pipe.c_str(), O_WRONLY);  // waits for the importer to open it
    ASSERT_GE(writer, 0);
    // Each write returns once the importer has taken all but a pipe's
    // buffer of it, so it is still reading when the kill comes.
    const std::string_view fed =
        std::string_view(m.listing_in_pipe ? listing_text : big).substr(0, m.bytes_fed);
    for (std::size_t done = 0; done < fed.size();) {
      const ssize_t n = ::write(writer, fed.data() + done, fed.size() - done);
      ASSERT_GT(n, 0) << std::strerror(errno);
      done += static_cast<std::size_t>(n);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(writer);

    Session session;
    ReadStartupFiles(session, work);
    LoadStartupCalendar(session);
    EXPECT_FALSE(MarketArchive(MarketArchive::PathIn(work), MarketArchive::Mode::kRead)
                     .TradingDays()
                     .empty());
    Import({"big.csv"});
    EXPECT_EQ(StoreFiles(work), reference);
  }
}

}  // namespace
}  // namespace dovar7::tools
