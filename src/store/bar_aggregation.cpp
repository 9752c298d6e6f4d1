#include "store/bar_aggregation.h"

#include <algorithm>
#include <cmath>

namespace dovar7 {

BarRecord AggregateBars(std::span<const BarRecord> days) {
  // factor: the product of 1 + rate / 100 over the splits after the day
  // being looked at, walking from the last day back to the first.
  double factor = 1;
  bool any_trade = false;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  for (std::size_t i = days.size(); i-- > 0;) {
    const BarRecord& day = days[i];
    if (IsTraded(day)) {
      const double o = day.open / factor, h = day.high / factor, l = day.low / factor;
      if (!any_trade) {
        close = day.close / factor;
        high = h;
        low = l;
        any_trade = true;
      }
      open = o;
      high = std::max(high, h);
      low = std::min(low, l);
      volume += day.volume * factor;
    }
    if (day.split_rate != 0) factor *= 1 + day.split_rate / 100.0;
  }
  BarRecord bar;
  const double rate = std::round((factor - 1) * 100);
  bar.split_rate = static_cast<std::int16_t>(std::clamp(rate, -32768.0, 32767.0));
  if (!any_trade) return bar;  // an empty bar, still carrying its split
  bar.open = static_cast<float>(open);
  bar.high = static_cast<float>(high);
  bar.low = static_cast<float>(low);
  bar.close = static_cast<float>(close);
  bar.volume = volume;
  return bar;
}

std::vector<BarRecord> FrameBars(const StoreCalendar& calendar, int frame,
                                 std::span<const BarRecord> day_bars) {
  std::vector<BarRecord> bars;
  bars.reserve(calendar.frames[frame].size());
  for (const CalendarSlot& slot : calendar.frames[frame]) {
    bars.push_back(AggregateBars(day_bars.subspan(slot.first_day, slot.end_day - slot.first_day)));
  }
  return bars;
}

}  // namespace dovar7
