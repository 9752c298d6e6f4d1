// The calendar load on any three calendar files and any reference bars, then
// the week and month lookups of every daily slot.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "run/calendar.h"
#include "run/startup.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dovar7;
  const auto& store = fuzz::Scratch();
  const auto parts = fuzz::SplitParts(data, size, 4);
  store.Write("date.day", parts[0]);
  store.Write("DATE.WEK", parts[1]);
  store.Write("DATE.MON", parts[2]);
  store.Write("d/1/d1001", parts[3]);
  Session session;
  session.data_path = store.data_path();
  try {
    const DateList list = LoadStartupCalendar(session);
    for (int slot = 0; slot < kBarSlots; ++slot) {
      float week = 0, month = 0;
      WeekBarOfDay(session.calendar, static_cast<float>(slot), week);
      MonthBarOfDay(session.calendar, static_cast<float>(slot), month);
    }
    if (list.selected >= static_cast<int>(list.entries.size())) __builtin_trap();
  } catch (const Error&) {
  }
  return 0;
}
