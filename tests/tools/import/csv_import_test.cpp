/*
 * Checks the CSV importer by building a store from a small daily file and a Shift-JIS listing,
 * then reading it back the way the program does: startup files, the calendar load, the bar loader
 * and split adjustment. The fixture writes both inputs and the options once per test. Import runs
 * ImportStore, keeps its summary and the loaded date list in members, and returns the session that
 * Load then reuses for each code and time frame. The tests without the fixture build their own
 * temporary folders, and most tests end by checking that only the input files remain beside the
 * output path.
 */
#include "import/csv_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run/calendar.h"
#include "run/startup.h"
#include "store/bar_loader.h"
#include "store/market_name.h"
#include "store/search_universe.h"
#include "store/split_adjustment.h"
#include "store/store_lock.h"
#include "testing/expectations.h"
#include "testing/folder_files.h"
#include "testing/silent_observer.h"
#include "testing/test_store.h"
#include "util/record_file.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::FolderSnapshot;
using dovar7::testing::NamesIn;
using dovar7::testing::TempStore;
namespace fs = std::filesystem;

// Twelve trading days from Monday 22 September to Wednesday 8 October 2025
// (Tuesday 23 September, a holiday, is missing): 1301 with a day without
// trade and a day without volume; 1302 with a 1:2 split on 25 September and
// no bars after 29 September. A byte-order mark, a header and all three date
// forms.
constexpr const char* kDailyCsv =
    "\xEF\xBB\xBF"
    "code,date,open,high,low,close,volume,split\n"
    "1301,2025-09-22,100,105,99,104,1000\n"
    "1301,20250924,104,108,103,107,1100\n"
    "1301,2025/09/25,107,110,106,109,1200,\n"
    "1301,2025-09-26,109,109,101,102,900\n"
    "1301,2025-09-29,102,103,98,99,800\n"
    "1301,2025-09-30,99,101,97,100,700\n"
    "1301,2025-10-01,100,106,100,105,1500\n"
    "1301,2025-10-02,0,0,0,0,0\n"
    "1301,2025-10-03,105,107,104,106,1000\n"
    "1301,2025-10-06,106,112,105,111,2000\n"
    "1301,2025-10-07,111,111,108,109,1300\n"
    "1301,2025-10-08,109,110,107,108,0\n"
    "\n"
    "1302,2025-09-22,400,410,395,408,500\r\n"
    "1302,2025-09-24,408,412,404,410,600,0\r\n"
    "1302,2025-09-25,205,207,203,206,1400,100\r\n"
    "1302,2025-09-26,206,208,204,207,1000\r\n"
    "1302,2025-09-29,207,209,205,208,900\r\n";

// Shift-JIS, with a header and a half-width katakana name.
const std::string kListingCsv = Utf8ToSjis(
    "コード,銘柄名,市場\r\n"
    "1301,東洋水産,T1\r\n"
    "1302,\"ﾃｽﾄ建設\",J7\r\n");

class CsvImportTest : public ::testing::Test {
 protected:
  // Every fixture test starts from the same two inputs and an output folder that does not exist
  // yet; a test changes options_ before calling Import.
  void SetUp() override {
    temp_.Write("daily.csv", kDailyCsv);
    temp_.Write("listing.csv", kListingCsv);
    options_.daily_files = {temp_.root() / "daily.csv"};
    options_.listing_file = temp_.root() / "listing.csv";
    options_.out_dir = temp_.root() / "out";
  }

  // Imports and opens the result as the program does: "driver", "comtype.tbl"
  // and the calendar load.
  Session Import() {
    Progress quiet(false);
    // The summary is kept so that tests can check its dates and counts after the session is built.
    summary_ = ImportStore(options_, quiet);
    Session session;
    ReadStartupFiles(session, options_.out_dir);
    // The selected index of dates_ sits one below the slot of the day it names, which is why the
    // end-date tests read day_date at selected + 1.
    dates_ = LoadStartupCalendar(session);
    return session;
  }

