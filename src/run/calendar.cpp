#include "run/calendar.h"

#include <algorithm>
#include <cmath>

#include "store/bar_loader.h"
#include "store/day_arithmetic.h"
#include "util/error.h"
#include "util/round_to_single.h"
#include "util/shift_jis.h"
#include "util/text_items.h"

namespace dovar7 {
namespace {

// Reads the 300 items of the calendar file `name` of the session's store.
std::vector<double> ReadDates(const Session& session, std::string_view name) {
  const std::string path = session.data_path + std::string(name);
  std::optional<std::string> held =
      HeldStoreFile(session.files, session.data_path, name, IfMissing::kFail);
  TextItemReader reader =
      held ? TextItemReader(SjisToUtf8(*held), path) : TextItemReader::Open(path);
  std::vector<double> dates(kBarCount);
  for (double& date : dates) date = reader.ReadNumber();
  return dates;
}

// A daily date, a 32-bit integer: the item with its century rounded to a
// whole number. One that does not fit is an overflow of the daily file.
std::int32_t DayDate(double yymmdd, const std::string& path) {
  const double date = std::nearbyint(WithCentury(yymmdd, kDayFileFirstYear));
  if (!(date >= -2147483648.0 && date <= 2147483647.0)) throw Error(kOverflow, path);
  return static_cast<std::int32_t>(date);
}

// A whole number held as the nearest 32-bit value.
std::int32_t Clamped32(double whole) {
  return static_cast<std::int32_t>(std::clamp(whole, -2147483648.0, 2147483647.0));
}

// A weekly or monthly date, a single: the item with its century. Any value
// of the single range is a date that the lookups compare (one far beyond every
// day is after all of them); only one beyond that range is an overflow.
float PeriodDate(double date, const std::string& path) {
  if (!FitsSingle(date)) throw Error(kOverflow, path);
  return static_cast<float>(date);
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
  digits.insert(digits.size() - 2, "/");
  digits.insert(digits.size() - 5, "/");
  return digits;
}

DateList LoadCalendar(Session& session) {
  const char* daily_file = session.time_frame == kWeekly    ? "date.wek"
                           : session.time_frame == kMonthly ? "date.mon"
                                                            : "date.day";
  session.code_value = 1001;
  LoadStockBars(session);

  CalendarTables& calendar = session.calendar;
  const std::string day_path = session.data_path + daily_file;
  const std::string week_path = session.data_path + "DATE.WEK";
  const std::string month_path = session.data_path + "DATE.MON";
  const std::vector<double> days = ReadDates(session, daily_file);
  const std::vector<double> weeks = ReadDates(session, "DATE.WEK");
  const std::vector<double> months = ReadDates(session, "DATE.MON");
  DateList list;
  for (int i = 1; i <= kBarCount; ++i) {
    calendar.day_date[i] = DayDate(days[i - 1], day_path);
    calendar.day_date_short[i] = static_cast<float>(days[i - 1]);  // fits: the date did
    const double week = WithCentury(weeks[i - 1], kDayFileFirstYear);
    calendar.week_date[i] = PeriodDate(week, week_path);
    calendar.week_date_exact[i] = Clamped32(std::nearbyint(week));
    const double month = WithCentury(months[i - 1], kMonthFileFirstYear);
    calendar.month_date[i] = PeriodDate(month, month_path);
    calendar.month_date_exact[i] = Clamped32(std::nearbyint(month));
    list.entries.push_back(FormatShortDate(calendar.day_date_short[i]));
  }
  list.selected = static_cast<int>(std::lround(session.bars.last_bar)) - 1;
  return list;
}

void WeekBarOfDay(const CalendarTables& calendar, float day_slot, float& week_slot) {
  const std::int32_t day = calendar.day_date[DaySlotIndex(day_slot)];
  for (int w = 1; w <= kBarCount; ++w) {
    if (day <= calendar.week_date_exact[w]) {
      week_slot = static_cast<float>(w);
      return;
    }
  }
}

void MonthBarOfDay(const CalendarTables& calendar, float day_slot, float& month_slot) {
  const std::int32_t day = calendar.day_date[DaySlotIndex(day_slot)];
  for (int m = 1; m <= kBarCount; ++m) {
    if (day < calendar.month_date_exact[m]) {
      month_slot = static_cast<float>(m - 1);
      return;
    }
  }
}

RunSlots SlotsOfDay(const CalendarTables& calendar, int selected_index) {
  RunSlots slots;
  const int day = std::clamp(selected_index + 1, 0, kBarSlots - 1);
  slots.day_slot = static_cast<float>(day);
  WeekBarOfDay(calendar, slots.day_slot, slots.week_slot);
  MonthBarOfDay(calendar, slots.day_slot, slots.month_slot);
  slots.search_date = calendar.day_date[day];
  return slots;
}

std::optional<DayAfterNewestBar> AfterNewestBar(const CalendarTables& calendar, int newest_index,
                                                int index) {
  if (newest_index < 0 || index <= newest_index || index >= kBarCount) return {};
  return DayAfterNewestBar{calendar.day_date[static_cast<std::size_t>(index) + 1],
                           calendar.day_date[static_cast<std::size_t>(newest_index) + 1]};
}

}  // namespace dovar7
