/*
 * Checks the short book, the exchange tick grid and the charge-file reader against cases small
 * enough to work out by hand. Days, Short and DailyDates build the trades and calendar that a
 * Fixture holds with default settings. Fixture::Run copies them into a BookInput and passes it to
 * RunShortBook. Each test changes only the fields its case needs and compares the returned days,
 * positions, skips and figures with values traced from the prices. The last two tests write bytes
 * to a temporary folder and read them back through ReadChargeFile.
 */
#include "history/short_book.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/expectations.h"
#include "testing/temp_folder.h"
#include "util/civil_date.h"
#include "util/shift_jis.h"

namespace dovar7 {
namespace {

using Prices = std::array<float, 4>;  // open, high, low, close; all 0: no bar that day

// The days of a held short from slot `from` on, one share held per share sold.
std::vector<TradeDay> Days(int from, const std::vector<Prices>& prices) {
  // Each day's slot is `from` plus the number of days already pushed, so the slots run on without
  // gaps, e.g. Days(2, three bars) gives slots 2, 3 and 4.
  std::vector<TradeDay> days;
  for (const Prices& p : prices) {
    TradeDay d;
    d.slot = from + static_cast<int>(days.size());
    // Only the open decides whether a day traded; a bar with a zero open counts as no bar,
    // whatever its other prices.
    d.traded = p[0] != 0;
    d.open = p[0], d.high = p[1], d.low = p[2], d.close = p[3];
    days.push_back(d);
  }
  return days;
}

// A short entered on the first of `days` at its open and bought back on
// `exit_slot` at `exit_yen` (0: still open).
Trade Short(const std::vector<TradeDay>& days, int exit_slot = 0, double exit_yen = 0) {
  Trade t;
  // days must not be empty; front() of an empty vector is undefined.
  t.entry_slot = days.front().slot;
  // The signal always falls on the slot before the entry.
  t.signal_slot = t.entry_slot - 1;
  t.entry_yen = days.front().open;
  t.exit_slot = exit_slot;
  t.exit_yen = exit_yen;
  // Only kOpen and kHold come out of here, so no book test exercises a stop reason.
  t.reason = exit_slot == 0 ? ExitReason::kOpen : ExitReason::kHold;
  t.days = days;
  return t;
}

// Slot k of the calendar is `first` + k − 1 days: every day a trading day.
std::vector<std::int32_t> DailyDates(int slots, std::int32_t first = 20260105) {
  std::vector<std::int32_t> dates;
  for (int k = 0; k < slots; ++k) {
    // The days are added on sys_days rather than to the yyyymmdd number, so the dates roll over
    // month ends. Slot k of the book reads dates[k - 1], so with the default, slot 2 is 20260106.
    dates.push_back(DateNumber(std::chrono::year_month_day{std::chrono::sys_days{CivilDay(first)} +
                                                           std::chrono::days{k}}));
  }
  return dates;
}

// A book over the slots first..last of `dates`.
struct Fixture {
  std::vector<Trade> trades;
  std::vector<std::string> codes;  // of each trade; "1301" where not given
  // Ten dates cover slots 1 to 10, more than the default span of 1 to 6.
  std::vector<std::int32_t> dates = DailyDates(10);
  std::vector<std::optional<float>> index;
  int first = 1, last = 6;
  // Costs and borrowing are zero by default so that equities stay whole yen unless a test sets
  // them.
  ShortSettings trade_settings{.hold = 10, .stop = 10, .cost_bps = 0, .borrow_rate = 0};
  BookSettings settings;
  BookCharges charges;