  // Load sets the code and time frame on the shared session, loads the bars and adjusts them for
  // splits in place, then returns them by value. Each call overwrites session.bars, so take what
  // you need from one call before making the next.
  static BarSeries Load(Session& session, float code, std::int16_t time_frame) {
    session.code_value = code;
    session.time_frame = time_frame;
    LoadStockBars(session);
    AdjustForSplits(session.bars);
    return session.bars;
  }

  TempStore temp_;
  ImportOptions options_;
  ImportSummary summary_;
  DateList dates_;
};

// The twelve file days fill slots 284 to 295 of day_date, one slot per trading day (22, 24, 25,
// 26, 29 and 30 September; 1, 2, 3, 6, 7 and 8 October). A padding weekday sits at 283, and the
// weekdays 9, 10, 13, 14 and 15 October sit at 296 to 300.
TEST_F(CsvImportTest, CalendarsRunPastTheNewestDay) {
  Session session = Import();
  EXPECT_EQ(summary_.newest_date, 20251008);
  // The file has no 1001 lines, so the importer makes the reference itself.
  EXPECT_TRUE(summary_.synthesized_reference);
  // data_path is the absolute store folder with a trailing slash, the same form used for the
  // StoreLock and the KENKUBUN.TBL path below.
  EXPECT_EQ(session.data_path, fs::absolute(options_.out_dir).string() + "/store/");

  const CalendarTables& c = session.calendar;
  struct Case {
    const char* name;
    const std::int32_t* table;
    int slot;
    std::int32_t want;
  };
  // Week 296 covers 22 to 26 September and is dated the 26th. Week 298 is dated Friday 10 October,
  // a future weekday, because trading in that week ended on the 8th. The future month at 299 is
  // dated Monday 3 November because 1 November is a Saturday.
  const Case cases[] = {
      {"padding weekday before the file", c.day_date.data(), 283, 20250919},
      {"first day of the file", c.day_date.data(), 284, 20250922},
      {"the holiday is no slot", c.day_date.data(), 285, 20250924},
      {"day without trade is a slot", c.day_date.data(), 291, 20251002},
      {"newest day", c.day_date.data(), 295, 20251008},
      {"first future weekday", c.day_date.data(), 296, 20251009},
      {"last future weekday", c.day_date.data(), 300, 20251015},
      {"padding week", c.week_date_exact.data(), 295, 20250919},
      {"week dated by its last trading day", c.week_date_exact.data(), 296, 20250926},
      {"week of the newest day, ended by future weekdays", c.week_date_exact.data(), 298, 20251010},
      {"last future week", c.week_date_exact.data(), 300, 20251024},
      {"padding month", c.month_date_exact.data(), 296, 20250801},
      {"month dated by its first trading day", c.month_date_exact.data(), 297, 20250901},
      {"month of the newest day", c.month_date_exact.data(), 298, 20251001},
      {"future month", c.month_date_exact.data(), 299, 20251103},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.table[k.slot], k.want);
  }
  // The short form drops the century and is a float: 20251008 becomes 251008.
  EXPECT_EQ(c.day_date_short[295], 251008.0f);

  // The newest day is selected and maps to the week and month holding it.
  EXPECT_EQ(dates_.selected, 294);
  float week_slot = 0, month_slot = 0;
  // The newest day, slot 295, falls in week 298 (6 to 10 October) and in month 298 (October).
  WeekBarOfDay(c, 295, week_slot);
  MonthBarOfDay(c, 295, month_slot);
  EXPECT_EQ(week_slot, 298.0f);
  EXPECT_EQ(month_slot, 298.0f);
}

