/*
 * Fills the session's calendar tables from three date files and maps a daily slot to its week and
 * month slot. LoadCalendar first loads the bars of 1001, whose last bar picks the preselected day,
 * then keeps each date both as its six-digit item and with a century chosen by a pivot; the
 * lookups scan the filled tables upward from slot 1.
 */
#include "app/calendar.h"

#include <cmath>

#include "store/bar_loader.h"
#include "util/error.h"
#include "util/text_items.h"

namespace dovar7 {
namespace {

constexpr int kNineteenHundreds = 19000000;
constexpr int kTwoThousands = 20000000;

// Reads the 300 items of a calendar file. An item too large to be a date
// (it would not fit the tables) is an overflow, error 6.
std::vector<double> ReadDates(const std::string& path) {
  TextItemReader reader = TextItemReader::Open(path);
  std::vector<double> dates(kBarCount);
  for (double& date : dates) {
    date = reader.ReadNumber();
    // Written as !(|date| < 1e9) so that NaN is also an overflow.
    if (!(std::fabs(date) < 1e9)) throw Error(kOverflow, path);
  }
  return dates;
}

// The item with its century, rounded to a whole number.
std::int32_t WithCentury(double yymmdd, double pivot) {
  // Items above the pivot get 19: with pivot 800000, 951231 gives 19951231, while 241105 and
  // 800000 itself give 20241105 and 20800000.
  return static_cast<std::int32_t>(
      std::nearbyint(yymmdd + (yymmdd > pivot ? kNineteenHundreds : kTwoThousands)));
}

// The daily slot as an index, rounded to the nearest integer.
int DaySlotIndex(float day_slot) {
  const long slot = std::lround(day_slot);
  if (slot < 0 || slot >= kBarSlots) throw Error(kSubscriptOutOfRange);
  return static_cast<int>(slot);
}

}  // namespace

std::string FormatShortDate(float yymmdd) {
  std::string digits = std::to_string(std::lround(std::fabs(yymmdd)));
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  // Slashes go in from the right: 50105 is padded to 050105, then becomes 0501/05 and finally
  // 05/01/05.
  digits.insert(digits.size() - 2, "/");
  digits.insert(digits.size() - 5, "/");
  return digits;
}

DateList LoadCalendar(Session& session) {
  const char* daily_file = session.time_frame == kWeekly    ? "date.wek"
                           : session.time_frame == kMonthly ? "date.mon"
                                                            : "date.day";
  // This overwrites code_value, and the bars of 1001 are loaded before any date file is read.
  session.code_value = 1001;
  LoadStockBars(session);

  CalendarTables& calendar = session.calendar;
  const std::vector<double> days = ReadDates(session.data_path + daily_file);
  const std::vector<double> weeks = ReadDates(session.data_path + "DATE.WEK");
  const std::vector<double> months = ReadDates(session.data_path + "DATE.MON");
  DateList list;
  for (int i = 1; i <= kBarCount; ++i) {
    calendar.day_date_short[i] = static_cast<float>(days[i - 1]);
    calendar.day_date[i] = WithCentury(days[i - 1], 800000);
    calendar.week_date_exact[i] = WithCentury(weeks[i - 1], 800000);
    calendar.week_date[i] = static_cast<float>(calendar.week_date_exact[i]);
    // Months use pivot 700000, so 750101 is 20750101 as a day but 19750101 as a month.
    calendar.month_date_exact[i] = WithCentury(months[i - 1], 700000);
    calendar.month_date[i] = static_cast<float>(calendar.month_date_exact[i]);
    list.entries.push_back(FormatShortDate(calendar.day_date_short[i]));
  }
  // Entries are 0-based and slots 1-based, so last_bar 300 selects entry 299.
  list.selected = static_cast<int>(std::lround(session.bars.last_bar)) - 1;
  return list;
}

void WeekBarOfDay(const CalendarTables& calendar, float day_slot, float& week_slot) {
  const std::int32_t day = calendar.day_date[DaySlotIndex(day_slot)];
  for (int w = 1; w <= kBarCount; ++w) {
    // This finds the first week ending on or after the day; if there is none, week_slot keeps its
    // value.
    if (day <= calendar.week_date_exact[w]) {
      week_slot = static_cast<float>(w);
      return;
    }
  }
}

void MonthBarOfDay(const CalendarTables& calendar, float day_slot, float& month_slot) {
  const std::int32_t day = calendar.day_date[DaySlotIndex(day_slot)];
  for (int m = 1; m <= kBarCount; ++m) {
    // This gives the slot before the first month dated after the day: months 20240101 and 20240201
    // with day 20240115 give 1. If no month is found, month_slot is left unchanged.
    if (day < calendar.month_date_exact[m]) {
      month_slot = static_cast<float>(m - 1);
      return;
    }
  }
}

}  // namespace dovar7