  ShortBook Run() {
    // resize keeps any codes a test already set and gives "1301" to the rest, so codes always
    // matches trades in length.
    codes.resize(trades.size(), "1301");
    BookInput in;
    in.trades = trades;
    in.codes = codes;
    in.first_slot = first;
    in.last_slot = last;
    in.slot_dates = dates;
    in.index_closes = index;
    return RunShortBook(in, trade_settings, settings, charges);
  }
};

// Equal to within a few parts in 10^12 of the larger: the test sums in its
// own order.
void ExpectClose(double actual, double expected, const char* what) {
  // The absolute 1e-9 lets an expected 0 pass; near 10e6 the relative part allows about 1e-5 yen.
  EXPECT_NEAR(actual, expected, 1e-12 * std::max(std::fabs(actual), std::fabs(expected)) + 1e-9)
      << what;
}

// The cases show the bands: tick 1 up to 3,000, then 5 to 5,000, 10 to 30,000, 50 to 50,000, and
// so on. Each bound belongs to the band below it, and TickCeil rounds up to the band's tick.
TEST(TickGridTest, EachBandAndItsBounds) {
  const struct {
    double price, tick, ceil;
  } cases[] = {
      {1, 1, 1},
      {2999.5, 1, 3000},
      {3000, 1, 3000},  // a band's upper bound lies inside it
      {3000.5, 5, 3005},
      {3001, 5, 3005},
      {5000, 5, 5000},
      {5000.1, 10, 5010},
      {30000, 10, 30000},
      {30001, 50, 30050},
      {50000, 50, 50000},
      {50001, 100, 50100},
      {300000, 100, 300000},
      {300001, 500, 300500},
      {500000, 500, 500000},
      {500001, 1000, 501000},
      {3000000, 1000, 3000000},
      {3000001, 5000, 3005000},
      {5000001, 10000, 5010000},
      {30000001, 50000, 30050000},
      {50000000, 50000, 50000000},
      {50000001, 100000, 50100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    EXPECT_EQ(TickSize(c.price), c.tick);
    EXPECT_EQ(TickCeil(c.price), c.ceil);
  }
  // A stop 10 % above the entry, as a product leaves it.
  EXPECT_EQ(TickCeil(1000 * 1.1), 1100);
  EXPECT_EQ(TickCeil(2700 * 1.1), 2970);
  // 2,345 × 1.1 = 2579.5 lies in the 1-yen band, so it rounds up to 2,580.
  EXPECT_EQ(TickCeil(2345 * 1.1), 2580);    // 2579.5
  EXPECT_EQ(TickCeil(28000 * 1.1), 30800);  // 30800.000000000004 would be 30850
}

TEST(ShortBookTest, SizesInLotsAndSkipsWhatItCannotOpen) {
  // A sentinel that leaves size_yen at its default, so that size_fraction sizes the position.
  const double kNoSize = -1;
  const struct {
    const char* what;
    double capital, size_yen, size_fraction;
    int max_positions;
    std::vector<float> entries;  // the opens of trades entered on slot 2; 0: never entered
    std::vector<int> shares;     // of the positions opened
    std::vector<std::pair<std::size_t, SkipReason>> skipped;
  } cases[] = {
      {"1,000,000 yen at 2,345 buys 4 lots", 10e6, 1e6, 0, 10, {2345}, {400}, {}},
      {"a tenth of the equity", 10e6, kNoSize, 0.1, 10, {2345}, {400}, {}},
      {"too dear for one lot", 10e6, 1e6, 0, 10, {12000, 2345}, {400}, {{0, SkipReason::kTooDear}}},
      {"never entered", 10e6, 1e6, 0, 10, {0, 2345}, {400}, {{0, SkipReason::kNotEntered}}},
      {"a full book",
       10e6,
       1e6,
       0,
       2,
       {1000, 1000, 1000},
       {1000, 1000},
       {{2, SkipReason::kBookFull}}},
      // 30 % of 2,000,000 is more than 500,000.
      {"margin of the position", 500e3, 2e6, 0, 10, {1000}, {}, {{0, SkipReason::kMargin}}},
      // 30 % of 100,000 is less than the least margin, 300,000.
      {"the least margin", 250e3, 100e3, 0, 10, {1000}, {}, {{0, SkipReason::kMargin}}},
      // 30 % of 1.5, 3 and then 4.5 million against 1 million.
      {"margin of the positions held",
       1e6,
       1.5e6,
       0,
       10,
       {1000, 1000, 1000},
       {1500, 1500},
       {{2, SkipReason::kMargin}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.settings.capital = c.capital;
    if (c.size_yen != kNoSize) f.settings.size_yen = c.size_yen;
    f.settings.size_fraction = c.size_fraction;
    f.settings.max_positions = c.max_positions;
    for (float open : c.entries) {
      f.trades.push_back(Short(Days(2, {{open, open, open, open}})));
      // An entry slot of 0 marks a trade never entered, which the book skips as kNotEntered.
      if (open == 0) f.trades.back().entry_slot = 0;
    }
    const ShortBook book = f.Run();
    std::vector<int> shares;
    for (const BookPosition& p : book.positions) shares.push_back(p.shares);
    EXPECT_EQ(shares, c.shares);
    EXPECT_EQ(book.skipped, c.skipped);
    // Every position the book opened appears in positions, so their count is the opened figure.
    EXPECT_EQ(book.figures.positions_opened, static_cast<int>(c.shares.size()));
    // figures.skipped is indexed by the SkipReason value. No case skips more than one trade for
    // the same reason, so each listed reason counts 1.
    for (const auto& [trade, why] : c.skipped) {
      EXPECT_EQ(book.figures.skipped[static_cast<std::size_t>(why)], 1);
    }
  }
}

// The worked example of the README: 400 shares sold at 2,345 on Friday,
// held over the weekend, bought back at 2,200 on Wednesday, with the index
// beside it.
TEST(ShortBookTest, ThreeDaysWorkedByHand) {
  Fixture f;
  // The gap from Friday to Tuesday makes slot 3's borrowing cover 4 calendar days.
  f.dates = {20260108, 20260109, 20260113, 20260114};  // Thursday, Friday, Tuesday, Wednesday
  f.first = 2;
  f.last = 4;
  f.trade_settings.cost_bps = 10;
  f.trade_settings.borrow_rate = 1.1;
  f.settings.size_yen = 1e6;
  // The 100-yen minimum is below both commissions (938 and 880 at 10 bps), so it never applies
  // here.
  f.settings.commission_min_yen = 100;
  // One index close per date, i.e. for slots 1 to 4; the Thursday close is the base before the
  // first book day.
  f.index = {2000.0f, 2000.0f, 2100.0f, 2079.0f};
  f.trades.push_back(
      Short(Days(2, {{2345, 2350, 2290, 2300}, {2290, 2300, 2240, 2250}, {2240, 2250, 2190, 2200}}),
            4, 2200));
  const ShortBook book = f.Run();

  // Entry 400 × 2,345 = 938,000, commission 938; borrowing 938,000 × 1.1 %
  // for 4 days (Friday to Tuesday) and 1; exit 400 × 2,200 = 880,000,
  // commission 880.
  const double borrow2 = 938000 * 0.011 * 4 / 365, borrow3 = 938000 * 0.011 * 1 / 365;
  // On the entry day equity gains 400 × (2,345 − 2,300) = 18,000 at the close, less the entry
  // commission. No borrowing is charged until the next slot.
  const double e1 = 10e6 + 400 * (2345 - 2300) - 938;
  const double e2 = 10e6 + 400 * (2345 - 2250) - 938 - borrow2;
  const double e3 = 10e6 + 400 * (2345 - 2200) - 938 - 880 - borrow2 - borrow3;
  ASSERT_EQ(book.days.size(), 3u);
  const double equity[] = {e1, e2, e3};
  // The short is valued at each close; after the buyback on slot 4 nothing is held.
  const double short_value[] = {400 * 2300, 400 * 2250, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(book.days[i].slot, static_cast<int>(i) + 2);
    ExpectClose(book.days[i].equity, equity[i], "equity");
    EXPECT_EQ(book.days[i].short_value, short_value[i]);
  }
  ASSERT_EQ(book.positions.size(), 1u);
  const BookPosition& p = book.positions[0];
  EXPECT_EQ(p.shares, 400);
  EXPECT_EQ(p.exit, BookExit::kTrade);
  EXPECT_EQ(p.exit_slot, 4);
  EXPECT_EQ(p.exit_yen, 2200);
  ExpectClose(p.commission, 938 + 880, "commission");
  // The trade's 5 calendar days.
  ExpectClose(p.borrow, 938000 * 0.011 * 5 / 365, "borrow");
  ExpectClose(p.pnl, e3 - 10e6, "pnl");

  // The index short: no exposure before the first day; then 920,000 / e1
  // short of a 5 % rise, and 900,000 / e2 short of a 1 % fall.
  const double i1 = 10e6, i2 = i1 * (1 - 0.05 * 920000 / e1),
               i3 = i2 * (1 - (2079.0 / 2100 - 1) * 900000 / e2);
  ExpectClose(book.days[0].index_equity, i1, "index 1");
  ExpectClose(book.days[1].index_equity, i2, "index 2");
  ExpectClose(book.days[2].index_equity, i3, "index 3");

  // Returns start from the capital. The sd divides by n − 1 = 2 and is annualised with 250 days.
  const double r[] = {e1 / 10e6 - 1, e2 / e1 - 1, e3 / e2 - 1};
  const double mean = (r[0] + r[1] + r[2]) / 3;
  const double sd = std::sqrt(((r[0] - mean) * (r[0] - mean) + (r[1] - mean) * (r[1] - mean) +
                               (r[2] - mean) * (r[2] - mean)) /
                              2);
  const BookFigures& fig = book.figures;
  EXPECT_EQ(fig.days, 3);
  EXPECT_EQ(fig.start_equity, 10e6);
  ExpectClose(*fig.total_return, (e3 / 10e6 - 1) * 100, "total return");
  // From Thursday's close to Wednesday's: 6 calendar days.
  ExpectClose(*fig.cagr, (std::pow(e3 / 10e6, 365.25 / 6) - 1) * 100, "cagr");
  ExpectClose(*fig.volatility, sd * std::sqrt(250) * 100, "volatility");
  ExpectClose(*fig.sharpe, mean / sd * std::sqrt(250), "sharpe");
  EXPECT_FALSE(fig.sortino) << "no day fell";
  EXPECT_EQ(fig.max_drawdown, 0);
  EXPECT_EQ(fig.drawdown_peak, 0);
  // Short value is non-zero at two of the three closes: 200 / 3 per cent.
  ExpectClose(*fig.exposure, 200.0 / 3, "exposure");
  ExpectClose(*fig.mean_positions, 2.0 / 3, "mean positions");
  // Yen traded (entry and exit) over mean equity, scaled to 250 days from the 3 shown.
  ExpectClose(*fig.turnover, (938000 + 880000) / ((e1 + e2 + e3) / 3) * 250 / 3, "turnover");
  EXPECT_EQ(fig.positions_opened, 1);

  const BookFigures& index = book.index_figures;
  ExpectClose(*index.total_return, (i3 / 10e6 - 1) * 100, "index total return");
  // The index equity peaks at the base and bottoms on Tuesday, so the drawdown runs from Thursday
  // to Tuesday.
  ExpectClose(*index.max_drawdown, (1 - i2 / 10e6) * 100, "index drawdown");
  EXPECT_EQ(index.drawdown_peak, 20260108);
  EXPECT_EQ(index.drawdown_trough, 20260113);
  const double ri[] = {0, i2 / i1 - 1, i3 / i2 - 1};
  const double index_mean = (ri[0] + ri[1] + ri[2]) / 3;
  // Only ri[1] is negative, but the downside deviation divides by all 3 days.
  ExpectClose(*index.sortino, index_mean / std::sqrt(ri[1] * ri[1] / 3) * std::sqrt(250),
              "index sortino");
  EXPECT_FALSE(index.exposure) << "the index holds no positions";

  // All days fall in 2026, so that year's figures equal the whole book's.
  ASSERT_EQ(book.years.size(), 1u);
  EXPECT_EQ(book.years[0].year, 2026);
  EXPECT_EQ(book.years[0].book.total_return, fig.total_return);
  EXPECT_EQ(book.years[0].book.cagr, fig.cagr);
  EXPECT_EQ(book.years[0].index.total_return, index.total_return);
}

TEST(ShortBookTest, MarginCallBuysEverythingBackAtTheNextOpen) {
  // 400 shares sold at 1,000 from 400,000; the close of 1,800 leaves 80,000,
  // less than 20 % of 720,000. A second signal enters on slot 4 with all the
  // equity of slot 3's close.
  const struct {
    const char* what;
    Prices slot3;
    int exit_slot;
    std::vector<std::int32_t> margin_calls;
    int second_shares;
  } cases[] = {
      {"bought back at the next open", {1850, 1850, 1850, 1850}, 3, {20260106}, 600},
      // No bar on slot 3: marked at 1,800 again, which calls again.
      {"the next traded open", {0, 0, 0, 0}, 4, {20260106, 20260107}, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    // With size_fraction 1, 400e3 at 1,000 sells 400 shares. margin_minimum 0 keeps so small a
    // book from being skipped.
    f.settings.capital = 400e3;
    f.settings.size_fraction = 1;
    f.settings.margin_minimum = 0;
    // At slot 2's close of 1,800, equity is 400,000 − 400 × 800 = 80,000, below 20 % of 720,000 =
    // 144,000, so the call is dated dates[1], 2026-01-06.
    f.trades.push_back(Short(Days(1, {{1000, 1000, 1000, 1000},
                                      {1800, 1800, 1800, 1800},
                                      c.slot3,
                                      {1850, 1850, 1850, 1850},
                                      {1000, 1000, 1000, 1000}}),
                             5, 1000));
    // The second trade sells at 100 with all the equity. That is 60,000 after buying back at
    // 1,850, or 80,000 when slot 3 still marks at 1,800: 600 or 800 shares.
    f.trades.push_back(Short(Days(4, {{100, 100, 100, 100}})));
    const ShortBook book = f.Run();
    EXPECT_EQ(book.margin_calls, c.margin_calls);
    // days[1] is slot 2, the first day of the call.
    EXPECT_TRUE(book.days[1].margin_call);
    ASSERT_EQ(book.positions.size(), 2u);
    EXPECT_EQ(book.positions[0].exit, BookExit::kMarginCall);
    EXPECT_EQ(book.positions[0].exit_slot, c.exit_slot);
    EXPECT_EQ(book.positions[0].exit_yen, 1850);
    EXPECT_EQ(book.positions[0].pnl, 400 * (1000 - 1850));
    EXPECT_EQ(book.positions[1].shares, c.second_shares);
    // days[3] is slot 4: 400,000 − 400 × 850 = 60,000, since the second short's price never moves.
    EXPECT_EQ(book.days[3].equity, 400e3 - 400 * 850);
    EXPECT_FALSE(book.ruined);
  }
}

TEST(ShortBookTest, RuinClosesEverythingAndStopsTheBook) {
  // 300 shares sold at 1,000 from 100,000: at 1,333.33 the equity is 0.
  const struct {
    const char* what;
    Prices slot2;
    double exit_yen;
  } cases[] = {
      {"at the close", {1200, 1450, 1200, 1400}, 1400},
      {"at an open that gaps", {1500, 1500, 1300, 1300}, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.settings.capital = 100e3;
    f.settings.size_yen = 300e3;
    f.settings.margin_minimum = 0;
    // A maintenance rate of 0 means no margin call can fire first, so only ruin closes the short.
    f.settings.maintenance_rate = 0;
    f.last = 4;
    // 300 shares from 100,000 lose all of it once the price passes 1,000 + 100,000 / 300. In the
    // first case the high of 1,450 passes it but the close of 1,400 is used, so the book closes at
    // the open or the close, not at the high.
    f.trades.push_back(
        Short(Days(1, {{1000, 1000, 1000, 1000}, c.slot2, {900, 900, 900, 900}}), 3, 900));
    // This trade enters after the ruin, so it is skipped as kBookStopped.
    f.trades.push_back(Short(Days(3, {{500, 500, 500, 500}})));
    const ShortBook book = f.Run();
    EXPECT_EQ(book.ruined, 20260106);
    ASSERT_EQ(book.positions.size(), 1u);
    EXPECT_EQ(book.positions[0].exit, BookExit::kRuin);
    EXPECT_EQ(book.positions[0].exit_slot, 2);
    EXPECT_EQ(book.positions[0].exit_yen, c.exit_yen);
    const std::vector<std::pair<std::size_t, SkipReason>> skipped = {{1, SkipReason::kBookStopped}};
    EXPECT_EQ(book.skipped, skipped);
    ASSERT_EQ(book.days.size(), 4u);
    // Equity stops at 0 rather than going negative: −20,000 at the close of 1,400 shows as 0.
    const double equity[] = {100e3, 0, 0, 0};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(book.days[i].equity, equity[i]) << i;
      EXPECT_EQ(book.days[i].positions, 0 + (i == 0 ? 1 : 0)) << i;
    }
    // The ruin day loses all its equity; later days, starting from 0, report a return of 0.
    EXPECT_EQ(book.days[1].day_return, -1);
    EXPECT_EQ(book.days[2].day_return, 0);
    EXPECT_EQ(book.figures.max_drawdown, 100);
    EXPECT_EQ(book.figures.total_return, -100);
    EXPECT_EQ(book.figures.skipped[static_cast<std::size_t>(SkipReason::kBookStopped)], 1);
  }
}

TEST(ShortBookTest, DividendsAndLendingFeesByDay) {
  // 400 shares sold on slot 2 (2026-01-06). Dividends fall on the ex-date
  // when the short was held at the close before it; lending fees on each
  // listed date the short is held at the close of.
  const struct {
    const char* what;
    int exit_slot;
    std::map<std::int32_t, double> dividends, lending_fees;
    double want_dividends, want_lending_fees;
  } cases[] = {
      {"held across the ex-date", 4, {{20260108, 30}}, {}, 400 * 30, 0},
      {"bought back the day before", 3, {{20260108, 30}}, {}, 0, 0},
      {"bought back on the ex-date", 3, {{20260107, 30}}, {}, 400 * 30, 0},
      {"sold on the ex-date", 4, {{20260106, 30}}, {}, 0, 0},
      {"an ex-date after the buyback", 4, {{20260109, 30}}, {}, 0, 0},
      {"lending fees of the days held at the close",
       4,
       {},
       {{20260105, 1}, {20260106, 0.25}, {20260107, 0.5}, {20260108, 2}},
       0,
       400 * 0.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    // 400e3 at 1,000 gives 400 shares. Slots 2, 3 and 4 are 2026-01-06, 07 and 08.
    f.settings.size_yen = 400e3;
    f.trades.push_back(Short(
        Days(2, {{1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000}}),
        c.exit_slot, 1000));
    // Set before Run, so the resize leaves 7203 in place.
    f.codes = {"7203"};
    f.charges.dividends["7203"] = c.dividends;
    f.charges.lending_fees["7203"] = c.lending_fees;
    // A dividend on the default code's dates must not reach a 7203 position.
    f.charges.dividends["1301"] = {{20260108, 1000}};  // another stock's
    const ShortBook book = f.Run();
    ASSERT_EQ(book.positions.size(), 1u);
    EXPECT_EQ(book.positions[0].dividends, c.want_dividends);
    EXPECT_EQ(book.positions[0].lending_fees, c.want_lending_fees);
    // All prices stay at 1,000 and costs are 0, so the equity moves only by these charges.
    EXPECT_EQ(book.days.back().equity, 10e6 - c.want_dividends - c.want_lending_fees);
  }
}

TEST(ShortBookTest, SplitWhileHeldKeepsTheEquity) {
  // 400 shares sold at 2,000; a 1:2 split on slot 3 halves the price and
  // doubles the shares, and a 10-yen dividend that day is paid on 800.
  Fixture f;
  f.settings.size_yen = 800e3;
  // days[1] and days[2] hold 2 shares per share sold, i.e. from slot 3 on.
  std::vector<TradeDay> days =
      Days(2, {{2000, 2000, 2000, 2000}, {1000, 1000, 1000, 1000}, {900, 900, 900, 900}});
  days[1].shares = days[2].shares = 2;
  f.trades.push_back(Short(days, 4, 900));
  f.charges.dividends["1301"] = {{20260107, 10}};
  const ShortBook book = f.Run();
  // 800 × 1,000 equals 400 × 2,000, so the split alone leaves the equity unchanged.
  EXPECT_EQ(book.days[1].equity, 10e6);
  EXPECT_EQ(book.days[2].equity, 10e6 - 800 * 10);
  EXPECT_EQ(book.days[2].short_value, 800e3);
  ASSERT_EQ(book.positions.size(), 1u);
  EXPECT_EQ(book.positions[0].shares, 800);
  EXPECT_EQ(book.positions[0].exit_yen, 900);
  // 400 shares were sold at 2,000 and 800 bought back at 900, less the dividend on 800.
  EXPECT_EQ(book.positions[0].pnl, 400 * (2000 - 2 * 900) - 800 * 10);
}

TEST(ShortBookTest, DaysWithoutABarOrAnIndexClose) {
  // No bar on slot 3: the position keeps its last close. No index close on
  // slot 3 either: the index short stands still, and slot 4 moves from
  // slot 2's close with slot 3's exposure.
  Fixture f;
  f.settings.size_yen = 1e6;
  f.last = 4;
  // Slot 3 has no index close.
  f.index = {100.0f, 100.0f, std::nullopt, 110.0f};
  f.trades.push_back(
      Short(Days(2, {{1000, 1000, 1000, 1000}, {0, 0, 0, 0}, {1000, 1000, 1000, 1100}})));
  const ShortBook book = f.Run();
  ASSERT_EQ(book.days.size(), 4u);
  EXPECT_EQ(book.days[2].equity, 10e6);
  EXPECT_EQ(book.days[2].short_value, 1e6);
  EXPECT_EQ(book.days[2].positions, 1);
  EXPECT_EQ(book.days[2].index_equity, 10e6);
  ExpectClose(book.days[3].index_equity, 10e6 * (1 - 0.1 * 1e6 / 10e6), "index");
  EXPECT_EQ(book.days[3].equity, 10e6 - 100e3);
  EXPECT_EQ(book.positions[0].exit, BookExit::kOpen);
  // A position still open has exit slot 0 but an exit price marked at the last close.
  EXPECT_EQ(book.positions[0].exit_slot, 0);
  EXPECT_EQ(book.positions[0].exit_yen, 1100);
  EXPECT_EQ(book.positions[0].pnl, -100e3);
}

TEST(ShortBookTest, YearsCountTheirOwnSignals) {
  // Two trading days in 2025, two in 2026. A signal of 2025-12-31 never
  // entered counts in 2025; one entered on 2026-01-05 too dear for a lot in
  // 2026; the position opened on 2025-12-30 in 2025.
  Fixture f;
  // Slots 1 to 5 map to these dates, so slots 2 and 3 fall in 2025 and slots 4 and 5 in 2026.
  f.dates = {20251229, 20251230, 20251231, 20260105, 20260106};
  f.first = 2;
  f.last = 5;
  f.settings.size_yen = 1e6;
  // 1e6 at 1,000 gives 1,000 shares. The buyback at 980 gains 20,000, all in 2025.
  f.trades.push_back(Short(Days(2, {{1000, 1000, 1000, 990}, {990, 990, 990, 980}}), 3, 980));
  Trade never;
  // A trade with only a signal, on slot 3 = 2025-12-31, is counted in the year of its signal date.
  never.signal_slot = 3;
  f.trades.push_back(never);
  // One lot costs 100 × 20,000 = 2e6, more than size_yen, so it is skipped as kTooDear in 2026.
  f.trades.push_back(Short(Days(4, {{20000, 20000, 20000, 20000}})));
  const ShortBook book = f.Run();
  ASSERT_EQ(book.years.size(), 2u);
  const BookYear &y2025 = book.years[0], &y2026 = book.years[1];
  EXPECT_EQ(y2025.year, 2025);
  EXPECT_EQ(y2025.book.days, 2);
  EXPECT_EQ(y2025.book.positions_opened, 1);
  EXPECT_EQ(y2025.book.skipped[static_cast<std::size_t>(SkipReason::kNotEntered)], 1);
  EXPECT_EQ(y2026.year, 2026);
  EXPECT_EQ(y2026.book.positions_opened, 0);
  EXPECT_EQ(y2026.book.skipped[static_cast<std::size_t>(SkipReason::kTooDear)], 1);
  // 2026 starts from the equity at the last close of 2025.
  EXPECT_EQ(y2026.book.start_equity, 10e6 + 1000 * 20);
  EXPECT_EQ(y2026.book.total_return, 0);
  EXPECT_EQ(y2026.book.exposure, 0);
  // From the close of 2025-12-31 to that of 2026-01-06: 6 days.
  EXPECT_EQ(y2026.book.cagr, 0);
  EXPECT_EQ(book.figures.positions_opened, 1);
  EXPECT_EQ(book.figures.skipped[static_cast<std::size_t>(SkipReason::kNotEntered)], 1);
}

TEST(ReadChargeFileTest, ReadsEachEncodingAndForm) {
  // The header is turned into Shift-JIS bytes, so the reader has to detect that encoding.
  const std::string header_sjis = Utf8ToSjis("コード,日付,円") + "\r\n";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with its mark and a header",
       "\xEF\xBB\xBF"
       "コード,権利落ち日,配当\n7203,2026-03-27,45\n72030,20260929,45.5\n"},
      {"Shift-JIS with CR LF", header_sjis + "7203,2026-03-27,45\r\n7203,2026-09-29,45.5\r\n"},
      {"no header, quoted fields, blank lines, CR alone",
       "\"7203\" , \"2026-03-27\",45\r\r  \r7203,20260929, 45.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder folder;
    folder.Write("charges.csv", c.bytes);
    const auto charges = ReadChargeFile((folder.root() / "charges.csv").string());
    // Five-digit codes ending in 0 are read as their first four digits, so 72030 joins 7203. A
    // header line is skipped, and quotes and spaces around fields are dropped.
    const std::map<std::string, std::map<std::int32_t, double>> want = {
        {"7203", {{20260327, 45}, {20260929, 45.5}}}};
    EXPECT_EQ(charges, want);
  }
}

TEST(ReadChargeFileTest, NamesTheLineOfAFault) {
  const struct {
    const char* bytes;
    const char* message;  // after "FILE:"
  } cases[] = {
      {"code,date,yen\n7203,2026-03-27\n",
       "2: expected 3 fields (code, date, yen per share), found 2"},
      {"7203,2026-03-27,45,x\n", "1: expected 3 fields (code, date, yen per share), found 4"},
      {"720,2026-03-27,45\n",
       "1: code \"720\" is not four digits or capital letters (or five ending in 0)"},
      {"72031,2026-03-27,45\n",
       "1: code \"72031\" is not four digits or capital letters (or five ending in 0)"},
      {"7203,2026-02-30,45\n",
       "1: date \"2026-02-30\" is not a day written YYYY-MM-DD or YYYYMMDD"},
      {"7203,2026-03-27,-1\n", "1: yen per share \"-1\" is not a number of 0 or more"},
      {"7203,2026-03-27,inf\n", "1: yen per share \"inf\" is not a number of 0 or more"},
      {"7203,2026-03-27,4 5\n", "1: yen per share \"4 5\" is not a number of 0 or more"},
      {"7203,2026-03-27,\"45\n", "1: a double quote is not closed, or text follows it"},
      {"7203,2026-03-27,45\n\n72030,20260327,46\n",
       "3: code 7203 has 2026-03-27 twice (first on line 1)"},
      {"7203,2026-03-27,45\n7203,2026-03-28,\x82\x20\n", "2: neither UTF-8 nor Shift-JIS text"},
      {"\xEF\xBB\xBF"
       "7203,2026-03-27,45\n7203,2026-03-28,\x82\xA0\n",
       "2: not valid UTF-8, which its byte-order mark says"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    testing::TempFolder folder;
    folder.Write("charges.csv", c.bytes);
    const std::string path = (folder.root() / "charges.csv").string();
    // The checks run only when ExpectError returns an error.
    if (const auto e = testing::ExpectError([&] { ReadChargeFile(path); })) {
      EXPECT_EQ(e->what(), path + ":" + c.message);
      EXPECT_EQ(e->wording(), Wording::kPlain);
    }
  }
  testing::TempFolder folder;
  if (const auto e =
          testing::ExpectError([&] { ReadChargeFile((folder.root() / "missing.csv").string()); })) {
    // A missing file reports a number rather than a line message.
    EXPECT_EQ(e->number(), kFileNotFound);
  }
}

}  // namespace
}  // namespace dovar7