TEST_F(CsvImportTest, BarsAreAggregatedAndAligned) {
  Session session = Import();
  // The split of 100 on 25 September halves 1302's earlier prices. On the daily bars, 24
  // September's 408, 412, 404, 410 load as 204, 206, 202, 205, and its volume stays at 600. Inside
  // the split's week the earlier volumes are doubled instead: 1000 + 1200 + 1400 + 1000 = 4600.
  // The month adds 29 September's 900, for 5500.
  struct Case {
    const char* name;
    float code;
    std::int16_t time_frame;
    int slot;
    BarRecord want;  // adjusted prices, loaded volume, split rate
  };
  // A week or month takes the first open, the last close, the extreme high and low, and the sum of
  // the file's volumes. Week 296 of 1301 is 100, 110, 99, 102 with 1000 + 1100 + 1200 + 900 =
  // 4200. Days without trade or volume load with volume 1 on the daily bars but add nothing to a
  // week, so week 297 sums to 4000 and week 298 to 3300.
  const Case cases[] = {
      {"daily", 1301, kDaily, 284, {100, 105, 99, 104, 1000, 0}},
      {"day without trade takes the day before", 1301, kDaily, 291, {100, 106, 100, 105, 1, 0}},
      {"day without volume", 1301, kDaily, 295, {109, 110, 107, 108, 1, 0}},
      {"week", 1301, kWeekly, 296, {100, 110, 99, 102, 4200, 0}},
      {"week with a day without trade", 1301, kWeekly, 297, {102, 107, 97, 106, 4000, 0}},
      {"week of the newest day", 1301, kWeekly, 298, {106, 112, 105, 108, 3300, 0}},
      {"month", 1301, kMonthly, 297, {100, 110, 97, 100, 5700, 0}},
      {"month of the newest day", 1301, kMonthly, 298, {100, 112, 100, 108, 5800, 0}},
      {"day before the split, adjusted", 1302, kDaily, 285, {204, 206, 202, 205, 600, 0}},
      {"split day", 1302, kDaily, 286, {205, 207, 203, 206, 1400, 100}},
      // Days before the split are brought to the new scale inside the week.
      {"week of the split", 1302, kWeekly, 296, {200, 208, 197.5f, 207, 4600, 100}},
      {"month of the split", 1302, kMonthly, 297, {200, 209, 197.5f, 208, 5500, 100}},
      {"index: first day", 1001, kDaily, 284, {1000, 1000, 1000, 1000, 1500, 0}},
      {"index: mean of the ratios",
       1001,
       kDaily,
       285,
       {1000, static_cast<float>(1016.87), 1000, static_cast<float>(1016.87), 1700, 0}},
      {"index: split-adjusted ratio",
       1001,
       kDaily,
       286,
       {static_cast<float>(1016.87), static_cast<float>(1028.86), static_cast<float>(1016.87),
        static_cast<float>(1028.86), 2600, 0}},
  };
  // The made-up reference starts at 1000 and moves by the mean of the codes' close-to-close
  // ratios, with open at the previous close and volumes summed. On 24 September, (107/104 +
  // 410/408) / 2 gives 1016.87, with volume 1100 + 600 = 1700. On the split day 1302's previous
  // close counts as 205, so 1016.87 × (109/107 + 206/205) / 2 gives 1028.86.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const BarSeries bars = Load(session, k.code, k.time_frame);
    EXPECT_EQ(bars.adj_open[k.slot], k.want.open);
    EXPECT_EQ(bars.adj_high[k.slot], k.want.high);
    EXPECT_EQ(bars.adj_low[k.slot], k.want.low);
    EXPECT_EQ(bars.adj_close[k.slot], k.want.close);
    EXPECT_EQ(bars.volume[k.slot], k.want.volume);
    EXPECT_EQ(bars.split_rate[k.slot], k.want.split_rate);
  }

  // first_bar and last_bar are the slots of a code's first and last bars; 1302 stops on 29
  // September, which is slot 288.
  struct Markers {
    const char* name;
    float code;
    std::int16_t time_frame;
    float first_bar, last_bar;
  };
  const Markers markers[] = {
      {"1301 daily", 1301, kDaily, 284, 295},      {"1301 weekly", 1301, kWeekly, 296, 298},
      {"1301 monthly", 1301, kMonthly, 297, 298},  {"1302 ends early", 1302, kDaily, 284, 288},
      {"reference index", 1001, kDaily, 284, 295},
  };
  for (const Markers& m : markers) {
    SCOPED_TRACE(m.name);
    const BarSeries bars = Load(session, m.code, m.time_frame);
    EXPECT_EQ(bars.first_bar, m.first_bar);
    EXPECT_EQ(bars.last_bar, m.last_bar);
  }
}

