// The simulated daily bars of the demo market (SimulateDays of demo_market.h).
#include <algorithm>
#include <cmath>

#include "demo/demo_market.h"
#include "demo/random.h"
#include "store/day_arithmetic.h"

namespace dovar7::tools {
namespace {

// The exchange's price steps: finer for cheap stocks.
double RoundToTick(double price) {
  const double tick = price < 3000 ? 1 : price < 5000 ? 5 : price < 30000 ? 10 : 50;
  return std::max(tick, std::floor(price / tick + 0.5) * tick);
}

double RoundIndex(double level) { return std::floor(level * 100 + 0.5) / 100; }

double RoundLot(double volume, double lot) { return std::floor(volume / lot + 0.5) * lot; }

// One day's prices on the scale of the newest day, before rounding.
struct DayMove {
  double open, high, low, close, volume;
};

// The shape of a planted rally: a steady climb over `weeks` weeks, a steep
// week two weeks before the newest, a weaker week after it that still closes
// above its open, and a fall in the newest week. Weeks are counted back from
// the week of the newest day (0).
struct RallyPlan {
  int weeks;        // the climb starts this many weeks back
  double drift;     // daily return of the climb
  double steep;     // daily return of the steep week (-2)
  double gap;       // the fall at the open of week -1
  double recovery;  // daily return in week -1 after its first day
  double drop;      // the fall on the first day of the newest week

  explicit RallyPlan(Random& random)
      : weeks(24 + random.Below(10)),
        drift(random.Between(0.006, 0.009)),
        steep(random.Between(0.022, 0.032)),
        gap(random.Between(0.03, 0.05)),
        recovery(random.Between(0.001, 0.004)),
        drop(random.Between(0.02, 0.04)) {}

  // The move of a day of week `week` (0 the newest); `first_of_week` marks its
  // first trading day and `weeks_in` counts the weeks since the climb began.
  DayMove Move(double price, int week, bool first_of_week, double volume, Random& random) const {
    const int weeks_in = weeks + week;
    double open = price * (1 + 0.002 * random.Normal());
    double close;
    double wick = 0.003;
    double v = volume * (1 + 0.06 * weeks_in) * random.Between(0.8, 1.2);
    if (week <= -3) {
      close = price * (1 + drift + 0.004 * random.Normal());
    } else if (week == -2) {
      open = price * 1.002;
      close = price * (1 + steep + 0.003 * random.Normal());
      v *= 3;
    } else if (week == -1) {
      if (first_of_week) open = price * (1 - gap);
      close = first_of_week ? open * 1.006 : price * (1 + recovery + 0.001 * random.Normal());
      wick = 0.002;
      v *= 2.5;
    } else {
      if (first_of_week) open = price * 0.995;
      close = first_of_week ? price * (1 - drop) : price * (1 - 0.005 + 0.003 * random.Normal());
      v *= 2;
    }
    return {open, std::max(open, close) * (1 + wick * std::fabs(random.Normal())),
            std::min(open, close) * (1 - wick * std::fabs(random.Normal())), close, v};
  }
};

}  // namespace

std::vector<BarRecord> SimulateDays(const DemoMarket& market, const DemoInstrument& instrument,
                                    int variant) {
  const StoreCalendar& calendar = market.calendar;
  const std::vector<std::int32_t>& days = calendar.trading_days;
  std::vector<BarRecord> bars(days.size());
  Random random(instrument.seed);
  Random plan_random(instrument.seed ^ (0xA11CE5ull * static_cast<std::uint64_t>(variant + 1)));
  const RallyPlan plan(plan_random);
  const bool is_index = instrument.kind == DemoKind::kIndex;
  const std::int32_t newest_week = WeekKey(days[calendar.newest_day]);

  // Prices before a split are on the old scale: the adjusted price times the
  // rates of all later splits.
  double scale = 1;
  for (const DemoSplit& split : instrument.splits) scale *= 1 + split.rate / 100.0;
  std::size_t next_split = 0;

  double price = instrument.price;
  for (std::size_t i = instrument.first_day; i <= instrument.last_day && i < days.size(); ++i) {
    while (next_split < instrument.splits.size() && instrument.splits[next_split].day <= i) {
      scale /= 1 + instrument.splits[next_split].rate / 100.0;
      ++next_split;
    }
    const bool split_day = next_split > 0 && instrument.splits[next_split - 1].day == i;
    const int week = (WeekKey(days[i]) - newest_week) / 7;
    DayMove move;
    if (instrument.kind == DemoKind::kRally && week >= -plan.weeks) {
      const bool first_of_week = i == 0 || WeekKey(days[i - 1]) != WeekKey(days[i]);
      move = plan.Move(price, week, first_of_week, instrument.volume, random);
    } else {
      const double pull = std::clamp(0.0015 * (instrument.price / price - 1), -0.002, 0.002);
      const double r = std::clamp(instrument.beta * market.market_returns[i] +
                                      instrument.volatility * random.Normal() + pull,
                                  -0.25, 0.25);
      const double z = random.Normal();
      if (!split_day && random.Chance(instrument.gap_chance)) continue;  // no trade today
      if (!split_day && random.Chance(instrument.zero_volume_chance)) {
        move = {price, price, price, price, 0};  // quoted, but nothing traded
      } else {
        const double open = price * (1 + 0.35 * r + 0.25 * instrument.volatility * z);
        const double close = price * (1 + r);
        const double wick = 0.45 * instrument.volatility;
        move = {open, std::max(open, close) * (1 + wick * std::fabs(random.Normal())),
                std::min(open, close) * (1 - wick * std::fabs(random.Normal())), close,
                instrument.volume * random.Between(0.6, 1.1) * (1 + 12 * std::fabs(r))};
      }
    }
    price = move.close;
    BarRecord& bar = bars[i];
    if (is_index) {
      bar.open = static_cast<float>(RoundIndex(move.open));
      bar.high = static_cast<float>(RoundIndex(move.high));
      bar.low = static_cast<float>(RoundIndex(move.low));
      bar.close = static_cast<float>(RoundIndex(move.close));
      bar.volume = RoundLot(move.volume, 1000);
    } else {
      bar.open = static_cast<float>(RoundToTick(move.open * scale));
      bar.close = static_cast<float>(RoundToTick(move.close * scale));
      bar.high =
          std::max({static_cast<float>(RoundToTick(move.high * scale)), bar.open, bar.close});
      bar.low = std::min({static_cast<float>(RoundToTick(move.low * scale)), bar.open, bar.close});
      bar.volume = RoundLot(move.volume / scale, 100);
      if (split_day) bar.split_rate = instrument.splits[next_split - 1].rate;
    }
  }
  return bars;
}

}  // namespace dovar7::tools
