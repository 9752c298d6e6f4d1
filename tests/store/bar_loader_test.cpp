/*
 * Tests loading stock and index bar files from a temporary store into a Session's BarSeries. Each
 * test writes records with TempStore, fills in the session's data path, time frame and code, and
 * runs LoadStockBars or LoadIndexBars (often both, through kLoaders). The cases cover the file
 * path built from code and time frame, lookup under another letter case, the markers last_bar and
 * first_bar, how empty bars and zero volumes are filled, volume rounding, loads that skip volumes
 * or take bytes read before, what each loader leaves in slot 0 and the adjusted series, and the
 * error numbers for missing folders and for a folder in place of a file.
 */
#include "store/bar_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "store/bar_file.h"
#include "testing/expectations.h"
#include "testing/test_store.h"
#include "util/error.h"

namespace dovar7 {
namespace {

using testing::TempStore;

// A bar with every field set from `base`, so that each bar and each price
// can be told apart.
BarRecord FullBar(int base) {
  // Open, high, low and close sit at fixed offsets from base, and volume is 1000 + base, so
  // FullBar(7) has close 8.
  const float b = static_cast<float>(base);
  return {b + 0.25f, b + 2.5f, b - 1.75f, b + 1.0f, 1000.0 + base, 0};
}

// 300 empty records with bars first..last full.
std::vector<BarRecord> Bars(int first, int last) {
  // Record k - 1 holds bar k, and bar k lands in slot k of the series, which keeps slot 0 apart.
  std::vector<BarRecord> bars(kBarCount);
  for (int k = first; k <= last; ++k) bars[static_cast<std::size_t>(k - 1)] = FullBar(k);
  return bars;
}

// Pairs a name with a loader so that the same cases run against both the stock and the index
// loader.
struct Loader {
  const char* name;
  void (*load)(Session&, Volumes, const ReadAhead*);
};
const Loader kLoaders[] = {{"stock", LoadStockBars}, {"index", LoadIndexBars}};

// A session for the stock 1301 or the index ABCD, daily, with the path of its bar file.
Session DailySession(const TempStore& store, const Loader& loader, std::string* relative) {
  Session session;
  session.data_path = store.data_path();
  session.time_frame = kDaily;
  session.code_value = 1301;
  session.code_text = "ABCD";
  *relative = loader.load == LoadStockBars ? "d/1/d1301" : "d/D/dABCD";
  return session;
}

// The cases fix the group folder: codes 1001 to 2000 go under "1", 2001 under "2", and 1000 and
// 999 under "0".
TEST(BarLoaderTest, StockPaths) {
  struct Case {
    float code;
    const char* group;
    const char* name;
  };
  const Case cases[] = {
      {1301, "1", "1301"},
      {2000, "1", "2000"},
      {2001, "2", "2001"},
      {1000, "0", "1000"},
      {9999, "9", "9999"},
      {1001, "1", "1001"},
      {9000, "8", "9000"},
      // Codes that are not four whole digits: the name is cut to four characters.
      {1301.5f, "1", "1301"},
      {999, "0", "999"},
      {12345, "1", "1234"},
  };
  const struct {
    std::int16_t time_frame;
    const char* letter;
  } frames[] = {{kDaily, "d"}, {kWeekly, "w"}, {kMonthly, "m"}};
  for (const Case& c : cases) {
    for (const auto& frame : frames) {
      // Letter, group, then the letter again before the name, for example "w/1/w1301".
      const std::string relative =
          std::string(frame.letter) + "/" + c.group + "/" + frame.letter + c.name;
      SCOPED_TRACE(relative);
      TempStore store;
      store.WriteBars(relative, {FullBar(static_cast<int>(c.code))});
      Session session;
      session.data_path = store.data_path();
      session.time_frame = frame.time_frame;
      session.code_value = c.code;
      LoadStockBars(session);
      // The close of bar 1 is code + 1, which shows that the file at this path was the one read.
      EXPECT_EQ(session.bars.raw_close[1], FullBar(static_cast<int>(c.code)).close);
      EXPECT_EQ(session.bars.last_bar, 1.0f);
    }
  }
}

// The group folder comes from the code text from its fourth character on, up to four characters,
// as the cases show: ABCD gives "D", ABCDEFGHI gives "DEFG" and N225 gives "5".
TEST(BarLoaderTest, IndexPaths) {
  struct Case {
    const char* code;
    std::int16_t time_frame;
    const char* relative;
  };
  const Case cases[] = {
      {"ABCD", kDaily, "d/D/dABCD"},   {"ABCD", kWeekly, "w/D/wABCD"},
      {"ABCD", kMonthly, "m/D/mABCD"}, {"ABCDEFGHI", kDaily, "d/DEFG/dABCDEFGHI"},
      {"N225", kWeekly, "w/5/wN225"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    TempStore store;
    store.WriteBars(c.relative, {FullBar(7)});
    Session session;
    session.data_path = store.data_path();
    session.time_frame = c.time_frame;
    session.code_text = c.code;
    LoadIndexBars(session);
    // FullBar(7) has close 8.
    EXPECT_EQ(session.bars.raw_close[1], 8.0f);
    EXPECT_EQ(session.bars.last_bar, 1.0f);
  }
}

TEST(BarLoaderTest, FindsFilesUnderAnotherLetterCase) {
  struct Case {
    const char* name;
    bool stock;
    const char* written;
  };
  const Case cases[] = {
      {"bar folder in upper case", true, "D/1/d1301"},
      {"file name in upper case", true, "d/1/D1301"},
      {"index group folder in lower case", false, "d/d/dABCD"},
      {"index file name in lower case", false, "D/D/dabcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore store;
    store.WriteBars(c.written, Bars(1, 5));
    Session session;
    session.data_path = store.data_path();
    session.time_frame = kDaily;
    session.code_value = 1301;
    session.code_text = "ABCD";
    (c.stock ? LoadStockBars : LoadIndexBars)(session, Volumes::kRead, nullptr);
    EXPECT_EQ(session.bars.last_bar, 5.0f);
    EXPECT_EQ(session.bars.raw_open[5], FullBar(5).open);
  }
}

TEST(BarLoaderTest, MarkersAndVolumes) {
  // Bar 11 has an open and a low but no high, so it does not count toward last_bar, which stays at
  // 10.
  std::vector<BarRecord> open_without_high = Bars(1, 10);
  open_without_high[10] = {5, 0, 4, 5, 300, 0};  // bar 11
  std::vector<BarRecord> empty_start = Bars(5, 20);
  std::vector<BarRecord> more_than_300 = Bars(1, kBarCount);
  more_than_300.push_back(FullBar(301));
  std::vector<BarRecord> close_before_open = Bars(3, 10);
  // Bar 1 holds only a close and bar 2 is empty; first_bar is still 1, and bar 2 is filled.
  close_before_open[0].close = 9;  // bar 1 has a close but no open
  std::vector<BarRecord> short_file = Bars(1, 10);
  // Ten records, fewer than kBarCount, so the file ends before bar 300.
  short_file.resize(10);
  std::vector<BarRecord> suspended = Bars(1, 20);
  suspended[9] = suspended[10] = {};      // bars 10 and 11: no trade
  // Bar 15 has a close and a volume of 500 but no open: it is filled like an empty bar, and its
  // volume is kept.
  suspended[14] = {0, 0, 0, 55, 500, 0};  // bar 15: a close but no open

  struct Case {
    const char* name;
    std::vector<BarRecord> records;  // empty: no file
    bool file;
    float last_bar_before;
    float want_last_bar;
    float want_first_bar;
  };
  const Case cases[] = {
      {"records 251..300 empty", Bars(1, 250), true, 0, 250, 1},
      {"open without high does not count", open_without_high, true, 0, 10, 1},
      {"empty bars at the start", empty_start, true, 0, 20, 5},
      {"close before the first open", close_before_open, true, 0, 10, 1},
      {"short file", short_file, true, 0, 10, 1},
      {"days without a trade", suspended, true, 0, 20, 1},
      {"records after 300 are not read", more_than_300, true, 0, 300, 1},
      {"no data keeps last_bar", std::vector<BarRecord>(kBarCount), true, 120, 120, 301},
      {"empty file keeps last_bar", {}, true, 42, 42, 301},
      {"no file keeps last_bar", {}, false, 120, 120, 301},
      {"first load of an empty file", {}, true, 0, 0, 301},
  };
  for (const Loader& loader : kLoaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(loader.name) + ": " + c.name);
      TempStore store;
      std::string relative;
      Session session = DailySession(store, loader, &relative);
      // Without a file, only the three-character folder ("d/1" or "d/D") is made, so the folder
      // exists but the file does not.
      if (c.file) {
        store.WriteBars(relative, c.records);
      } else {
        std::filesystem::create_directories(store.root() / relative.substr(0, 3));
      }
      // Stands in for the last_bar left by an earlier load; loads that find no qualifying bar keep
      // it.
      session.bars.last_bar = c.last_bar_before;
      loader.load(session, Volumes::kRead, nullptr);

      const BarSeries& bars = session.bars;
      EXPECT_EQ(bars.last_bar, c.want_last_bar);
      EXPECT_EQ(bars.first_bar, c.want_first_bar);
      const int last = static_cast<int>(c.want_last_bar);
      for (int k = 1; k <= kBarCount; ++k) {
        SCOPED_TRACE(k);
        const auto i = static_cast<std::size_t>(k - 1);
        const double stored = i < c.records.size() ? c.records[i].volume : 0;
        // A zero volume becomes 1 up to last_bar only.
        const double want = stored == 0 && k <= last ? 1 : stored;
        ASSERT_EQ(bars.volume[k], want);
        // Exactly the empty bars filled in are marked: days without a trade.
        const float stored_open = i < c.records.size() ? c.records[i].open : 0;
        // Bar 1 is never marked; bars 2..last_bar are marked when their stored open is zero.
        ASSERT_EQ(bars.filled[static_cast<std::size_t>(k)],
                  stored_open == 0 && k >= 2 && k <= last);
        // Past last_bar the stored values stay as they are, so bar 11's open of 5 remains in the
        // "open without high" case.
        if (k > last) {  // bars after last_bar are not filled
          ASSERT_EQ(bars.raw_open[k], i < c.records.size() ? c.records[i].open : 0);
          ASSERT_EQ(bars.raw_close[k], i < c.records.size() ? c.records[i].close : 0);
        }
      }
      // The last slot stays zero even when the file holds a 301st record.
      EXPECT_EQ(bars.raw_open[kBarSlots - 1], 0.0f);
      EXPECT_EQ(bars.volume[kBarSlots - 1], 0.0);
      // Loading never creates the bar file.
      EXPECT_EQ(std::filesystem::exists(store.root() / relative), c.file);
    }
  }
}

// A load without volumes gives every other series and marker that a full
// load gives, and leaves the volumes as they were; a load from bytes read
// before gives what reading the file gives.
TEST(BarLoaderTest, SkippingVolumesChangesNothingElse) {
  std::vector<BarRecord> odd = Bars(1, 200);
  // Bar 50 is empty and gets filled; bar 100 has a close and a split rate of 10 but no open; bar
  // 150 carries a split rate of 25.
  odd[49] = {};                      // an empty bar, filled
  odd[99] = {0, 0, 0, 55, 500, 10};  // a close but no open
  odd[149].split_rate = 25;
  odd[199] = {5, 0, 4, 5, 300, 0};  // open without high: last_bar is 199
  // Covers a file with odd bars, a file with an empty start, and a file with no records.
  const std::vector<BarRecord> files[] = {odd, Bars(5, 20), {}};
  for (const Loader& loader : kLoaders) {
    for (const std::vector<BarRecord>& records : files) {
      SCOPED_TRACE(std::string(loader.name) + ": " + std::to_string(records.size()) + " records");
      TempStore store;
      std::string relative;
      Session full = DailySession(store, loader, &relative);
      store.WriteBars(relative, records);
      // Copied before any load, so all three sessions start from the same state.
      Session skipped = full;
      // Set after the copy but on both sessions, so the empty file's case checks that 42 is kept
      // either way.
      full.bars.last_bar = skipped.bars.last_bar = 42;  // kept by the empty file
      // A value no load produces, so any write to the volumes under kSkip would show.
      skipped.bars.volume.fill(7.5);
      Session read_before = full;
      loader.load(full, Volumes::kRead, nullptr);
      loader.load(skipped, Volumes::kSkip, nullptr);
      // The file's bytes read before give the same load, volumes included.
      const std::string bytes = store.Read(relative);
      // The whole file's bytes, passed as read-ahead so the loader uses them in place of the file.
      const ReadAhead ahead{{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                            nullptr};
      loader.load(read_before, Volumes::kRead, &ahead);
      // Every series but the volumes, and the markers.
      const auto expect_same_prices = [&](const BarSeries& bars) {
        EXPECT_EQ(bars.last_bar, full.bars.last_bar);
        EXPECT_EQ(bars.first_bar, full.bars.first_bar);
        EXPECT_EQ(bars.raw_open, full.bars.raw_open);
        EXPECT_EQ(bars.raw_high, full.bars.raw_high);
        EXPECT_EQ(bars.raw_low, full.bars.raw_low);
        EXPECT_EQ(bars.raw_close, full.bars.raw_close);
        EXPECT_EQ(bars.split_rate, full.bars.split_rate);
        EXPECT_EQ(bars.file, full.bars.file);
      };
      expect_same_prices(read_before.bars);
      EXPECT_EQ(read_before.bars.volume, full.bars.volume);
      expect_same_prices(skipped.bars);
      // kSkip leaves every volume at 7.5, including the zero-volume bars that a full load sets to
      // 1.
      EXPECT_TRUE(std::all_of(skipped.bars.volume.begin(), skipped.bars.volume.end(),
                              [](double v) { return v == 7.5; }));
    }
  }
}

TEST(BarLoaderTest, EmptyStartIsNotFilled) {
  for (const Loader& loader : kLoaders) {
    SCOPED_TRACE(loader.name);
    TempStore store;
    std::string relative;
    Session session = DailySession(store, loader, &relative);
    store.WriteBars(relative, Bars(5, 20));
    loader.load(session, Volumes::kRead, nullptr);
    // Bars 1..4 come before the first bar with data, so they are not filled from anything and stay
    // zero.
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(session.bars.raw_open[k], 0.0f);
      EXPECT_EQ(session.bars.raw_high[k], 0.0f);
      EXPECT_EQ(session.bars.raw_low[k], 0.0f);
      EXPECT_EQ(session.bars.raw_close[k], 0.0f);
    }
  }
}

TEST(BarLoaderTest, FillsEmptyBarsFromTheBarBefore) {
  std::vector<BarRecord> records = Bars(1, 150);
  for (int k = 101; k <= 103; ++k) records[static_cast<std::size_t>(k - 1)] = {};
  // Bar 102 has a close, a volume and a split rate but no open: it is empty
  // all the same; its volume and split rate stay.
  records[101] = {0, 0, 0, 55, 500, 10};
  const BarRecord b100 = FullBar(100);
  struct Case {
    const Loader& loader;
    BarRecord want;  // bars 101..103
  };
  // The stock loader copies bar 100's open, high, low and close, while the index loader sets all
  // four to bar 100's close.
  const Case cases[] = {
      {kLoaders[0], {b100.open, b100.high, b100.low, b100.close, 0, 0}},
      {kLoaders[1], {b100.close, b100.close, b100.close, b100.close, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loader.name);
    TempStore store;
    std::string relative;
    Session session = DailySession(store, c.loader, &relative);
    store.WriteBars(relative, records);
    c.loader.load(session, Volumes::kRead, nullptr);
    const BarSeries& bars = session.bars;
    for (int k = 101; k <= 103; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(bars.raw_open[k], c.want.open);
      EXPECT_EQ(bars.raw_high[k], c.want.high);
      EXPECT_EQ(bars.raw_low[k], c.want.low);
      EXPECT_EQ(bars.raw_close[k], c.want.close);
    }
    // Zero volumes on filled bars become 1, and bar 102 keeps its own 500.
    EXPECT_EQ(bars.volume[101], 1.0);
    EXPECT_EQ(bars.volume[102], 500.0);
    EXPECT_EQ(bars.volume[103], 1.0);
    // A split rate stays on its own bar and is not carried into the filled bar after it.
    EXPECT_EQ(bars.split_rate[102], 10);
    EXPECT_EQ(bars.split_rate[103], 0);
    EXPECT_EQ(bars.raw_open[104], FullBar(104).open);
    EXPECT_EQ(bars.last_bar, 150.0f);
  }
}

// When no bar of the new file qualifies, the carried-over last_bar bounds
// the filling: every bar up to it takes the bar before.
TEST(BarLoaderTest, CarriedOverLastBarBoundsTheFilling) {
  // Only closes, at bars 1 and 3, with no opens, so no bar qualifies and last_bar stays at the
  // carried-over 5.
  std::vector<BarRecord> records(3);
  records[0] = {0, 0, 0, 80, 0, 0};
  records[2] = {0, 0, 0, 90, 0, 0};
  TempStore store;
  store.WriteBars("d/1/d1301", records);
  Session session;
  session.data_path = store.data_path();
  session.time_frame = kDaily;
  session.code_value = 1301;
  session.bars.last_bar = 5;
  LoadStockBars(session);
  EXPECT_EQ(session.bars.last_bar, 5.0f);
  EXPECT_EQ(session.bars.first_bar, 1.0f);
  // Bars 2..5 each take the bar before, starting from bar 1's close of 80; bar 3's own close of 90
  // is replaced the same way.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(session.bars.raw_close[k], 80.0f) << k;
  // Bar 6 lies past last_bar and is not filled.
  EXPECT_EQ(session.bars.raw_close[6], 0.0f);
}

TEST(BarLoaderTest, RoundsVolumes) {
  struct Case {
    const char* name;
    const Loader& loader;
    double stored;
    double want;
  };
  // The stock loader rounds to tenths and the index loader to thousandths, with halves going up:
  // 2.25 becomes 2.3 and 0.0625 becomes 0.063. Both values are exact in binary, so the half case
  // is really met.
  const Case cases[] = {
      {"stock to tenths", kLoaders[0], 1234.56, 1234.6},
      {"index to thousandths", kLoaders[1], 1234.5678, 1234.568},
      {"stock exact half", kLoaders[0], 2.25, 2.3},
      {"index exact half", kLoaders[1], 0.0625, 0.063},
      {"stock rounds 0.0625 to tenths", kLoaders[0], 0.0625, 0.1},
      {"stock rounds to zero, then 1", kLoaders[0], 0.04, 1},
      {"index keeps 0.04", kLoaders[1], 0.04, 0.04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore store;
    std::string relative;
    Session session = DailySession(store, c.loader, &relative);
    std::vector<BarRecord> records = Bars(1, 2);
    records[0].volume = c.stored;  // bar 1, before last_bar
    // Bars(1, 2) makes last_bar 2, so bar 3's volume is rounded but not raised from 0 to 1.
    records[2].volume = c.stored;  // bar 3, after last_bar
    store.WriteBars(relative, records);
    c.loader.load(session, Volumes::kRead, nullptr);
    EXPECT_EQ(session.bars.volume[1], c.want);
    // Only the stock 0.04 case wants 1, which comes from raising 0 to 1; past last_bar the same
    // value stays 0.
    EXPECT_EQ(session.bars.volume[3], c.want == 1 ? 0 : c.want);
  }
}

TEST(BarLoaderTest, StockLoadLeavesSlotZeroAndAdjustedSeries) {
  TempStore store;
  store.WriteBars("d/1/d1301", Bars(1, 300));
  store.WriteBars("d/D/dABCD", Bars(1, 300));
  Session session;
  session.data_path = store.data_path();
  session.time_frame = kDaily;
  session.code_value = 1301;
  session.code_text = "ABCD";
  BarSeries& bars = session.bars;
  // Marks every price series, raw and adjusted, with -3 so that each slot the loader writes can be
  // seen.
  for (SingleSeries* series : {&bars.raw_open, &bars.raw_high, &bars.raw_low, &bars.raw_close,
                               &bars.adj_open, &bars.adj_high, &bars.adj_low, &bars.adj_close}) {
    series->fill(-3.0f);
  }
  bars.volume.fill(-4.0);
  bars.split_rate.fill(-5);

  // The stock load writes bars from slot 1 on, and leaves slot 0 and every adjusted slot at its
  // mark.
  LoadStockBars(session);
  EXPECT_EQ(bars.raw_open[0], -3.0f);
  EXPECT_EQ(bars.raw_close[0], -3.0f);
  EXPECT_EQ(bars.volume[0], -4.0);
  EXPECT_EQ(bars.split_rate[0], -5);
  for (int k = 0; k < kBarSlots; ++k) {
    ASSERT_EQ(bars.adj_open[k], -3.0f) << k;
    ASSERT_EQ(bars.adj_close[k], -3.0f) << k;
  }
  EXPECT_EQ(bars.raw_open[1], FullBar(1).open);

  // On the same session the index load zeroes slot 0 of every price series, clears the adjusted
  // series, and zeroes slot 0 of the volume and split rate.
  LoadIndexBars(session);
  for (const SingleSeries* series :
       {&bars.raw_open, &bars.raw_high, &bars.raw_low, &bars.raw_close, &bars.adj_open,
        &bars.adj_high, &bars.adj_low, &bars.adj_close}) {
    EXPECT_EQ((*series)[0], 0.0f);
  }
  for (int k = 1; k <= kBarCount; ++k) {
    ASSERT_EQ(bars.adj_open[k], 0.0f) << k;
    ASSERT_EQ(bars.adj_low[k], 0.0f) << k;
  }
  EXPECT_EQ(bars.volume[0], 0.0);
  EXPECT_EQ(bars.split_rate[0], 0);
  EXPECT_EQ(bars.raw_open[1], FullBar(1).open);
}

TEST(BarLoaderTest, IndexLoadOutsideTheTimeFramesReadsNothing) {
  // 0, 4 and -1 are none of the daily, weekly or monthly frames.
  for (std::int16_t time_frame : std::initializer_list<std::int16_t>{0, 4, -1}) {
    SCOPED_TRACE(time_frame);
    TempStore store;  // no folders at all: nothing is opened
    Session session;
    session.data_path = store.data_path();
    session.time_frame = time_frame;
    session.code_text = "ABCD";
    BarSeries& bars = session.bars;
    bars.raw_open.fill(9);
    bars.raw_close.fill(9);
    bars.adj_close.fill(9);
    bars.volume.fill(9);
    bars.split_rate.fill(9);
    bars.last_bar = 50;
    LoadIndexBars(session);
    for (int k = 0; k <= kBarCount; ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(bars.raw_open[k], 0.0f);
      ASSERT_EQ(bars.raw_close[k], 0.0f);
      ASSERT_EQ(bars.adj_close[k], 0.0f);
      ASSERT_EQ(bars.split_rate[k], 0);
      // Even without a read, volumes 1..last_bar become 1, and the rest are cleared.
      ASSERT_EQ(bars.volume[k], k >= 1 && k <= 50 ? 1.0 : 0.0);
    }
    EXPECT_EQ(bars.last_bar, 50.0f);
    EXPECT_EQ(bars.first_bar, 301.0f);
    // Nothing is created in the store, not even a folder.
    EXPECT_TRUE(std::filesystem::is_empty(store.root()));
  }
}

TEST(BarLoaderTest, MissingFolderIsError76) {
  struct Case {
    const char* name;
    const char* existing;  // a folder made beforehand, or nullptr
    bool stock;
  };
  const Case cases[] = {
      {"no time-frame folder, stock", nullptr, true},
      {"no group folder, stock", "d/2", true},
      {"no time-frame folder, index", nullptr, false},
      {"no group folder, index", "d/E", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore store;
    if (c.existing != nullptr) std::filesystem::create_directories(store.root() / c.existing);
    Session session;
    session.data_path = store.data_path();
    session.time_frame = kDaily;
    session.code_value = 1301;
    session.code_text = "ABCD";
    // Runs the load and yields the error it raised, if any, so its number can be checked.
    if (const auto e = testing::ExpectError(
            [&] { (c.stock ? LoadStockBars : LoadIndexBars)(session, Volumes::kRead, nullptr); })) {
      EXPECT_EQ(e->number(), kPathNotFound);
    }
    // A failed load leaves no folder behind.
    EXPECT_FALSE(std::filesystem::exists(store.root() / "d/1"));
    EXPECT_FALSE(std::filesystem::exists(store.root() / "d/D"));
  }
}

// The loader reads a bar file without asking its size; a folder in its place
// must still fail as it fails every other store read.
TEST(BarLoaderTest, FolderInPlaceOfTheBarFileIsAnAccessError) {
  TempStore store;
  // Writing "x" inside makes d1301 a folder where the bar file should be.
  store.Write("d/1/d1301/x", "");
  Session session;
  session.data_path = store.data_path();
  session.time_frame = kDaily;
  session.code_value = 1301;
  if (const auto e = testing::ExpectError([&] { LoadStockBars(session); })) {
    EXPECT_EQ(e->number(), kPathFileAccessError);
  }
}

// A store copied from a case-insensitive disk: the folder exists as "D/1",
// the instrument has no file. It loads as empty and nothing is created.
TEST(BarLoaderTest, MissingFileInAFolderOfAnotherCaseLoadsEmpty) {
  TempStore store;
  // The folder exists only under another case, "D/1", and holds no file for 1301.
  std::filesystem::create_directories(store.root() / "D/1");
  Session session;
  session.data_path = store.data_path();
  session.time_frame = kDaily;
  session.code_value = 1301;
  session.bars.last_bar = 7;
  LoadStockBars(session);
  // 301 means no bar has data, and the earlier last_bar of 7 is kept.
  EXPECT_EQ(session.bars.first_bar, 301.0f);
  EXPECT_EQ(session.bars.last_bar, 7.0f);
  EXPECT_TRUE(std::filesystem::is_empty(store.root() / "D/1"));
}

}  // namespace
}  // namespace dovar7
