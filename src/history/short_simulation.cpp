/*
 * Simulates one short sale from a signal day through an instrument's daily bars, and sums up a set
 * of such trades. SimulateShort walks forward from the entry day and tracks how many shares one
 * entry share has become after splits, so each day's unadjusted prices are compared with the stop
 * in entry-day yen. It stops at the first stop or holding exit and prices the return after
 * commission and borrow costs. SummarizeTrades counts trades without a return as open and reduces
 * the rest to summary figures.
 */
#include "history/short_simulation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "history/short_book.h"
#include "util/civil_date.h"

namespace dovar7 {

std::string_view ExitReasonName(ExitReason reason) {
  switch (reason) {
    case ExitReason::kHold:
      return "hold";
    case ExitReason::kStop:
      return "stop";
    case ExitReason::kStopGap:
      return "stop-gap";
    case ExitReason::kOpen:
      return "open";
  }
  // Reached only for a value outside the four named reasons, which gets an empty name.
  return "";
}

namespace {

// The calendar days between two dates of the calendar, at least 1.
int CalendarDays(std::int32_t from, std::int32_t to) {
  // An invalid date on either side counts as 1 day, and a same-day exit is raised to 1, so borrow
  // is always charged for at least a day.
  if (!IsValidDate(from) || !IsValidDate(to)) return 1;
  const auto days =
      (std::chrono::sys_days{CivilDay(to)} - std::chrono::sys_days{CivilDay(from)}).count();
  return std::max(1, static_cast<int>(days));
}

double CommissionRate(const ShortSettings& settings) { return settings.cost_bps / 10000; }
double BorrowRate(const ShortSettings& settings) { return settings.borrow_rate / 100; }

}  // namespace

Trade SimulateShort(const BarSeries& bars, const CalendarTables& calendar, int signal,
                    const ShortSettings& settings) {
  Trade trade;
  trade.signal_slot = signal;
  const int e = signal + 1;
  const auto at = [](int k) { return static_cast<std::size_t>(k); };
  if (e > kBarCount || calendar.day_date[at(e)] <= 0 || !Traded(bars, e) ||
      bars.adj_open[at(e)] == 0 || !(bars.raw_open[at(e)] > 0)) {
    return trade;
  }
  trade.entry_slot = e;
  trade.entry = bars.adj_open[at(e)];
  trade.entry_yen = bars.raw_open[at(e)];
  // Example: an entry of 1000 yen with stop 10 gives 1100 before TickCeil, and the level stays in
  // entry-day yen for the whole trade.
  trade.stop_yen = TickCeil(trade.entry_yen * (1 + settings.stop / 100));
  // The days from the entry, each with the shares a share sold at the entry
  // has become: the entry day's yen are a day's price times its shares.
  const int last_hold_day = signal + settings.hold;
  double shares = 1;
  int exit_slot = 0;
  for (int k = e; k <= kBarCount && calendar.day_date[at(k)] > 0; ++k) {
    // A split on the entry bar is skipped because the entry open is already in that day's yen. A
    // later rate of 100 doubles shares, so a post-split high of 560 reads as 1120.
    if (k > e && bars.split_rate[at(k)] != 0) shares *= 1 + bars.split_rate[at(k)] / 100.0;
    TradeDay day;
    day.slot = k;
    day.traded = Traded(bars, k);
    day.shares = shares;
    if (day.traded) {
      day.open = bars.raw_open[at(k)];
      day.high = bars.raw_high[at(k)];
      day.low = bars.raw_low[at(k)];
      day.close = bars.raw_close[at(k)];
    }
    trade.days.push_back(day);
    if (!day.traded) continue;
    // The stop is tested before the holding exit, so on the last holding day a high at the stop
    // wins over the close.
    if (k <= last_hold_day && day.high * shares >= trade.stop_yen) {
      exit_slot = k;
      // On the entry day the open is the entry itself, so only later days can gap.
      if (k != e && day.open * shares > trade.stop_yen) {
        trade.exit_yen = day.open;
        trade.exit = bars.adj_open[at(k)];
        trade.reason = ExitReason::kStopGap;
      } else {
        trade.exit_yen = trade.stop_yen / shares;
        trade.exit = static_cast<float>(trade.entry * (trade.stop_yen / trade.entry_yen));
        trade.reason = ExitReason::kStop;
      }
    } else if (k >= last_hold_day) {
      exit_slot = k;
      trade.exit_yen = day.close;
      trade.exit = bars.adj_close[at(k)];
      trade.reason = ExitReason::kHold;
    }
    if (exit_slot != 0) break;
  }
  if (exit_slot == 0) {
    trade.reason = ExitReason::kOpen;
    trade.exit = 0;
    return trade;
  }
  trade.exit_slot = exit_slot;
  trade.days_held = exit_slot - e + 1;
  trade.calendar_days = CalendarDays(calendar.day_date[at(e)], calendar.day_date[at(exit_slot)]);
  // days.back() is the exit day, because the loop breaks right after pushing it. Example: entry
  // 1000, exit 950, cost_bps 10, borrow_rate 1.1 and 14 days give 0.05 - 0.00195 - 0.00042, about
  // 4.76 per cent.
  const double entry = trade.entry_yen, exit = trade.exit_yen * trade.days.back().shares;
  const double ret = (entry - exit) / entry - CommissionRate(settings) * (entry + exit) / entry -
                     BorrowRate(settings) * trade.calendar_days / kBorrowDayBasis;
  // A non-finite return leaves ret empty, so it is counted as open below.
  if (std::isfinite(ret)) trade.ret = ret * 100;
  return trade;
}

TradeSummary SummarizeTrades(std::span<const Trade> trades) {
  TradeSummary s;
  std::vector<double> returns;
  double gains = 0, losses = 0, days = 0;
  int wins = 0;
  for (const Trade& t : trades) {
    if (!t.ret) {
      ++s.open;
      continue;
    }
    returns.push_back(*t.ret);
    if (*t.ret > 0) {
      ++wins;
      gains += *t.ret;
    } else {
      losses -= *t.ret;
    }
    days += t.days_held;
  }
  s.trades = static_cast<int>(returns.size());
  if (returns.empty()) return s;
  const double n = static_cast<double>(returns.size());
  s.win_rate = 100.0 * wins / n;
  double sum = 0;
  for (double r : returns) sum += r;
  s.mean = sum / n;
  std::sort(returns.begin(), returns.end());
  const std::size_t mid = returns.size() / 2;
  // Example: sorted returns -3, 1, 2, 5 give mid 2 and a median of 1.5.
  s.median = returns.size() % 2 == 1 ? returns[mid] : (returns[mid - 1] + returns[mid]) / 2;
  // Without any loss the profit factor stays empty rather than infinite.
  if (losses > 0) s.profit_factor = gains / losses;
  s.worst = returns.front();
  s.mean_days = days / n;
  return s;
}

}  // namespace dovar7