TEST_F(CsvImportTest, ListingsReachTheUniverseAndMarketNames) {
  Session session = Import();
  testing::SilentObserver observer(testing::FailOnMessage);
  BuildSearchUniverse(session.data_path, {}, observer);
  // Each universe record holds the code in its first 4 bytes and the Shift-JIS name in the next
  // 20, padded with spaces. Records are numbered from 1 and here come in the order 1001, 1301,
  // 1302.
  const RecordFile universe =
      RecordFile::Read(session.data_path + "KENKUBUN.TBL", kUniverseRecordSize);
  struct Case {
    const char* code;
    std::string name;  // 20 characters
  };
  // The padding follows the Shift-JIS length of the name: four full-width characters take 8 bytes
  // and get 12 spaces. The reference the importer made is named 合成指数.
  const Case cases[] = {
      {"1001", "合成指数" + std::string(12, ' ')},
      {"1301", "東洋水産" + std::string(12, ' ')},
      {"1302", "ﾃｽﾄ建設" + std::string(13, ' ')},  // 7 bytes of Shift-JIS
  };
  ASSERT_EQ(universe.record_count(), std::size(cases));
  for (std::size_t n = 1; n <= std::size(cases); ++n) {
    const Case& c = cases[n - 1];
    SCOPED_TRACE(c.code);
    const auto* record = reinterpret_cast<const char*>(universe.Record(n).data());
    EXPECT_EQ(SjisToUtf8({record, 4}), c.code);
    EXPECT_EQ(SjisToUtf8({record + 4, 20}), c.name);
  }
  // Market names follow the listing's market column; 1001 has no market and reads back as "0".
  EXPECT_EQ(MarketName(session.data_path, 1301), "プライム");
  EXPECT_EQ(MarketName(session.data_path, 1302), "ＪＡＳＭＭ");
  EXPECT_EQ(MarketName(session.data_path, 1001), "0");
}

// --end-date: the date list ends on that day, later lines are left out, and
// the summary names the days the date list can screen.
TEST_F(CsvImportTest, EndDateEndsTheDateList) {
  // The five 1301 lines from 2 to 8 October fall after the end date, and 1302 has none after 29
  // September, so rows_after_end is 5.
  options_.end_date = 20251001;
  Session session = Import();
  EXPECT_EQ(summary_.newest_date, 20251001);
  EXPECT_EQ(summary_.rows_after_end, 5u);
  EXPECT_EQ(summary_.oldest_daily_date, 20250922);
  EXPECT_EQ(session.calendar.day_date[static_cast<std::size_t>(dates_.selected) + 1], 20251001);
}

// --replace on an imported folder: the store is the new one, the user's own
// files stay, nothing is left beside the folder.
TEST_F(CsvImportTest, ReplaceRefreshesTheStoreInPlace) {
  // The first import ends on 1 October, so the replacing import below has to move the newest day
  // forward to 8 October.
  options_.end_date = 20251001;
  Import();
  // A result file in the working folder and a file inside its store are written by hand between
  // the imports, and replace must keep both.
  temp_.Write("out/DOVar7.TXT", "earlier result");
  temp_.Write("out/store/Myfund1.txt", "1301\r\n");
  options_.end_date = 0;
  options_.replace = true;
  Session session = Import();
  EXPECT_EQ(summary_.newest_date, 20251008);
  EXPECT_EQ(session.calendar.day_date[static_cast<std::size_t>(dates_.selected) + 1], 20251008);
  EXPECT_EQ(temp_.Read("out/DOVar7.TXT"), "earlier result");
  EXPECT_EQ(temp_.Read("out/store/Myfund1.txt"), "1301\r\n");
  // Only the inputs and out remain, so the replace leaves no staging folder beside out.
  EXPECT_EQ(NamesIn(temp_.root()), (std::vector<std::string>{"daily.csv", "listing.csv", "out"}));
}

