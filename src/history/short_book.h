#ifndef DOVAR7_HISTORY_SHORT_BOOK_H_
#define DOVAR7_HISTORY_SHORT_BOOK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/short_simulation.h"
#include "util/error.h"

namespace dovar7 {

// The short book: the signals' shorts as one account would have run them,
// with capital, whole lots, margin and every cost in yen, day by day. Each
// rule is stated where it is applied, so that a day of the book can be
// recomputed by hand from the trades and the store's prices.

// The exchange's tick grid for stocks (the standard table):
//   price up to      3,000 yen: 1 yen         up to     50,000: 50
//   up to            5,000:     5             up to    300,000: 100
//   up to           30,000:    10             up to    500,000: 500
//   up to        3,000,000:  1,000            up to  5,000,000: 5,000
//   up to       30,000,000: 10,000            up to 50,000,000: 50,000
//   above 50,000,000: 100,000
// The tick of a price is the step of the band the price lies in, a band's
// upper bound inside it.
double TickSize(double price);
// The lowest price on the grid at or above `price` (> 0): where a buy stop
// above the market is placed.
double TickCeil(double price);

struct BookSettings {
  double capital = 10'000'000;  // yen at the start
  // The size of a new short, before rounding down to whole lots: size_yen
  // when given, else size_fraction of the equity at the previous close.
  std::optional<double> size_yen;
  double size_fraction = 0.1;
  int max_positions = 10;
  int lot = 100;                    // shares to a trading unit
  double commission_min_yen = 0;    // the least commission of one order
  double margin_rate = 0.30;        // margin to open: of the short value after the order
  double margin_minimum = 300'000;  // ... and never less than this
  double maintenance_rate = 0.20;   // below this share of the short value: a margin call
  // The commission (cost_bps a side) and the borrow fee (borrow_rate) are
  // ShortSettings', shared with the trades.
};

// The charges a short pays besides commission and borrowing, from the
// optional files (none without them; the page says which were given).
struct BookCharges {
  bool dividends_given = false, lending_fees_given = false;
  // code -> ex-date YYYYMMDD -> yen per share: paid by a short open at the
  // close of the day before the ex-date, on the ex-date.
  std::map<std::string, std::map<std::int32_t, double>> dividends;
  // code -> date YYYYMMDD -> yen per share (逆日歩): paid by a short open at
  // the close of that day.
  std::map<std::string, std::map<std::int32_t, double>> lending_fees;
};

// Reads a charge file: UTF-8 or CP932 CSV, an optional header row, rows of
// code, date (YYYY-MM-DD or YYYYMMDD), yen per share (>= 0). Throws Error
// naming FILE:LINE for a row it cannot read and the file when it cannot be
// opened; a date given twice for one code is an error too.
std::map<std::string, std::map<std::int32_t, double>> ReadChargeFile(const std::string& path);

// Why a signal did not become a position of the book.
enum class SkipReason {
  kNotEntered,   // the trade was never entered (no bar or no open on the entry day)
  kTooDear,      // the size buys less than one lot at the entry day's open
  kBookFull,     // max_positions were open
  kMargin,       // the margin to open it was more than the equity
  kBookStopped,  // after the book was ruined
};
inline constexpr std::size_t kSkipReasons = 5;
std::string_view SkipReasonName(SkipReason reason);  // "not-entered", "too-dear", ...

enum class BookExit {
  kTrade,       // as the trade left: its hold exit, stop or gap
  kMarginCall,  // closed at the next open after a margin call
  kRuin,        // closed when the book was ruined
  kOpen,        // still held on the last day of the book
};
std::string_view BookExitName(BookExit exit);  // "trade", "margin-call", "ruin", "open"

// One position of the book: a trade taken with whole lots.
struct BookPosition {
  std::size_t trade = 0;              // index into the trades given
  int shares = 0;                     // sold at the entry; splits multiply it while held
  int entry_slot = 0, exit_slot = 0;  // exit 0 while open
  double entry_yen = 0;               // the entry day's unadjusted open
  double exit_yen =
      0;  // the price bought back at, in yen of the exit day; the last close while open
  BookExit exit = BookExit::kOpen;
  // Costs in yen, positive when paid.
  double commission = 0, borrow = 0, lending_fees = 0, dividends = 0;
  double pnl = 0;  // after every cost; marked at the last close while open
};

// The book at the close of one trading day.
struct BookDay {
  int slot = 0;
  std::int32_t date = 0;
  double equity = 0;        // yen, never below 0
  double short_value = 0;   // of the positions held at the close, yen
  int positions = 0;        // held at the close
  double day_return = 0;    // equity over the previous close's, - 1
  double index_equity = 0;  // shorting the index with the book's exposure of the previous close
  bool margin_call =
      false;             // the close fell below maintenance: every position goes at the next open
  bool warm_up = false;  // a day before the weekly stage could first fire
};

// The figures of a stretch of the book's days (all, or one calendar year).
struct BookFigures {
  int days = 0;
  double start_equity = 0, end_equity = 0;
  std::optional<double> total_return;                   // per cent
  std::optional<double> cagr;                           // per cent a year, by calendar days
  std::optional<double> volatility;                     // of the day returns, per cent a year
  std::optional<double> sharpe, sortino;                // risk-free 0, annualised
  std::optional<double> max_drawdown;                   // per cent, from a running peak
  std::int32_t drawdown_peak = 0, drawdown_trough = 0;  // its dates; 0 without a fall
  std::optional<double> exposure;        // per cent of days with a position at the close
  std::optional<double> mean_positions;  // held at the close
  std::optional<double> turnover;        // yen traded (both sides) over the mean equity, a year
  int positions_opened = 0;
  std::array<int, kSkipReasons> skipped{};  // by SkipReason
};

// The same figures for shorting the index with the same exposure.
struct BookYear {
  int year = 0;
  BookFigures book, index;
};

struct ShortBook {
  BookSettings settings;
  bool dividends_given = false, lending_fees_given = false;
  std::vector<BookPosition> positions;  // in the order opened
  std::vector<BookDay> days;            // every trading day of the history
  BookFigures figures, index_figures;
  std::vector<BookYear> years;                              // oldest first
  std::vector<std::int32_t> margin_calls;                   // dates of the closes that called
  std::optional<std::int32_t> ruined;                       // the date the equity reached 0
  std::vector<std::pair<std::size_t, SkipReason>> skipped;  // trade index and why
};

// What the book trades: the history's signals' trades, in the order of the
// hits, with their codes, on the trading days first_slot..last_slot, dated
// by slot_dates (slot k at index k - 1), the index's adjusted closes by slot
// (index_closes[k - 1]) and the warm-up flag of each slot (may be empty).
struct BookInput {
  std::span<const Trade> trades;
  std::span<const std::string> codes;  // of each trade
  int first_slot = 1, last_slot = 0;
  std::span<const std::int32_t> slot_dates;
  std::span<const std::optional<float>> index_closes;
  std::span<const std::uint8_t> warm_up;  // 1 for a warm-up slot, by slot - 1
};

// Runs the book over its days. Each day, in this order: positions called at
// the previous close are bought back at their open; trades entered that day
// are opened at the open in the order given, sized from the previous close's
// equity and skipped (and counted) when they fall under a SkipReason; the
// trades' stops and exits; the charges of the day; the close marks every
// position at its last traded close; a close below maintenance calls; an
// equity at or below 0 ruins the book, which then stops.
ShortBook RunShortBook(const BookInput& input, const ShortSettings& trade_settings,
                       const BookSettings& settings, const BookCharges& charges);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_SHORT_BOOK_H_
