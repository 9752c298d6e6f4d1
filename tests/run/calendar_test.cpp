/*
 * Tests LoadCalendar together with the lookups WeekBarOfDay and MonthBarOfDay and the formatter
 * FormatShortDate. LoadCalendar reads a store's daily, weekly and monthly calendar files of YYMMDD
 * items into the session's CalendarTables and returns the list of daily entries. Each test writes
 * the three calendar files and a bar file of reference instrument 1001 into a temporary store,
 * then loads a daily session. It then checks the table slots, which start at 1, or the results of
 * the lookups. TradingCalendar supplies a realistic run of dates, while the century, rounding,
 * comma and error cases use hand-written items.
 */
#include "run/calendar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "store/bar_file.h"
#include "testing/expectations.h"
#include "testing/test_store.h"
#include "util/error.h"

namespace dovar7 {
namespace {

using testing::TempStore;
namespace chrono = std::chrono;

// Lowers the letter case, so that file names written in any case compare equal.
std::string Lower(const std::filesystem::path& name) {
  std::string text = name.string();
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Packs a day as YYYYMMDD. For example, 30 June 2025 gives 2025*10000 + 6*100 + 30 = 20250630.
int Yyyymmdd(chrono::sys_days day) {
  const chrono::year_month_day ymd(day);
  return static_cast<int>(ymd.year()) * 10000 + static_cast<int>(unsigned(ymd.month())) * 100 +
         static_cast<int>(unsigned(ymd.day()));
}

bool IsWeekday(chrono::sys_days day) {
  const chrono::weekday w(day);
  return w != chrono::Saturday && w != chrono::Sunday;
}

// A calendar file: one YYMMDD item a line, as the store writes them.
std::string CalendarFile(const std::vector<int>& dates) {
  std::string text;
  for (int date : dates) {
    char item[16];
    // Only the last six digits are kept, zero-padded, and each line ends in CR LF. For example,
    // 20050523 becomes "050523".
    std::snprintf(item, sizeof item, "%06d\r\n", date % 1000000);
    text += item;
  }
  return text;
}

// A daily bar file of the reference instrument with bars 1..last_bar.
void WriteReferenceBars(const TempStore& store, const std::string& relative, int last_bar) {
  // The file always holds kBarCount records. Records past last_bar stay default-constructed, and
  // the session's last bar then comes out as last_bar.
  std::vector<BarRecord> bars(kBarCount);
  for (int k = 1; k <= last_bar; ++k) bars[static_cast<std::size_t>(k - 1)] = {1, 2, 1, 2, 10, 0};
  store.WriteBars(relative, bars);
}

// 300 trading days (every weekday up to Monday 30 June 2025), 300 weeks
// dated by their Friday (up to 27 June 2025) and 300 months dated by their
// first weekday (up to June 2025).
struct TradingCalendar {
  std::vector<int> days, weeks, months;

  TradingCalendar() {
    // Each list is built newest first and reversed at the end, so index 0 holds the oldest date
    // and slot i of a table holds index i-1.
    for (chrono::sys_days d = chrono::sys_days(chrono::year(2025) / 6 / 30);
         days.size() < kBarCount; d -= chrono::days(1)) {
      if (IsWeekday(d)) days.push_back(Yyyymmdd(d));
    }
    for (chrono::sys_days d = chrono::sys_days(chrono::year(2025) / 6 / 27);
         weeks.size() < kBarCount; d -= chrono::days(7)) {
      weeks.push_back(Yyyymmdd(d));
    }
    for (chrono::year_month m = chrono::year(2025) / 6; months.size() < kBarCount;
         m -= chrono::months(1)) {
      // m / 1 is the first of the month. If that day falls on a weekend, it is moved on to the
      // Monday.
      chrono::sys_days d = chrono::sys_days(m / 1);
      while (!IsWeekday(d)) d += chrono::days(1);
      months.push_back(Yyyymmdd(d));
    }
    std::reverse(days.begin(), days.end());
    std::reverse(weeks.begin(), weeks.end());
    std::reverse(months.begin(), months.end());
  }

  // The file names in other letter cases than the ones the load asks for.
  void Write(const TempStore& store) const {
    store.Write("DATE.DAY", CalendarFile(days));
    store.Write("date.wek", CalendarFile(weeks));
    store.Write("Date.Mon", CalendarFile(months));
  }
};

// Returns the one-based slot of a date in one of the lists. A date missing from the list fails the
// test and yields the list's size plus one.
int SlotOf(const std::vector<int>& dates, int date) {
  const auto it = std::find(dates.begin(), dates.end(), date);
  EXPECT_NE(it, dates.end()) << date;
  return static_cast<int>(it - dates.begin()) + 1;
}

// Sets the data path and the daily time frame, the two fields every test here sets before loading.
Session DailySession(const TempStore& store) {
  Session session;
  session.data_path = store.data_path();
  session.time_frame = kDaily;
  return session;
}

TEST(LoadCalendarTest, CenturyRulesAndSingleStorage) {
  // The exact fields and want_day are 32-bit dates, while want_week and want_month are the dates
  // as held in a single. Singles between 2^24 and 2^25 are spaced by 2, so an odd date is a tie
  // and goes to the neighbour whose half is even. For example, 20250523 becomes 20250524 and
  // 20250521 becomes 20250520.
  struct Case {
    const char* item;
    std::int32_t want_day;
    float want_week;  // the weekly date as a single
    std::int32_t want_week_exact;
    std::int32_t want_month_exact;
    float want_month;
    const char* want_entry;
  };
  // An item up to its pivot gets 20000000 added, and one above it gets 19000000. So 800000 gives
  // 20800000 in the daily and weekly tables but 19800000 in the monthly one, since it lies above
  // 700000. An item without leading zeros, such as "50523" or "0", is read as the same number.
  const Case cases[] = {
      {"991231", 19991231, 19991232.0f, 19991231, 19991231, 19991232.0f, "99/12/31"},
      {"000104", 20000104, 20000104.0f, 20000104, 20000104, 20000104.0f, "00/01/04"},
      {"250523", 20250523, 20250524.0f, 20250523, 20250523, 20250524.0f, "25/05/23"},
      {"250522", 20250522, 20250522.0f, 20250522, 20250522, 20250522.0f, "25/05/22"},
      {"250521", 20250521, 20250520.0f, 20250521, 20250521, 20250520.0f, "25/05/21"},
      {"50523", 20050523, 20050524.0f, 20050523, 20050523, 20050524.0f, "05/05/23"},
      // The monthly pivot is 700000, the daily and weekly one 800000.
      {"750101", 20750101, 20750100.0f, 20750101, 19750101, 19750100.0f, "75/01/01"},
      {"700101", 20700101, 20700100.0f, 20700101, 19700101, 19700100.0f, "70/01/01"},
      {"700000", 20700000, 20700000.0f, 20700000, 20700000, 20700000.0f, "70/00/00"},
      {"800000", 20800000, 20800000.0f, 20800000, 19800000, 19800000.0f, "80/00/00"},
      {"800101", 19800101, 19800100.0f, 19800101, 19800101, 19800100.0f, "80/01/01"},
      {"0", 20000000, 20000000.0f, 20000000, 20000000, 20000000.0f, "00/00/00"},
  };
  // Item i of every file is case i; the rest are a filler date.
  std::string items;
  // The filler brings each file up to kBarCount items, because a file with fewer items fails to
  // load, as the Errors test shows.
  for (const Case& c : cases) items += std::string(c.item) + "\r\n";
  for (std::size_t i = std::size(cases); i < kBarCount; ++i) items += "250101\r\n";
  TempStore store;
  // These file names use yet other letter cases than TradingCalendar::Write, and the load still
  // finds them.
  store.Write("date.day", items);
  store.Write("DATE.WEK", items);
  store.Write("DATE.MON", items);
  WriteReferenceBars(store, "d/1/d1001", 300);
  Session session = DailySession(store);
  // The entries hold one text per daily item, with index i describing slot i+1.
  const DateList list = LoadCalendar(session);
  ASSERT_EQ(list.entries.size(), static_cast<std::size_t>(kBarCount));

  const CalendarTables& calendar = session.calendar;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.item);
    const std::size_t slot = i + 1;
    EXPECT_EQ(calendar.day_date[slot], c.want_day);
    // The short daily table keeps the item as read, without a century.
    EXPECT_EQ(calendar.day_date_short[slot], static_cast<float>(std::stoi(c.item)));
    EXPECT_EQ(calendar.week_date[slot], c.want_week);
    EXPECT_EQ(calendar.week_date_exact[slot], c.want_week_exact);
    EXPECT_EQ(calendar.month_date[slot], c.want_month);
    EXPECT_EQ(calendar.month_date_exact[slot], c.want_month_exact);
    EXPECT_EQ(list.entries[i], c.want_entry);
  }
  // Slots 0 and kBarSlots-1 receive no item and stay zero in every table.
  for (std::size_t slot : {std::size_t{0}, std::size_t{kBarSlots - 1}}) {
    EXPECT_EQ(calendar.day_date[slot], 0);
    EXPECT_EQ(calendar.week_date[slot], 0.0f);
    EXPECT_EQ(calendar.month_date[slot], 0.0f);
  }
  // The filler's entry shows that the last of the kBarCount items is read as well.
  EXPECT_EQ(list.entries[kBarCount - 1], "25/01/01");
}

TEST(LoadCalendarTest, SelectsTheEntryOfLastBar) {
  struct Case {
    const char* name;
    int last_bar;  // -1: no bar file
    int want_selected;
  };
  const Case cases[] = {
      {"no bar file", -1, -1},    {"bar file without bars", 0, -1}, {"last bar 1", 1, 0},
      {"last bar 250", 250, 249}, {"last bar 300", 300, 299},
  };
  const TradingCalendar trading;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore store;
    trading.Write(store);
    if (c.last_bar >= 0) {
      WriteReferenceBars(store, "d/1/d1001", c.last_bar);
    } else {
      // Only a bar file for code 1301, the session's code before the load, exists, and the load
      // does not fall back on it.
      store.Write("d/1/d1301", "");
    }
    Session session = DailySession(store);
    session.code_value = 1301;
    const DateList list = LoadCalendar(session);
    EXPECT_EQ(list.selected, c.want_selected);
    // The code becomes the reference 1001 even when its bar file is absent.
    EXPECT_EQ(session.code_value, 1001.0f);
    // An absent reference file counts as zero bars.
    EXPECT_EQ(session.bars.last_bar, static_cast<float>(std::max(c.last_bar, 0)));
    // The entries span all kBarCount daily items, whatever the number of bars.
    EXPECT_EQ(list.entries.front(), "24/05/07");
    EXPECT_EQ(list.entries.back(), "25/06/30");
    if (c.last_bar < 0) {
      // The load does not create the missing reference file.
      EXPECT_FALSE(std::filesystem::exists(store.root() / "d/1/d1001"));
    }
  }
}

