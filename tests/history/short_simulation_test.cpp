#include "history/short_simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "util/civil_date.h"

namespace dovar7 {
namespace {

struct Day {
  float open, high, close;
};

// A calendar whose slot k is the k-th day after 2026-01-01, every day a
// trading day: calendar days between slots equal their distance.
CalendarTables DailyCalendar(int last_slot = kBarCount) {
  CalendarTables calendar;
  const std::chrono::sys_days start{std::chrono::year{2026} / 1 / 1};
  for (int k = 1; k <= last_slot; ++k) {
    calendar.day_date[static_cast<std::size_t>(k)] =
        DateNumber(std::chrono::year_month_day{start + std::chrono::days{k}});
  }
  return calendar;
}

// Bars of days from slot `from` on ({0, 0, 0}: no bar); the low is the close.
BarSeries Bars(int from, const std::vector<Day>& days) {
  BarSeries bars;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const auto k = static_cast<std::size_t>(from) + i;
    bars.raw_open[k] = bars.adj_open[k] = days[i].open;
    bars.raw_high[k] = bars.adj_high[k] = days[i].high;
    bars.raw_low[k] = bars.adj_low[k] = days[i].close;
    bars.raw_close[k] = bars.adj_close[k] = days[i].close;
    if (days[i].open != 0 && days[i].high != 0) bars.last_bar = static_cast<float>(k);
  }
  return bars;
}

TEST(SimulateShortTest, EachWayOutWithItsCosts) {
  ShortSettings settings;  // hold 10 is too long for these bars
  settings.hold = 3;
  settings.stop = 10;
  settings.cost_bps = 10;
  settings.borrow_rate = 1.1;
  const double c = 0.001, b = 0.011;
  const struct {
    const char* what;
    int signal;
    std::vector<Day> days;  // from the signal day on
    ExitReason reason;
    int exit_slot, days_held, calendar_days;
    float exit;
  } cases[] = {
      // Entry at the open of day 11 (100), stop at 110, hold to day 13.
      {"held to the close",
       10,
       {{90, 95, 92}, {100, 105, 101}, {99, 109, 97}, {96, 98, 95}},
       ExitReason::kHold,
       13,
       3,
       2,
       95},
      {"stopped during the day",
       10,
       {{90, 95, 92}, {100, 105, 101}, {105, 111, 104}},
       ExitReason::kStop,
       12,
       2,
       1,
       110},
      {"stopped on a gap",
       10,
       {{90, 95, 92}, {100, 105, 101}, {115, 120, 118}},
       ExitReason::kStopGap,
       12,
       2,
       1,
       115},
      // On the entry day the open is the entry: the stop price, never the open.
      {"stopped on the entry day",
       10,
       {{90, 95, 92}, {100, 112, 108}},
       ExitReason::kStop,
       11,
       1,
       1,
       110},
      // The holding day has no close: the first close after it.
      {"hold day without a close",
       10,
       {{90, 95, 92}, {100, 105, 101}, {99, 104, 98}, {0, 0, 0}, {97, 99, 96}},
       ExitReason::kHold,
       14,
       4,
       3,
       96},
  };
  const CalendarTables calendar = DailyCalendar();
  for (const auto& x : cases) {
    SCOPED_TRACE(x.what);
    const Trade t = SimulateShort(Bars(x.signal, x.days), calendar, x.signal, settings);
    EXPECT_EQ(t.entry_slot, x.signal + 1);
    EXPECT_EQ(t.entry, 100);
    EXPECT_EQ(t.reason, x.reason);
    EXPECT_EQ(t.exit_slot, x.exit_slot);
    EXPECT_EQ(t.exit, x.exit);
    EXPECT_EQ(t.days_held, x.days_held);
    EXPECT_EQ(t.calendar_days, x.calendar_days);
    const double want =
        ((100.0 - x.exit) / 100 - c * (100.0 + x.exit) / 100 - b * x.calendar_days / 365) * 100;
    ASSERT_TRUE(t.ret);
    EXPECT_NEAR(*t.ret, want, 1e-9);
    EXPECT_EQ(t.days.size(), static_cast<std::size_t>(x.exit_slot - x.signal));
  }
}

TEST(SimulateShortTest, TradesThatCannotBeCompletedStayOpen) {
  ShortSettings settings;
  settings.hold = 3;
  const struct {
    const char* what;
    int signal;
    std::vector<Day> days;
    int calendar_end;
    int entry_slot;
  } cases[] = {
      {"no open on the entry day", 10, {{90, 95, 92}, {0, 0, 0}, {99, 104, 98}}, kBarCount, 0},
      {"no day after the signal", 300, {{90, 95, 92}}, kBarCount, 0},
      {"the holding day lies past the calendar",
       298,
       {{90, 95, 92}, {100, 105, 101}, {99, 104, 98}},
       kBarCount,
       299},
      {"no close after the holding day inside the calendar",
       290,
       {{90, 95, 92}, {100, 105, 101}, {99, 104, 98}, {0, 0, 0}, {0, 0, 0}, {97, 99, 96}},
       294,
       291},
  };
  for (const auto& x : cases) {
    SCOPED_TRACE(x.what);
    const Trade t =
        SimulateShort(Bars(x.signal, x.days), DailyCalendar(x.calendar_end), x.signal, settings);
    EXPECT_EQ(t.reason, ExitReason::kOpen);
    EXPECT_EQ(t.entry_slot, x.entry_slot);
    EXPECT_FALSE(t.ret);
    EXPECT_EQ(t.exit_slot, 0);
  }
}

// The trade in yen: the stop on the exchange's tick grid, the shares a split
// while held makes, and days without a trade, which a load fills with the
// bar before them and which have no prices for the trade.
TEST(SimulateShortTest, YenTickGridSplitsAndDaysWithoutATrade) {
  ShortSettings settings;
  settings.hold = 3;
  settings.stop = 10;
  settings.cost_bps = 0;
  settings.borrow_rate = 0;
  const struct {
    const char* what;
    std::vector<Day> days;  // from the signal day 10 on
    std::vector<int> no_trade;
    int split_slot;  // 0: none; else a 2-for-1 split on that slot
    int entry_slot;
    double stop_yen;
    ExitReason reason;
    int exit_slot;
    double exit_yen;
    double ret;  // per cent; ignored while open
  } cases[] = {
      {"no trade on the entry day: never entered",
       {{90, 95, 92}, {100, 105, 101}, {99, 104, 98}},
       {11},
       0,
       0,
       0,
       ExitReason::kOpen,
       0,
       0,
       0},
      {"no trade on the hold day: bought back at the next traded close",
       {{90, 95, 92}, {100, 105, 101}, {99, 104, 98}, {97, 99, 96}, {95, 98, 94}},
       {13},
       0,
       11,
       110,
       ExitReason::kHold,
       14,
       94,
       6},
      // 2,951 × 1.1 = 3,246.1 lies on the 5-yen grid above 3,000: 3,250.
      {"the stop on the tick grid",
       {{2900, 2950, 2940}, {2951, 3000, 2990}, {3000, 3247, 3200}, {3100, 3250, 3150}},
       {},
       0,
       11,
       3250,
       ExitReason::kStop,
       13,
       3250,
       (2951.0 - 3250) / 2951 * 100},
      // Two shares for each one sold: 552 a share is 1,104 in the entry's yen.
      {"a split while held",
       {{990, 1000, 995}, {1000, 1050, 1010}, {505, 540, 530}, {545, 552, 548}},
       {},
       12,
       11,
       1100,
       ExitReason::kStop,
       13,
       550,
       -10},
  };
  const CalendarTables calendar = DailyCalendar();
  for (const auto& x : cases) {
    SCOPED_TRACE(x.what);
    BarSeries bars = Bars(10, x.days);
    for (int k : x.no_trade) {
      const auto i = static_cast<std::size_t>(k);
      for (SingleSeries* series :
           {&bars.raw_open, &bars.raw_high, &bars.raw_low, &bars.raw_close, &bars.adj_open,
            &bars.adj_high, &bars.adj_low, &bars.adj_close}) {
        (*series)[i] = (*series)[i - 1];
      }
      bars.filled[i] = true;
    }
    if (x.split_slot != 0) bars.split_rate[static_cast<std::size_t>(x.split_slot)] = 100;
    const Trade t = SimulateShort(bars, calendar, 10, settings);
    EXPECT_EQ(t.entry_slot, x.entry_slot);
    EXPECT_EQ(t.stop_yen, x.stop_yen);
    EXPECT_EQ(t.reason, x.reason);
    EXPECT_EQ(t.exit_slot, x.exit_slot);
    if (x.reason == ExitReason::kOpen) {
      EXPECT_FALSE(t.ret);
      continue;
    }
    EXPECT_EQ(t.exit_yen, x.exit_yen);
    ASSERT_TRUE(t.ret);
    EXPECT_NEAR(*t.ret, x.ret, 1e-9);
    // Every day from the entry to the exit, the ones without a trade without prices.
    ASSERT_EQ(t.days.size(), static_cast<std::size_t>(x.exit_slot - x.entry_slot + 1));
    for (const TradeDay& day : t.days) {
      SCOPED_TRACE(day.slot);
      const bool no_trade =
          std::find(x.no_trade.begin(), x.no_trade.end(), day.slot) != x.no_trade.end();
      EXPECT_EQ(day.traded, !no_trade);
      EXPECT_EQ(day.close, no_trade ? 0 : x.days[static_cast<std::size_t>(day.slot - 10)].close);
      EXPECT_EQ(day.shares, x.split_slot != 0 && day.slot >= x.split_slot ? 2 : 1);
    }
  }
}

// The figures count the completed trades and the open ones apart.
TEST(SummarizeTradesTest, CompletedTradesAndOpenOnes) {
  Trade a;
  a.ret = 1;
  a.days_held = 2;
  Trade b;
  b.ret = 0;
  b.days_held = 4;
  Trade open;  // left out: never completed
  const std::vector<Trade> trades = {a, b, open};
  const TradeSummary s = SummarizeTrades(trades);
  EXPECT_EQ(s.trades, 2);
  EXPECT_EQ(s.open, 1);
  EXPECT_NEAR(*s.win_rate, 50, 1e-12);
  EXPECT_NEAR(*s.mean, 0.5, 1e-12);
  EXPECT_FALSE(s.profit_factor);  // no losing trade
  EXPECT_NEAR(*s.worst, 0, 1e-12);
  EXPECT_NEAR(*s.mean_days, 3, 1e-12);
}

}  // namespace
}  // namespace dovar7
