#include "store/market_archive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace dovar7 {
namespace {

using dovar7::testing::TempFolder;

BarRecord Bar(float close, std::int16_t split = 0) {
  return {close - 1, close + 1, close - 2, close, close * 10, split};
}

// The archive's bars up to `end_date`, by code and day, as closes.
std::map<int, std::map<std::int32_t, float>> Closes(const MarketArchive& archive,
                                                    std::int32_t end_date = 0) {
  std::map<int, std::map<std::int32_t, float>> closes;
  archive.ForEachInstrument(end_date, [&](int code, std::span<const DatedBar> bars) {
    std::int32_t previous = 0;
    for (const DatedBar& b : bars) {
      EXPECT_GT(b.date, previous) << "code " << code;
      previous = b.date;
      closes[code][b.date] = b.bar.close;
    }
  });
  return closes;
}

// Bars come back by code and day, whatever order the batches held them in;
// a later bar of a code and day replaces the earlier one, within a batch and
// across batches, in a new archive and in one reopened for an update.
TEST(MarketArchiveTest, LaterBarsReplaceEarlierOnes) {
  TempFolder temp;
  const std::filesystem::path path = temp.root() / "market.sqlite";
  {
    MarketArchive archive(path, MarketArchive::Mode::kCreate);
    archive.Begin();
    BarBatch batch;
    batch.Add(1302, {20250930, Bar(50)});
    batch.Add(1301, {20251001, Bar(11)});
    batch.Add(1301, {20250930, Bar(10)});
    batch.Add(1301, {20251001, Bar(12)});  // the later of one day
    archive.Write(batch);
    EXPECT_TRUE(batch.empty());
    batch.Add(1301, {20251002, Bar(13)});
    batch.Add(1302, {20250930, Bar(51)});  // replaces a written bar
    archive.Write(batch);
    archive.Commit();
  }
  const std::map<int, std::map<std::int32_t, float>> first = {
      {1301, {{20250930, 10}, {20251001, 12}, {20251002, 13}}},
      {1302, {{20250930, 51}}},
  };
  EXPECT_EQ(Closes(MarketArchive(path, MarketArchive::Mode::kRead)), first);

  MarketArchive archive(path, MarketArchive::Mode::kUpdate);
  archive.Begin();
  BarBatch batch;
  batch.Add(1301, {20251001, Bar(99, 100)});
  batch.Add(1303, {20251101, Bar(7)});
  archive.Write(batch);
  archive.Commit();
  const auto after = Closes(archive);
  EXPECT_EQ(after.at(1301).at(20251001), 99);
  EXPECT_EQ(after.at(1303).at(20251101), 7);
  EXPECT_EQ(archive.BarCount(), 5u);

  // The end date cuts each code's bars, months and days alike.
  const auto until_october_first = Closes(archive, 20251001);
  EXPECT_EQ(until_october_first.count(1303), 0u);
  EXPECT_EQ(until_october_first.at(1301).size(), 2u);
  EXPECT_TRUE(archive.HasBars(1303));
  EXPECT_FALSE(archive.HasBars(1303, 20251031));
  EXPECT_TRUE(archive.HasBars(1301, 20250930));
  EXPECT_FALSE(archive.HasBars(1301, 20250929));
}

// A transaction that is not committed leaves nothing; instruments and days
// are kept as put.
TEST(MarketArchiveTest, UncommittedWritesLeaveNothing) {
  TempFolder temp;
  const std::filesystem::path path = temp.root() / "market.sqlite";
  {
    MarketArchive archive(path, MarketArchive::Mode::kCreate);
    archive.Begin();
    archive.PutInstrument({1301, "三菱ＵＦＪフィナンシャル・グループ", "T1"});
    archive.PutTradingDay(20250930);
    archive.Commit();
  }
  {
    MarketArchive archive(path, MarketArchive::Mode::kUpdate);
    archive.Begin();
    archive.PutInstrument({1301, "cut", "T2"});
    archive.PutTradingDay(20251001);
    BarBatch batch;
    batch.Add(1301, {20251001, Bar(1)});
    archive.Write(batch);
  }  // no commit
  const MarketArchive archive(path, MarketArchive::Mode::kRead);
  ASSERT_EQ(archive.Instruments().size(), 1u);
  EXPECT_EQ(archive.Instruments()[0].name, "三菱ＵＦＪフィナンシャル・グループ");
  EXPECT_EQ(archive.TradingDays(), std::vector<std::int32_t>{20250930});
  EXPECT_EQ(archive.BarCount(), 0u);
  EXPECT_TRUE(ArchivedNames(temp.root()).at(1301).starts_with("三菱"));
}

// A file that is not an archive of this layout is refused, named, and left
// as it was.
TEST(MarketArchiveTest, ForeignFilesAreRefused) {
  TempFolder temp;
  temp.Write("text.sqlite", "not a database at all, just some text of some length...");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((temp.root() / "other.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  { MarketArchive archive(temp.root() / "later.sqlite", MarketArchive::Mode::kCreate); }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((temp.root() / "later.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"missing.sqlite", "no market archive there"},
      {"text.sqlite", "not"},
      {"other.sqlite", "is not a market archive"},
      {"later.sqlite", "has the archive layout 99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      MarketArchive archive(temp.root() / c.file, MarketArchive::Mode::kUpdate);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find((temp.root() / c.file).string()), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(ArchivedNames(temp.root()).empty());
}

// What stands beside or in place of an intact archive is named as the
// problem, with what it is and what to do; the archive is called foreign or
// damaged only when SQLite finds it so.
TEST(MarketArchiveTest, MessagesNameTheFileAtFault) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(const fs::path& archive)> breakage;
    const char* file;  // the file the message starts with
    std::vector<const char*> says;
  } cases[] = {
      {"log a folder",
       [](const fs::path& a) { fs::create_directory(a.string() + "-wal"); },
       "market.sqlite-wal: ",
       {"is a folder", "write-ahead log", "itself is intact", "move"}},
      {"log index a link",
       [](const fs::path& a) { fs::create_symlink(a.parent_path() / "x", a.string() + "-shm"); },
       "market.sqlite-shm: ",
       {"is a symbolic link", "log index", "itself is intact"}},
      {"archive a folder",
       [](const fs::path& a) {
         fs::remove(a);
         fs::create_directory(a);
       },
       "market.sqlite: ",
       {"is a folder, not a market archive file"}},
      {"archive a link to nothing",
       [](const fs::path& a) {
         fs::remove(a);
         fs::create_symlink(a.parent_path() / "gone.sqlite", a);
       },
       "market.sqlite: ",
       {"symbolic link to", "gone.sqlite, which does not exist"}},
      {"archive of text",
       [](const fs::path& a) {
         fs::remove(a);
         std::ofstream(a) << std::string(4096, 'x');
       },
       "market.sqlite: ",
       {"is not a market archive (file is not a database)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path path = temp.root() / "market.sqlite";
    {
      MarketArchive archive(path, MarketArchive::Mode::kCreate);
      archive.Begin();
      archive.PutTradingDay(20250930);
      archive.Commit();
    }
    c.breakage(path);
    for (const auto mode : {MarketArchive::Mode::kRead, MarketArchive::Mode::kUpdate}) {
      try {
        MarketArchive archive(path, mode);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        const std::string what = e.what();
        EXPECT_TRUE(what.starts_with((temp.root() / c.file).string())) << what;
        for (const char* part : c.says) EXPECT_NE(what.find(part), std::string::npos) << what;
        EXPECT_EQ(what.find("damaged"), std::string::npos) << what;
      }
    }
  }
}

// A write past the file-size limit (its signal ignored, as the programs do)
// is the classic error 61 with the reason in words, not "disk I/O error".
TEST(MarketArchiveTest, FileSizeLimitIsNamed) {
  TempFolder temp;
  const std::filesystem::path path = temp.root() / "market.sqlite";
  { MarketArchive archive(path, MarketArchive::Mode::kCreate); }
  const auto write_past_the_limit = [&path] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 * 1024, 256 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      MarketArchive archive(path, MarketArchive::Mode::kUpdate);
      archive.Begin();
      BarBatch batch;
      for (int code = 1301; code < 3301; ++code) {
        for (std::int32_t day = 20250901; day <= 20250930; ++day) batch.Add(code, {day, Bar(1)});
      }
      archive.Write(batch);
      archive.Commit();
    } catch (const Error& e) {
      std::fprintf(stderr, "%d %s\n", e.number(), e.what());
      std::exit(1);
    }
    std::exit(0);
  };
  EXPECT_EXIT(write_past_the_limit(), ::testing::ExitedWithCode(1),
              "61 61: .*ファイルサイズの上限を超えました。.*market.sqlite");
}

}  // namespace
}  // namespace dovar7