// On the weekly time frame, the daily tables are filled from the weekly file and the reference
// bars come from w/1/w1001. So a last bar of 12 selects entry 11.
TEST(LoadCalendarTest, WeeklyTimeFrameTakesTheDailyTablesFromTheWeeklyFile) {
  const TradingCalendar trading;
  TempStore store;
  trading.Write(store);
  WriteReferenceBars(store, "w/1/w1001", 12);
  Session session = DailySession(store);
  session.time_frame = kWeekly;
  const DateList list = LoadCalendar(session);
  // Slot 1 gets the oldest Friday and slot kBarCount the newest one.
  EXPECT_EQ(session.calendar.day_date[1], trading.weeks[0]);
  EXPECT_EQ(session.calendar.day_date[kBarCount], 20250627);
  EXPECT_EQ(list.entries.back(), "25/06/27");
  EXPECT_EQ(list.selected, 11);
}

TEST(LoadCalendarTest, Errors) {
  const TradingCalendar trading;
  std::vector<int> short_days = trading.days;
  // Dropping the newest day leaves 299 items, one short of kBarCount.
  short_days.pop_back();
  struct Case {
    const char* name;
    const char* file;     // the file to replace or remove
    const char* content;  // nullptr: removed
    int want_error;
  };
  const std::string short_file = CalendarFile(short_days);
  // One hostile item in front of 299 good ones.
  const auto with_first = [&](const char* item) {
    // Putting one hostile item in front keeps the count at kBarCount, so only that item's value
    // can make the load fail.
    return std::string(item) + "\r\n" + CalendarFile(short_days);
  };
  // 1E400 is beyond a double, 1E39 beyond a single and 1E10 beyond a 32-bit integer. The daily
  // dates are 32-bit integers, and the weekly and monthly dates are singles.
  const std::string beyond_double = with_first("1E400");
  const std::string beyond_single = with_first("1E39");
  const std::string beyond_int32 = with_first("1E10");
  const Case cases[] = {
      {"missing daily file", "DATE.DAY", nullptr, kFileNotFound},
      {"missing weekly file", "date.wek", nullptr, kFileNotFound},
      {"missing monthly file", "Date.Mon", nullptr, kFileNotFound},
      {"299 daily items", "DATE.DAY", short_file.c_str(), kInputPastEndOfFile},
      {"299 weekly items", "date.wek", short_file.c_str(), kInputPastEndOfFile},
      {"299 monthly items", "Date.Mon", short_file.c_str(), kInputPastEndOfFile},
      {"no reference bar folder", "d", nullptr, kPathNotFound},
      {"a daily item beyond a double", "DATE.DAY", beyond_double.c_str(), kOverflow},
      {"a weekly item beyond a double", "date.wek", beyond_double.c_str(), kOverflow},
      {"a monthly item beyond a double", "Date.Mon", beyond_double.c_str(), kOverflow},
      {"a weekly date beyond a single", "date.wek", beyond_single.c_str(), kOverflow},
      {"a monthly date beyond a single", "Date.Mon", beyond_single.c_str(), kOverflow},
      {"a daily date beyond a 32-bit integer", "DATE.DAY", beyond_int32.c_str(), kOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore store;
    // Each case starts from a store that loads, then breaks a single file, so the error belongs to
    // that file alone.
    trading.Write(store);
    WriteReferenceBars(store, "d/1/d1001", 300);
    if (c.content == nullptr) {
      // remove_all also removes a whole folder, which is what the case naming "d" relies on.
      std::filesystem::remove_all(store.root() / c.file);
    } else {
      store.Write(c.file, c.content);
    }
    Session session = DailySession(store);
    if (const auto e = testing::ExpectError([&] { LoadCalendar(session); })) {
      EXPECT_EQ(e->number(), c.want_error);
      // An overflow names the calendar file that holds the item.
      if (c.want_error == kOverflow) {
        EXPECT_EQ(Lower(e->path().filename()), Lower(c.file));
      }
    }
  }
}

// Items written "YYMMDD," one a line: the comma ends the item and the line
// end is skipped before the next, so no empty item (a date of 0) comes between.
TEST(LoadCalendarTest, CommaAtEachLineEndAddsNoItem) {
  const TradingCalendar trading;
  TempStore store;
  const auto with_commas = [](const std::vector<int>& dates) {
    std::string text;
    for (const char c : CalendarFile(dates)) {
      // The comma goes before the CR, so each line reads "YYMMDD,\r\n".
      if (c == '\r') text += ',';  // every line ends in "\r\n"
      text += c;
    }
    return text;
  };
  store.Write("DATE.DAY", with_commas(trading.days));
  store.Write("date.wek", with_commas(trading.weeks));
  store.Write("Date.Mon", with_commas(trading.months));
  WriteReferenceBars(store, "d/1/d1001", 300);
  Session session = DailySession(store);
  LoadCalendar(session);
  // The slots at both ends and in the middle are checked, since one extra empty item would shift
  // every later slot.
  for (int slot : {1, 2, 150, 300}) {
    SCOPED_TRACE(slot);
    const auto i = static_cast<std::size_t>(slot - 1);
    EXPECT_EQ(session.calendar.day_date[static_cast<std::size_t>(slot)], trading.days[i]);
    EXPECT_EQ(session.calendar.week_date_exact[static_cast<std::size_t>(slot)], trading.weeks[i]);
    EXPECT_EQ(session.calendar.month_date_exact[static_cast<std::size_t>(slot)], trading.months[i]);
  }
}

// A weekly or monthly date of any size a single holds is a date like any
// other: 1E10 lies after every day, so the lookups stop there.
TEST(LoadCalendarTest, HugeWeeklyAndMonthlyDatesAreDates) {
  const TradingCalendar trading;
  TempStore store;
  trading.Write(store);
  WriteReferenceBars(store, "d/1/d1001", 300);
  std::vector<int> weeks = trading.weeks, months = trading.months;
  // The oldest date is replaced by 1E10, so each file still holds kBarCount items.
  const std::string week_file = "1E10\r\n" + CalendarFile({weeks.begin() + 1, weeks.end()});
  const std::string month_file = "1E10\r\n" + CalendarFile({months.begin() + 1, months.end()});
  store.Write("date.wek", week_file);
  store.Write("Date.Mon", month_file);
  Session session = DailySession(store);
  LoadCalendar(session);
  // 1E10 lies above both pivots, so 19000000 is added, giving 10019000000, which is compared as a
  // single.
  EXPECT_EQ(session.calendar.week_date[1], 1.0019e10f);  // with its century
  EXPECT_EQ(session.calendar.month_date[1], 1.0019e10f);
  float week = 0, month = 777;
  WeekBarOfDay(session.calendar, 300, week);
  MonthBarOfDay(session.calendar, 300, month);
  EXPECT_EQ(week, 1);   // the first weekly date after the day
  EXPECT_EQ(month, 0);  // the slot before the first monthly date after it
}

class CalendarLookupTest : public ::testing::Test {
 protected:
  // Every lookup test starts from a session loaded from TradingCalendar with 300 reference bars.
  void SetUp() override {
    trading_.Write(store_);
    WriteReferenceBars(store_, "d/1/d1001", 300);
    session_ = DailySession(store_);
    LoadCalendar(session_);
  }

  // These give the slots of a Friday or of a month's first weekday in the loaded tables.
  int WeekSlot(int friday) const { return SlotOf(trading_.weeks, friday); }
  int MonthSlot(int first_day) const { return SlotOf(trading_.months, first_day); }

  // A sentinel for the outputs that a lookup leaves untouched when it finds no slot.
  static constexpr float kUnchanged = 777;
  TradingCalendar trading_;
  TempStore store_;
  Session session_;
};

TEST_F(CalendarLookupTest, WeekAndMonthOfADay) {
  struct Case {
    const char* name;
    int day;
    float want_week;
    float want_month;
  };
  // The week lookup gives the slot of the first weekly date on or after the day, and the month
  // lookup gives the slot before the first monthly date after it. The day is compared as a single,
  // like the dates: 20250509 becomes 20250508 and equals its own Friday's date. When no such date
  // exists, the output keeps its value.
  const Case cases[] = {
      // 20250516 is stored exactly as a single.
      {"Friday on its week's date", 20250516, static_cast<float>(WeekSlot(20250516)),
       static_cast<float>(MonthSlot(20250501))},
      // 20250523 is stored as 20250524.
      {"Friday whose date rounds up", 20250523, static_cast<float>(WeekSlot(20250523)),
       static_cast<float>(MonthSlot(20250501))},
      // 20250509 is stored as 20250508, the Thursday before it.
      {"Friday whose date rounds down", 20250509, static_cast<float>(WeekSlot(20250509)),
       static_cast<float>(MonthSlot(20250501))},
      {"Thursday equal to its Friday's rounded date", 20250508,
       static_cast<float>(WeekSlot(20250509)), static_cast<float>(MonthSlot(20250501))},
      {"Monday", 20250512, static_cast<float>(WeekSlot(20250516)),
       static_cast<float>(MonthSlot(20250501))},
      // 20250303 is stored as 20250304.
      {"first trading day of a month that rounds up", 20250303,
       static_cast<float>(WeekSlot(20250307)), static_cast<float>(MonthSlot(20250303))},
      {"last trading day before it", 20250228, static_cast<float>(WeekSlot(20250228)),
       static_cast<float>(MonthSlot(20250203))},
      // 20250401 is stored as 20250400.
      {"first trading day of a month that rounds down", 20250401,
       static_cast<float>(WeekSlot(20250404)), static_cast<float>(MonthSlot(20250401))},
      {"last trading day before it", 20250331, static_cast<float>(WeekSlot(20250404)),
       static_cast<float>(MonthSlot(20250303))},
      // No monthly date lies after the newest month's first day.
      {"day on the last monthly date", 20250602, static_cast<float>(WeekSlot(20250606)),
       kUnchanged},
      {"day after every date", 20250630, kUnchanged, kUnchanged},
      {"day before every date", 19991231, 1, 0},
      {"empty daily slot", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The day goes into daily slot 150 of a copy of the tables.
    CalendarTables tables = session_.calendar;
    tables.day_date[150] = c.day;
    float week = kUnchanged, month = kUnchanged;
    WeekBarOfDay(tables, 150, week);
    MonthBarOfDay(tables, 150, month);
    EXPECT_EQ(week, c.want_week);
    EXPECT_EQ(month, c.want_month);
  }
}

TEST_F(CalendarLookupTest, DaySlotIsRoundedAndChecked) {
  const int slot = SlotOf(trading_.days, 20250509);
  float week = kUnchanged, month = kUnchanged;
  // The slot argument is rounded to the nearest slot, so slot+0.4 and slot-0.4 both name the slot
  // of 20250509.
  WeekBarOfDay(session_.calendar, static_cast<float>(slot) + 0.4f, week);
  MonthBarOfDay(session_.calendar, static_cast<float>(slot) - 0.4f, month);
  EXPECT_EQ(week, static_cast<float>(WeekSlot(20250509)));
  EXPECT_EQ(month, static_cast<float>(MonthSlot(20250501)));

  // -1 and 302 both lie outside the tables, and the week lookup reports them as a subscript out of
  // range.
  for (float bad : {-1.0f, 302.0f}) {
    SCOPED_TRACE(bad);
    if (const auto e = testing::ExpectError([&] { WeekBarOfDay(session_.calendar, bad, week); })) {
      EXPECT_EQ(e->number(), kSubscriptOutOfRange);
    }
    EXPECT_THROW(MonthBarOfDay(session_.calendar, bad, month), Error);
  }
}

// The value is padded to six digits and split into pairs. For example, 104 becomes "000104", which
// gives "00/01/04".
TEST(FormatShortDateTest, ZeroPadsToSixDigits) {
  struct Case {
    float yymmdd;
    const char* want;
  };
  const Case cases[] = {
      {250523, "25/05/23"}, {50523, "05/05/23"},  {104, "00/01/04"},
      {0, "00/00/00"},      {991231, "99/12/31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatShortDate(c.yymmdd), c.want);
  }
}

}  // namespace
}  // namespace dovar7
