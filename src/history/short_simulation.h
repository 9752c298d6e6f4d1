#ifndef DOVAR7_HISTORY_SHORT_SIMULATION_H_
#define DOVAR7_HISTORY_SHORT_SIMULATION_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "store/bar_series.h"
#include "store/calendar_tables.h"

namespace dovar7 {

// What a trader does with a signal: sells short at the next day's open and
// buys back after a number of days or at a stop, paying commission and the
// cost of borrowing the shares.
struct ShortSettings {
  int hold = 10;             // trading days after the signal day to buy back at the close
  double stop = 10;          // per cent above the entry at which the short is bought back
  double cost_bps = 10;      // commission and slippage per side, in basis points
  double borrow_rate = 1.1;  // cost of the borrowed shares, per cent a year of the entry value
};

// The days of the year that borrow_rate is charged over: the short pays it
// for each calendar day it is held, the non-trading days too.
inline constexpr int kBorrowDayBasis = 365;

enum class ExitReason {
  kHold,     // bought back at the close after the holding days
  kStop,     // bought back at the stop during the day
  kStopGap,  // the day opened above the stop: bought back at its open
  kOpen,     // not completed inside the calendar
};
std::string_view ExitReasonName(ExitReason reason);  // "hold", "stop", "stop-gap", "open"

// One trading day of a held short, in the store's unadjusted prices of
// that day.
struct TradeDay {
  int slot = 0;
  bool traded = false;  // the stock had a bar that day; a day without one has no prices
  float open = 0, high = 0, low = 0, close = 0;
  // Shares held that day for each share sold at the entry: a split since
  // the entry (split_rate r on a later bar) multiplies it by 1 + r / 100.
  double shares = 1;
};

// One simulated short on a signal. `entry` and `exit` are split-adjusted, as
// the charts draw them; the *_yen prices are the store's unadjusted ones; slots
// are daily slots; the return is per cent of the entry after costs.
struct Trade {
  int signal_slot = 0;
  int entry_slot = 0;  // signal slot + 1; 0 when the trade could not be entered
  float entry = 0;
  int exit_slot = 0;  // 0 while open
  float exit = 0;
  double entry_yen = 0;  // the entry day's unadjusted open
  double stop_yen = 0;   // TickCeil(entry_yen × (1 + stop / 100)), in yen of the entry day
  double exit_yen = 0;   // in yen of the exit day
  ExitReason reason = ExitReason::kOpen;
  int days_held = 0;          // trading days from entry to exit, both counted
  int calendar_days = 0;      // from the entry date to the exit date, at least 1
  std::optional<double> ret;  // empty while open
  // Every day from the entry to the exit (to the last day of the calendar
  // while open).
  std::vector<TradeDay> days;
};

// Simulates the short of the signal on day slot `signal` of `bars` (the
// instrument's split-adjusted daily bars), dated by `calendar`:
// - entry on slot e = signal + 1 at its adjusted open (no such day, or no
//   open: the trade stays open); stop level L = entry × (1 + stop / 100);
// - on the first day k from e to signal + hold with a close whose adjusted
//   high reaches L, the exit is L, or that day's open when it opened above L
//   (on day e the open is the entry, so L);
// - otherwise the close of the first day with a close on or after
//   signal + hold; none inside the calendar: the trade stays open.
// Return after costs = (entry - exit) / entry - c × (entry + exit) / entry
// - b × n / kBorrowDayBasis with c = cost_bps / 10,000, b = borrow_rate / 100 and n the
// calendar days from the entry date to the exit date (at least 1).
Trade SimulateShort(const BarSeries& bars, const CalendarTables& calendar, int signal,
                    const ShortSettings& settings);

// The figures of the completed trades.
struct TradeSummary {
  int trades = 0, open = 0;
  std::optional<double> win_rate;       // per cent of trades with a return above 0
  std::optional<double> mean, median;   // of the returns, per cent
  std::optional<double> profit_factor;  // gains over losses; empty without a loss
  std::optional<double> worst;          // the lowest return
  std::optional<double> mean_days;      // days held
};

TradeSummary SummarizeTrades(std::span<const Trade> trades);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_SHORT_SIMULATION_H_
