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
// above the market is placed. The grid's prices are whole yen; a price within
// a billionth of itself of a whole yen counts as that whole yen, so that
// 1,000 × 1.1 gives 1,100 and not 1,101.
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

// Reads a charge file: CSV in UTF-8 (with or without a byte-order mark) or,
// when the bytes are not UTF-8, Shift-JIS (code page 932); line ends LF,
// CR LF or CR; blank lines skipped; a first line whose first field holds no
// digit is a header. Each other line is exactly three fields, each may be
// in double quotes: the code, four ASCII digits or capital letters as the
// store writes it ("7203"), or five ending in 0 as the data service writes
// it ("72030" is "7203"); the date, YYYY-MM-DD, YYYYMMDD or YYYY/MM/DD; yen
// per share, a finite number of 0 or more. Throws a plain Error 13
// "FILE:LINE: reason" for a line it cannot read or a date given twice for
// one code, and the classic error (53 ...) naming the file when it cannot be
// read.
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
  // The price bought back at, in yen of the exit day; the last close while open.
  double exit_yen = 0;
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
  // The close fell below maintenance: every position goes at the next open.
  bool margin_call = false;
  bool warm_up = false;  // a day before the weekly stage could first fire
};

// The figures of a stretch of the book's days (all, or one calendar year).
// A stretch starts from the equity at the close before its first day
// (`capital` for the book's first day), dated by that day (the book's first
// day itself when the calendar holds no day before it); r is a day's return,
// equity over the previous close's − 1 (0 after a close of 0), over the N
// days of the stretch. An empty figure had a divisor of 0 or no finite value.
struct BookFigures {
  int days = 0;
  double start_equity = 0, end_equity = 0;
  std::optional<double> total_return;  // per cent: end ÷ start − 1
  // Per cent a year: (end ÷ start)^(365.25 ÷ n) − 1, n the calendar days
  // from the start's date to the last day; empty for n < 1 or a start of 0.
  std::optional<double> cagr;
  // Per cent a year: the sample standard deviation s of r (N >= 2) × √250.
  std::optional<double> volatility;
  // Risk-free 0, with 250 trading days a year: Sharpe mean(r) ÷ s × √250;
  // Sortino mean(r) ÷ √(Σ min(r, 0)² ÷ N) × √250.
  std::optional<double> sharpe, sortino;
  // Per cent, the largest fall from a running peak that starts at the start
  // equity (1 − equity ÷ peak), 0 without a fall; empty without days.
  std::optional<double> max_drawdown;
  std::int32_t drawdown_peak = 0, drawdown_trough = 0;  // its dates; 0 without a fall
  // The book's alone; the index's stay empty and 0:
  std::optional<double> exposure;        // per cent of days with a position at the close
  std::optional<double> mean_positions;  // held at the close
  // Times a year: the yen of every order (sells and buy-backs) over the
  // mean equity of the days, × 250 ÷ N.
  std::optional<double> turnover;
  // Of the year of the entry day, or of the signal day when never entered.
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
  std::vector<std::pair<std::size_t, SkipReason>> skipped;  // trade index and why, by trade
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

// The figures that any equity series has (those of BookFigures that are not
// the book's alone): of `equity` at the closes of `dates`, from
// `start_equity` at the close of `start_date`.
BookFigures EquityFigures(std::span<const double> equity, std::span<const std::int32_t> dates,
                          double start_equity, std::int32_t start_date);

// Runs the book over its days. All prices are the store's unadjusted yen of
// their day; a position's shares held on a day are those sold ×
// TradeDay::shares of its latest day with a bar, and a price p of that day is
// p × TradeDay::shares in yen of the entry day. A day without a bar has no
// prices: the position keeps its last traded price. Costs: commission c =
// cost_bps ÷ 10,000 per order, max(c × order value, commission_min_yen).
// Each day, in this order:
// 1. the open: each position with a bar is marked at its open; an equity at
//    or below 0 there ruins the book (below);
// 2. positions called at the previous close are bought back at their open,
//    one without a bar that day at its next traded open;
// 3. the trades entered that day are opened at their open (Trade::entry_yen)
//    in the order given, sized from E, the equity at the previous close
//    (capital on the first day): size = size_yen, else size_fraction × E;
//    shares = floor(size ÷ (entry_yen × lot)) × lot. A trade is skipped:
//    after the ruin (kBookStopped); with max_positions held (kBookFull); with
//    no lot (kTooDear); when E < max(margin_rate × (the short value of the
//    positions held, at the previous close or at their entry that day, + the
//    new one's), margin_minimum) (kMargin). A trade never entered, or entered
//    outside first_slot..last_slot, is kNotEntered;
// 4. each position whose trade exits that day is bought back at
//    Trade::exit_yen (a stop already on the tick grid, a gap at the open);
// 5. the charges: borrowing, on each day after the entry day that a
//    position is held into, borrow_rate ÷ 100 × entry value × the calendar
//    days since the previous trading day ÷ kBorrowDayBasis (one day for a
//    position bought back on its entry day), so that a trade's days add up
//    to its calendar days; a dividend, by each position held at the
//    previous close, shares held × yen on its ex-date; a lending fee, by each
//    position held at the close, shares held × yen on its date. A listed
//    date that is no trading day counts on the next;
// 6. the close: each position with a bar is marked at its close. The equity
//    is capital + the gains of the positions bought back + shares sold ×
//    (entry_yen − price in entry-day yen) of those held − every cost paid.
//    At or below 0 the book is ruined: every position is bought back at its
//    mark, `ruined` holds the date, the equity shown is 0 that day and after,
//    and later trades are kBookStopped. Below maintenance_rate × the short
//    value, with positions held, the close calls: every position held goes
//    at the next open (kMarginCall) and the book trades on.
// The index short starts at capital and on each day with an index close
// moves by −(I(t) ÷ I(t−1) − 1) × (short value ÷ equity at the previous
// close), I(t−1) the latest index close before, never below 0; a day without
// one stands still. It pays no costs.
ShortBook RunShortBook(const BookInput& input, const ShortSettings& trade_settings,
                       const BookSettings& settings, const BookCharges& charges);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_SHORT_BOOK_H_