// A refresh that fails, while reading the new lines or after the new store is
// built, leaves the old store as it was and nothing beside it.
TEST_F(CsvImportTest, FailedRefreshLeavesTheOldStoreWhole) {
  Import();
  const std::map<std::string, std::string> before =
      FolderSnapshot(temp_.root() / "out", ".store-spare");
  const struct {
    const char* name;
    bool bad_line;
    bool store_in_use;
  } cases[] = {
      {"malformed last line", true, false},
      {"store in use by a run", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case adds a 9 October bar for 1302. In the first case its high "1x" makes parsing fail;
    // in the second the line is valid, and only the lock makes the refresh fail.
    temp_.Write("daily.csv", std::string(kDailyCsv) + (c.bad_line ? "1302,2025-10-09,1,1x,1,1,1\n"
                                                                  : "1302,2025-10-09,1,1,1,1,1\n"));
    options_.replace = true;
    std::optional<StoreLock> lock;
    // The lock is taken on the store path in the trailing-slash form of data_path while
    // ImportStore runs.
    if (c.store_in_use) lock.emplace((temp_.root() / "out" / "store").string() + "/");
    Progress quiet(false);
    EXPECT_ANY_THROW(ImportStore(options_, quiet));
    EXPECT_EQ(FolderSnapshot(temp_.root() / "out", ".store-spare"), before);
    EXPECT_EQ(NamesIn(temp_.root()), (std::vector<std::string>{"daily.csv", "listing.csv", "out"}));
  }
}

// A malformed line stops the import with the file, the line and the reason,
// and leaves nothing behind: no output folder, no staging folder beside it.
TEST(CsvImportErrorTest, MalformedLineLeavesNothingBehind) {
  const std::string header = "code,date,open,high,low,close,volume\n";
  const std::string good = "1301,2025-10-08,109,110,107,108,100\n";
  const std::string listing = "1301,name,T1\n";
  struct Case {
    const char* name;
    std::string daily, listing;
    TextEncoding encoding;
    const char* file;
    std::size_t line;
    std::string reason;  // a part of it
  };
  const Case cases[] = {
      {"no such day", header + "1301,2025-02-29,1,1,1,1,1\n", listing, TextEncoding::kAuto,
       "daily.csv", 2, "date \"2025-02-29\""},
      {"too few fields", good + "1301,2025-10-09,1,1,1,1\n", listing, TextEncoding::kAuto,
       "daily.csv", 2, "found 6"},
      {"code below 1001", header + "\n" + "999,2025-10-08,1,1,1,1,1\n", listing,
       TextEncoding::kAuto, "daily.csv", 3, "code \"999\""},
      {"alphanumeric code", header + "130A,2025-10-08,1,1,1,1,1\n", listing, TextEncoding::kAuto,
       "daily.csv", 2, "code \"130A\""},
      {"alphanumeric code on the first line", "130A,2025-10-08,1,1,1,1,1\n", listing,
       TextEncoding::kAuto, "daily.csv", 1, "code \"130A\""},
      {"price not a number", header + "1301,2025-10-08,1,1x,1,1,1\n", listing, TextEncoding::kAuto,
       "daily.csv", 2, "high \"1x\" is not a number"},
      {"high below close", header + "1301,2025-10-08,100,101,99,102,1\n", listing,
       TextEncoding::kAuto, "daily.csv", 2, "out of order"},
      {"some prices zero", header + "1301,2025-10-08,0,101,99,100,1\n", listing,
       TextEncoding::kAuto, "daily.csv", 2, "all be above 0"},
      {"negative volume", header + "1301,2025-10-08,1,1,1,1,-5\n", listing, TextEncoding::kAuto,
       "daily.csv", 2, "volume \"-5\" is below 0"},
      {"split rate of -100", header + "1301,2025-10-08,1,1,1,1,1,-100\n", listing,
       TextEncoding::kAuto, "daily.csv", 2, "split rate \"-100\""},
      {"the same day twice", header + good + "1302,2025-10-08,1,1,1,1,1\n" + good, listing,
       TextEncoding::kAuto, "daily.csv", 4, "a second bar of code 1301 on 2025-10-08 in this file"},
      {"only a header", header, listing, TextEncoding::kAuto, "daily.csv", 0, "no daily bars"},
      {"quote not closed", good, "1301,\"name,T1\n", TextEncoding::kAuto, "listing.csv", 1,
       "not closed"},
      {"market code too long", good, "code,name,market\n1301,name,T12\n", TextEncoding::kAuto,
       "listing.csv", 2, "market code \"T12\""},
      {"code listed twice", good, listing + "1302,x,T2\n" + listing, TextEncoding::kAuto,
       "listing.csv", 3, "first on line 1"},
      {"Shift-JIS read as UTF-8", good, "1301,\x93\x8C\x97\x6D,T1\n", TextEncoding::kUtf8,
       "listing.csv", 1, "not valid UTF-8"},
      {"not Shift-JIS either", good, "1301,ok,T1\n1302,\x81\x20,T1\n", TextEncoding::kShiftJis,
       "listing.csv", 2, "not valid Shift-JIS"},
      {"Shift-JIS line in a UTF-8 file", good,
       "1301,東洋水産,T1\n" + Utf8ToSjis("1302,テスト,T2\n"), TextEncoding::kAuto, "listing.csv", 2,
       "not valid UTF-8"},
      {"huge field quoted to 80 characters",
       header + "1301,2025-10-08," + std::string(1 << 16, '7') + "x,1,1,1,1\n", listing,
       TextEncoding::kAuto, "daily.csv", 2,
       "open \"" + std::string(80, '7') + "...\" is not a number"},
      {"newest day beyond the calendars", header + good + "1301,2090-01-04,1,1,1,1,1\n", listing,
       TextEncoding::kAuto, "daily.csv", 3, "date 2090-01-04 is the newest day"},
      {"newest day before the calendars", header + "1301,1990-01-04,1,1,1,1,1\n", listing,
       TextEncoding::kAuto, "daily.csv", 2, "date 1990-01-04 is the newest day"},
      {"price that rounds to 0", header + "1301,2025-10-08,1e-300,1e-300,1e-300,1e-300,1\n",
       listing, TextEncoding::kAuto, "daily.csv", 2, "open \"1e-300\" rounds to 0"},
      {"name character outside Shift-JIS", good, "1301,名前\xF0\x9F\x98\x80,T1\n",
       TextEncoding::kAuto, "listing.csv", 1, "a character that Shift-JIS lacks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore temp;
    temp.Write("daily.csv", c.daily);
    temp.Write("listing.csv", c.listing);
    ImportOptions options;
    options.daily_files = {temp.root() / "daily.csv"};
    options.listing_file = temp.root() / "listing.csv";
    // None of the output folder's parents exist, so a failing import must not leave even them
    // behind.
    options.out_dir = temp.root() / "new" / "parents" / "out";
    options.encoding = c.encoding;
    Progress quiet(false);
    try {
      ImportStore(options, quiet);
      ADD_FAILURE() << "no error";
    } catch (const CsvError& e) {
      EXPECT_EQ(e.file(), temp.root() / c.file);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
      // The reason stays under 300 characters even for the 65536-character field, which is quoted
      // by its first 80 characters followed by "...".
      EXPECT_LT(e.reason().size(), 300u);
      // what() starts with the file, then ":" and the line when the line is above 0, then ": ".
      const std::string where =
          (temp.root() / c.file).string() + (c.line > 0 ? ":" + std::to_string(c.line) : "") + ": ";
      EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
    }
    EXPECT_EQ(NamesIn(temp.root()), (std::vector<std::string>{"daily.csv", "listing.csv"}));
  }
}

TEST(CsvImportErrorTest, LenientStoresWhatTheStoreCanHoldAndWarns) {
  TempStore temp;
  // The second line's prices of 1e-300 round to 0, and the name's emoji has no Shift-JIS form.
  // Lenient mode turns each of these into a warning instead of an error: the bar is kept as a day
  // without trade, and the emoji is written as '?'.
  temp.Write("daily.csv",
             "1301,2025-10-07,100,101,99,100,5\n1301,2025-10-08,1e-300,1e-300,1e-300,1e-300,1\n");
  temp.Write("listing.csv", "1301,名前\xF0\x9F\x98\x80,T1\n");
  ImportOptions options;
  options.daily_files = {temp.root() / "daily.csv"};
  options.listing_file = temp.root() / "listing.csv";
  options.out_dir = temp.root() / "out";
  options.lenient = true;
  Progress quiet(false);
  const ImportSummary summary = ImportStore(options, quiet);
  const std::string daily_at = options.daily_files[0].string() + ":2: ";
  const std::string listing_at = options.listing_file.string() + ":1: ";
  // The listing is read first.
  ASSERT_EQ(summary.warnings.size(), 2u);
  EXPECT_EQ(summary.warnings[0].rfind(listing_at, 0), 0u) << summary.warnings[0];
  EXPECT_EQ(summary.warnings[1].rfind(daily_at, 0), 0u) << summary.warnings[1];
  EXPECT_NE(summary.warnings[1].find("day without trade"), std::string::npos);

  Session session;
  ReadStartupFiles(session, options.out_dir);
  LoadStartupCalendar(session);
  session.code_value = 1301;
  LoadStockBars(session);
  const int newest = static_cast<int>(session.bars.last_bar);
  // The newest bar is loaded as 7 October's, with its close of 100.
  EXPECT_EQ(session.bars.raw_close[newest], 100.0f) << "the newest bar must be the day before";
  EXPECT_EQ(temp.Read("out/store/INDEX1").substr(20 * 300 + 4, 5), Utf8ToSjis("名前?"));
}

// A folder given as the daily file, or a path that does not exist, fails with that path in
// e.file(), and out is never created.
TEST(CsvImportErrorTest, InputThatIsNoFileIsNamed) {
  TempStore temp;
  temp.Write("listing.csv", "1301,name,T1\n");
  const struct {
    const char* name;
    fs::path daily;
    const char* reason;
  } cases[] = {
      {"folder", temp.root(), "is a folder"},
      {"missing", temp.root() / "nowhere.csv", "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOptions options;
    options.daily_files = {c.daily};
    options.listing_file = temp.root() / "listing.csv";
    options.out_dir = temp.root() / "out";
    Progress quiet(false);
    try {
      ImportStore(options, quiet);
      ADD_FAILURE() << "no error";
    } catch (const CsvError& e) {
      EXPECT_EQ(e.file(), c.daily);
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
    }
    EXPECT_EQ(NamesIn(temp.root()), std::vector<std::string>{"listing.csv"});
  }
}

TEST(CsvImportErrorTest, InterruptionBeforeWritingCreatesNothing) {
  TempStore temp;
  temp.Write("daily.csv", "1301,2025-10-08,1,1,1,1,1\n");
  temp.Write("listing.csv", "1301,name,T1\n");
  // The interruption is requested before ImportStore starts, so the import throws
  // ImportInterrupted before it creates new or out.
  Interruption interruption;
  EXPECT_TRUE(interruption.Request(2));
  ImportOptions options;
  options.daily_files = {temp.root() / "daily.csv"};
  options.listing_file = temp.root() / "listing.csv";
  options.out_dir = temp.root() / "new" / "out";
  options.interruption = &interruption;
  Progress quiet(false);
  EXPECT_THROW(ImportStore(options, quiet), ImportInterrupted);
  EXPECT_EQ(NamesIn(temp.root()), (std::vector<std::string>{"daily.csv", "listing.csv"}));
}

TEST(CsvImportErrorTest, InterruptedProgramLeavesNothingBehind) {
  // The daily file is a FIFO: once the program has opened it, it waits for
  // data, and Ctrl-C reaches it at that point.
  TempStore temp;
  temp.Write("listing.csv", "1301,name,T1\n");
  const fs::path fifo = temp.root() / "daily.csv";
  // mkfifo turns daily.csv into a named pipe; opening it for writing below blocks until the child
  // opens it for reading.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = (temp.root() / "new" / "out").string();
  const std::string listing = (temp.root() / "listing.csv").string();
  // The child execs the import binary; _exit(127) runs only when execl fails, so the child never
  // returns into the test.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(DOVAR7_IMPORT_BINARY, DOVAR7_IMPORT_BINARY, "--quiet", "--daily", fifo.c_str(),
            "--listing", listing.c_str(), "--out", out.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int writer = ::open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
  ASSERT_GE(writer, 0);
  ::kill(pid, SIGINT);
  int status = 0;
  // The writing end stays open until the child is reaped, so the child cannot reach end of file
  // before the signal arrives.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(writer);
  // The program must catch SIGINT and exit with 128 + SIGINT = 130 rather than die by the signal,
  // and it must leave nothing behind.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  EXPECT_EQ(NamesIn(temp.root()), (std::vector<std::string>{"daily.csv", "listing.csv"}));
}

// An import killed while it writes leaves its unfinished folder beside the
// working folder; the next import removes it and says so. A folder of a
// process that runs, and one without a process in its name, stay.
TEST_F(CsvImportTest, UnfinishedFolderOfAKilledImportIsRemovedByTheNext) {
  // With no listing given, the child blocks on the empty pipe. SIGKILL then stops it without any
  // cleanup, leaving exactly one .out.partial- folder that carries its pid.
  const fs::path fifo = temp_.root() / "waiting.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = options_.out_dir.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(DOVAR7_IMPORT_BINARY, DOVAR7_IMPORT_BINARY, "--quiet", "--daily", fifo.c_str(), "--out",
            out.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int writer = ::open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
  ASSERT_GE(writer, 0);
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(writer);
  fs::remove(fifo);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string killed = ".out.partial-" + std::to_string(pid) + "-";
  const auto partials = [&] { return NamesIn(temp_.root(), ".out.partial-"); };
  ASSERT_EQ(partials().size(), 1u);
  EXPECT_TRUE(partials()[0].starts_with(killed)) << partials()[0];
  // Pid 1 always runs, and the second name carries no pid, so both folders must survive the next
  // import.
  fs::create_directory(temp_.root() / ".out.partial-1-abcdef");
  fs::create_directory(temp_.root() / ".out.partial-Xy12zW");

  // The fixture's Import writes to the same out folder, so it finds the killed import's folder and
  // removes it.
  Import();
  EXPECT_EQ(summary_.removed_partials, 1);
  EXPECT_EQ(partials(), (std::vector<std::string>{".out.partial-1-abcdef", ".out.partial-Xy12zW"}));
}

// out already holds a file and replace is not set, so ImportStore throws runtime_error and leaves
// that file unchanged.
TEST(CsvImportErrorTest, OutputFolderInUseIsRefused) {
  TempStore temp;
  temp.Write("daily.csv", "1301,2025-10-08,1,1,1,1,1\n");
  temp.Write("listing.csv", "1301,name,T1\n");
  temp.Write("out/DOVar7.TXT", "earlier result");
  ImportOptions options;
  options.daily_files = {temp.root() / "daily.csv"};
  options.listing_file = temp.root() / "listing.csv";
  options.out_dir = temp.root() / "out";
  Progress quiet(false);
  EXPECT_THROW(ImportStore(options, quiet), std::runtime_error);
  EXPECT_EQ(temp.Read("out/DOVar7.TXT"), "earlier result");
}

}  // namespace
}  // namespace dovar7::tools
