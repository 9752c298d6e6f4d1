#include "history/track_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/history_run.h"

namespace dovar7 {
namespace {

// Daily bars with closes `closes` from slot `from` on (0: no bar), open and
// high set so that every bar counts up to the last one given.
BarSeries Closes(int from, const std::vector<float>& closes) {
  BarSeries bars;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    const auto k = static_cast<std::size_t>(from) + i;
    bars.raw_open[k] = bars.raw_high[k] = bars.raw_close[k] = closes[i];
    bars.adj_open[k] = bars.adj_high[k] = bars.adj_close[k] = closes[i];
    if (closes[i] != 0) bars.last_bar = static_cast<float>(k);
  }
  return bars;
}

TEST(EpisodeTest, HitsLessThanTheGapApartContinueTheEpisode) {
  // In history order: day slot, code.
  const std::vector<std::string> codes = {"1301", "1302", "1301", "1302", "1301", "1301"};
  const std::vector<int> slots = {100, 100, 109, 115, 119, 120};
  const struct {
    int gap;
    std::vector<int> episodes;
    std::vector<bool> first;
  } cases[] = {
      // 109 is 9 days after 100: the same episode; 119 is 10 after 109: a new one.
      {10, {1, 2, 1, 3, 4, 4}, {true, true, false, true, true, false}},
      // The gap is measured from the previous hit, not from the signal.
      {11, {1, 2, 1, 3, 1, 1}, {true, true, false, true, false, false}},
      {1, {1, 2, 3, 4, 5, 6}, {true, true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("gap " + std::to_string(c.gap));
    std::vector<bool> first;
    EXPECT_EQ(NumberEpisodes(codes, slots, c.gap, first), c.episodes);
    EXPECT_EQ(first, c.first);
  }
}

TEST(SameDayBaselineTest, CountsOnlyInstrumentsWithACloseOnBothDays) {
  SameDayBaseline baseline({10, 12});
  baseline.Add(Closes(9, {90, 100, 110, 121}));  // slots 9..12
  baseline.Add(Closes(10, {200, 0, 150}));       // no close on 11
  baseline.Add(Closes(11, {50, 55}));            // none on 10
  const struct {
    std::size_t day;
    int t;
    std::optional<double> mean;
  } cases[] = {
      {0, 0, 0.0},                // two instruments, no change
      {0, 1, 10.0},               // only the first has a close on 11
      {0, 2, (21.0 - 25.0) / 2},  // 121 / 100 and 150 / 200
      {0, -1, -10.0},             // 90 / 100
      {0, -2, std::nullopt},      // nobody has a close on 8
      {1, -1, -100.0 / 11},       // 110 / 121 and 50 / 55, seen from 12
      {1, 1, std::nullopt},       // past every instrument's newest bar
  };
  baseline.Sum();
  for (const auto& c : cases) {
    SCOPED_TRACE("day " + std::to_string(c.day) + " offset " + std::to_string(c.t));
    const std::optional<double> mean = baseline.Mean(c.day, c.t);
    ASSERT_EQ(mean.has_value(), c.mean.has_value());
    if (mean) {
      EXPECT_NEAR(*mean, *c.mean, 1e-9);
    }
  }
}

// A whole number below `n` from a small fixed sequence, for test data.
class TestDraws {
 public:
  std::uint32_t Below(std::uint32_t n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>((state_ >> 33) % n);
  }

 private:
  std::uint64_t state_ = 7;
};

// The baseline as its definition reads, one day and one offset at a time,
// the instruments' changes added in the order given.
std::optional<double> PlainBaseline(const std::vector<BarSeries>& instruments, int day, int t) {
  double sum = 0;
  int count = 0;
  for (const BarSeries& bars : instruments) {
    if (!HasClose(bars, day)) continue;
    const double base = bars.adj_close[static_cast<std::size_t>(day)];
    if (!std::isfinite(base) || base == 0) continue;
    if (!Traded(bars, day + t)) continue;
    const float close = bars.adj_close[static_cast<std::size_t>(day + t)];
    if (!std::isfinite(close) || close == 0) continue;
    sum += (close / base - 1) * 100;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return sum / count;
}

// Instruments listed late, with days without a bar (empty or filled from the
// bar before), a close past the newest bar, closes that are no number or 0,
// against days at both ends of the
// slots: the baseline summed only where each day needs it, instrument by
// instrument, equals the plain sum bit for bit, and is empty elsewhere.
TEST(SameDayBaselineTest, EqualsTheSumOfTheChangesAtTheOffsetsEachDayNeeds) {
  TestDraws draws;
  std::vector<BarSeries> instruments(40);
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    BarSeries& bars = instruments[i];
    const int listed = i % 4 == 0 ? static_cast<int>(draws.Below(200)) + 1 : 1;
    const int newest = i % 5 == 0 ? kBarCount - static_cast<int>(draws.Below(30)) : kBarCount;
    float close = 100.0f + static_cast<float>(draws.Below(900));
    for (int k = listed; k <= kBarCount; ++k) {
      const auto slot = static_cast<std::size_t>(k);
      if (draws.Below(10) == 0) {
        // No bar: left empty, or filled from the bar before as a store does.
        if (i % 3 == 1 && k > listed) {
          bars.raw_close[slot] = bars.adj_close[slot] = close;
          bars.filled[slot] = true;
        }
        continue;
      }
      close *= 1.0f + (static_cast<float>(draws.Below(201)) - 100.0f) / 1000.0f;
      bars.raw_close[slot] = bars.adj_close[slot] = close;
    }
    bars.last_bar = static_cast<float>(newest);  // closes after it count only as the day's own
    if (i == 7) bars.adj_close[150] = std::numeric_limits<float>::quiet_NaN();
    if (i == 8) bars.adj_close[151] = 0;
  }
  const std::vector<int> day_slots = {1, 2, 21, 150, 151, 170, 280, 299, 300};
  using enum BaselineNeed;
  const std::vector<BaselineNeed> needs = {kEveryOffset, kAtHorizons,  kNone,
                                           kEveryOffset, kEveryOffset, kAtHorizons,
                                           kNone,        kEveryOffset, kAtHorizons};
  SameDayBaseline baseline(day_slots), every(day_slots);
  for (const BarSeries& bars : instruments) {
    baseline.Add(bars);
    every.Add(bars);
  }
  baseline.Sum(needs);
  every.Sum();
  for (std::size_t d = 0; d < day_slots.size(); ++d) {
    for (int t = -kEventDaysBefore; t <= kEventDaysAfter; ++t) {
      SCOPED_TRACE("slot " + std::to_string(day_slots[d]) + " offset " + std::to_string(t));
      const std::optional<double> want = PlainBaseline(instruments, day_slots[d], t);
      EXPECT_EQ(every.Mean(d, t), want);
      const bool horizon = std::find(kHorizons.begin(), kHorizons.end(), t) != kHorizons.end();
      if (needs[d] == kEveryOffset || (needs[d] == kAtHorizons && horizon)) {
        EXPECT_EQ(baseline.Mean(d, t), want);
      } else if (needs[d] == kNone) {
        EXPECT_FALSE(baseline.Mean(d, t));
      }
    }
  }
  // Enough of the comparisons hold a mean that a wrong one would show.
  EXPECT_TRUE(every.Mean(3, 0) && every.Mean(7, -20) && every.Mean(0, 20));
}

// A day needs the baseline at every offset when it has a signal, at the
// horizons when it has other hits only.
TEST(SameDayBaselineTest, NeedsFollowTheHitsAndSignalsOfEachDay) {
  HistoryResult result;
  result.episode_gap = 10;
  for (int k = 1; k <= 4; ++k) result.days.emplace_back().day_slot = static_cast<float>(k);
  for (const auto& [day, code] : std::vector<std::pair<std::size_t, std::string>>{
           {0, "1301"}, {1, "1301"}, {3, "1301"}, {3, "1302"}}) {
    HistoryHit& hit = result.hits.emplace_back();
    hit.day = day;
    hit.hit.code = code;
  }
  using enum BaselineNeed;
  EXPECT_EQ(BaselineNeeds(result),
            (std::vector<BaselineNeed>{kEveryOffset, kAtHorizons, kNone, kEveryOffset}));
}

TEST(DayBootstrapTest, IntervalsWithAKnownAnswer) {
  const struct {
    const char* what;
    std::vector<DayValue> values;
    double mean, low, high;
  } cases[] = {
      // One day can only be drawn again: every resample is its mean.
      {"one day", {{3, 1}, {3, 2}, {3, 6}}, 3, 3, 3},
      // Days of one mean give that mean whatever is drawn.
      {"equal days", {{0, 2}, {1, 1}, {1, 3}, {2, 2}}, 2, 2, 2},
      // Two days of 0 and 10: a resample is 0, 5 or 10 with chances 1/4,
      // 1/2, 1/4, so the 2.5th and 97.5th percentiles are 0 and 10.
      {"two days", {{0, 0}, {1, 10}}, 5, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<MeanInterval> interval = DayBootstrapMean(c.values);
    ASSERT_TRUE(interval);
    EXPECT_NEAR(interval->mean, c.mean, 1e-12);
    EXPECT_NEAR(interval->low, c.low, 1e-12);
    EXPECT_NEAR(interval->high, c.high, 1e-12);
    EXPECT_EQ(interval->count, static_cast<int>(c.values.size()));
  }
  EXPECT_FALSE(DayBootstrapMean({}));
}

TEST(DayBootstrapTest, ValuesThatMoveTogetherWidenTheInterval) {
  // The same 20 values, once spread over 20 days and once as 2 days of 10:
  // resampling days must see that the second holds only two draws' worth.
  std::vector<DayValue> spread, clustered;
  for (std::size_t i = 0; i < 20; ++i) {
    const double value = i < 10 ? -1 : 1;
    spread.push_back({i, value});
    clustered.push_back({i < 10 ? 0u : 1u, value});
  }
  const MeanInterval a = *DayBootstrapMean(spread);
  const MeanInterval b = *DayBootstrapMean(clustered);
  EXPECT_EQ(a.mean, b.mean);
  EXPECT_LT(a.high - a.low, b.high - b.low);
  EXPECT_EQ(b.low, -1);
  EXPECT_EQ(b.high, 1);
}

// The day bootstrap as its definition reads: one resample after the other,
// each drawing its days in turn from one SplitMix64 sequence.
MeanInterval PlainDayBootstrap(const std::vector<DayValue>& values) {
  std::map<std::size_t, std::pair<double, int>> by_day;
  double sum = 0;
  for (const DayValue& v : values) {
    by_day[v.day].first += v.value;
    ++by_day[v.day].second;
    sum += v.value;
  }
  std::vector<std::pair<double, int>> days;
  for (const auto& [day, totals] : by_day) days.push_back(totals);
  std::uint64_t state = 20261213;
  const auto below = [&state](std::size_t n) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<std::size_t>(((z >> 32) * static_cast<std::uint64_t>(n)) >> 32);
  };
  std::vector<double> means;
  for (int r = 0; r < kBootstrapResamples; ++r) {
    double resample_sum = 0;
    int resample_count = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
      const auto& [day_sum, day_count] = days[below(days.size())];
      resample_sum += day_sum;
      resample_count += day_count;
    }
    means.push_back(resample_sum / resample_count);
  }
  std::sort(means.begin(), means.end());
  MeanInterval interval;
  interval.mean = sum / static_cast<double>(values.size());
  interval.low = means[static_cast<std::size_t>(kBootstrapResamples * 25 / 1000)];
  interval.high = means[static_cast<std::size_t>(kBootstrapResamples * 975 / 1000 - 1)];
  interval.count = static_cast<int>(values.size());
  return interval;
}

// The resamples drawn side by side give the intervals of the plain
// bootstrap bit for bit, whatever the number of days.
TEST(DayBootstrapTest, EqualsTheResamplesDrawnOneAfterTheOther) {
  TestDraws draws;
  for (const std::size_t day_count : {1u, 2u, 3u, 17u, 290u}) {
    SCOPED_TRACE(std::to_string(day_count) + " days");
    std::vector<DayValue> values;
    for (std::size_t i = 0; i < day_count * 3; ++i) {
      values.push_back({draws.Below(static_cast<std::uint32_t>(day_count)) * 5,
                        (static_cast<double>(draws.Below(2001)) - 1000) / 97});
    }
    const MeanInterval want = PlainDayBootstrap(values);
    const MeanInterval got = *DayBootstrapMean(values);
    EXPECT_EQ(got.mean, want.mean);
    EXPECT_EQ(got.low, want.low);
    EXPECT_EQ(got.high, want.high);
    EXPECT_EQ(got.count, want.count);
  }
}

TEST(EventPathTest, ChangesAroundTheDayUpToTheNewestBar) {
  BarSeries bars = Closes(30, {80, 100, 120});    // slots 30..32
  bars.raw_close[33] = bars.adj_close[33] = 130;  // a close past the newest bar
  const EventPath path = EventPathOf(bars, 31);
  EXPECT_NEAR(*path[kEventDaysBefore - 1], -20, 1e-9);
  EXPECT_EQ(*path[kEventDaysBefore], 0);
  EXPECT_NEAR(*path[kEventDaysBefore + 1], 20, 1e-9);
  EXPECT_FALSE(path[kEventDaysBefore + 2]);
  EXPECT_FALSE(path[kEventDaysBefore - 2]);
  EXPECT_FALSE(EventPathOf(bars, 29)[kEventDaysBefore]);  // no close on the day
}

// A day the stock did not trade (a bar the load filled with the one before)
// has no close or high for what followed a hit: no return at that horizon,
// no place on the event path, the baseline or the chart, and its copied high
// is no rise.
TEST(TrackRecordTest, DaysWithoutATradeHaveNoPrices) {
  std::vector<float> closes(30, 100);
  closes[0] = 100;  // the hit day, slot 50
  closes[1] = 90;   // slot 51: traded, then copied to 52 below
  closes[5] = 95;   // slot 55
  BarSeries bars = Closes(50, closes);
  for (const std::size_t k : {52u, 70u}) {
    bars.raw_close[k] = bars.adj_close[k] = bars.adj_close[k - 1];
    bars.adj_high[k] = 150;  // the copy of a high that never traded
    bars.filled[k] = true;
  }
  CalendarTables calendar;
  for (int k = 1; k <= kBarCount; ++k)
    calendar.day_date[static_cast<std::size_t>(k)] = 20260101 + k;
  HistoryHit outcome;
  MeasureWhatFollowed(bars, bars, calendar, 50, ShortSettings{}, outcome);
  ASSERT_TRUE(outcome.ret[0]);
  EXPECT_NEAR(*outcome.ret[0], -10, 1e-9);  // slot 51
  EXPECT_FALSE(outcome.ret[3]);             // slot 70 did not trade
  EXPECT_FALSE(outcome.max_rise);           // nor has the 20th day a high
  const EventPath path = EventPathOf(bars, 50);
  EXPECT_TRUE(path[kEventDaysBefore + 1]);
  EXPECT_FALSE(path[kEventDaysBefore + 2]);
  ASSERT_TRUE(outcome.bars);
  EXPECT_FALSE((*outcome.bars)[static_cast<std::size_t>(52 - outcome.bars_from)]);

  bars.filled[70] = false;  // now the 20th day traded: the copied 150 on 52 is no rise
  MeasureWhatFollowed(bars, bars, calendar, 50, ShortSettings{}, outcome);
  ASSERT_TRUE(outcome.max_rise);
  EXPECT_NEAR(*outcome.max_rise, 50, 1e-9);  // slot 70's own high of 150
  bars.adj_high[70] = 100;
  MeasureWhatFollowed(bars, bars, calendar, 50, ShortSettings{}, outcome);
  EXPECT_NEAR(*outcome.max_rise, 0, 1e-9);

  SameDayBaseline baseline({50});
  baseline.Add(bars);
  baseline.Sum();
  EXPECT_FALSE(baseline.Mean(0, 2));
  EXPECT_TRUE(baseline.Mean(0, 1));
}

// Each calendar year of the days counts its own hits and signals; the
// returns and shorts are those of its signals only, and a year without hits
// is listed with nothing measured.
TEST(TrackRecordTest, YearsSummarizeTheSignalsOfTheirOwnDays) {
  HistoryResult result;
  for (const std::int32_t date : {20241227, 20241230, 20250106, 20260105}) {
    RunResult& day = result.days.emplace_back();
    day.search_date = date;
    day.day_slot = static_cast<float>(result.days.size());
  }
  constexpr std::size_t k20 = 3;  // the 20-day horizon
  const std::optional<double> none;
  const struct {
    std::size_t day;
    bool first;
    std::optional<double> ret, base, index_ret, trade;
  } rows[] = {
      {0, true, -5, -1, -2, 4},     // excess -4 over the baseline, -3 over the index
      {0, false, 10, -1, 1, 100},   // no signal: counted as a hit only
      {1, true, -1, 1, none, -2},   // excess -2; no index return
      {1, true, none, 1, 1, none},  // no return yet; its short still open
      {2, true, 3, none, 1, 1},     // 2025: no baseline; 2 over the index
  };
  for (const auto& row : rows) {
    HistoryHit& hit = result.hits.emplace_back();
    hit.day = row.day;
    hit.is_signal = row.first;
    hit.ret[k20] = row.ret;
    hit.base[k20] = row.base;
    hit.index_ret[k20] = row.index_ret;
    hit.trade.ret = row.trade;
  }
  const std::vector<YearSummary> years = MeasureTrackRecord(result).years;
  const struct {
    int year, days, hits, signals, count, base_count;
    std::optional<double> excess_base;
    int excess_count;
    std::optional<double> excess_index;
    int trades, open;
    std::optional<double> trade_mean, win_rate;
  } want[] = {
      {2024, 2, 4, 3, 2, 2, -3, 1, -3, 2, 1, 1, 50},
      {2025, 1, 1, 1, 1, 0, none, 1, 2, 1, 0, 1, 100},
      {2026, 1, 0, 0, 0, 0, none, 0, none, 0, 0, none, none},
  };
  ASSERT_EQ(years.size(), std::size(want));
  const auto same = [](const std::optional<double>& got, const std::optional<double>& expected) {
    return got.has_value() == expected.has_value() && (!got || std::abs(*got - *expected) < 1e-12);
  };
  for (std::size_t i = 0; i < years.size(); ++i) {
    const YearSummary& y = years[i];
    const auto& w = want[i];
    SCOPED_TRACE(w.year);
    EXPECT_EQ(y.year, w.year);
    EXPECT_EQ(y.days, w.days);
    EXPECT_EQ(y.hits, w.hits);
    EXPECT_EQ(y.signals, w.signals);
    const HorizonSummary& s = y.horizons[k20];
    EXPECT_EQ(s.horizon, 20);
    EXPECT_EQ(s.count, w.count);
    EXPECT_EQ(s.base_count, w.base_count);
    EXPECT_TRUE(same(s.excess_base ? std::optional(s.excess_base->mean) : none, w.excess_base));
    if (s.excess_base) {
      // Two days, -4 on one and -2 on the other: every resample lies between.
      EXPECT_LE(-4, s.excess_base->low);
      EXPECT_LE(s.excess_base->low, s.excess_base->mean);
      EXPECT_LE(s.excess_base->mean, s.excess_base->high);
      EXPECT_LE(s.excess_base->high, -2);
    }
    EXPECT_EQ(s.excess_count, w.excess_count);
    EXPECT_TRUE(same(s.mean_excess, w.excess_index));
    EXPECT_EQ(y.horizons[0].count, 0);  // no hit has a 1-day return
    EXPECT_EQ(y.shorts.trades, w.trades);
    EXPECT_EQ(y.shorts.open, w.open);
    EXPECT_TRUE(same(y.shorts.mean, w.trade_mean));
    EXPECT_TRUE(same(y.shorts.win_rate, w.win_rate));
  }
}

// The finishing step gives each hit the baseline of its own day, numbers
// the episodes by the day slots of the hits' days, and counts the signals.
TEST(TrackRecordTest, FinishingGivesEachHitItsDaysBaselineAndEpisode) {
  HistoryResult result;
  result.episode_gap = 3;
  for (const float slot : {10.f, 12.f, 14.f}) {
    RunResult& day = result.days.emplace_back();
    day.search_date = 20250100 + static_cast<std::int32_t>(slot);
    day.day_slot = slot;
    auto& means = result.baseline.emplace_back();
    // The baseline at horizon h after day slot s: s + h / 100.
    for (std::size_t h = 0; h < kHorizons.size(); ++h) {
      means[static_cast<std::size_t>(kEventDaysBefore + kHorizons[h])] = slot + kHorizons[h] / 100.;
    }
  }
  const struct {
    std::size_t day;
    const char* code;
    int episode;
    bool is_signal;
  } hits[] = {
      {0, "1301", 1, true},   // slot 10
      {0, "1302", 2, true},   // slot 10
      {1, "1301", 1, false},  // 2 days after 1301's hit: the same episode
      {2, "1302", 3, true},   // 4 days after 1302's hit: a new one
      {2, "1301", 1, false},  // 2 days after its previous hit
  };
  for (const auto& h : hits) {
    HistoryHit& hit = result.hits.emplace_back();
    hit.day = h.day;
    hit.hit.code = h.code;
  }
  FinishHistory(result);
  EXPECT_EQ(result.signal_count, 3);
  for (std::size_t i = 0; i < std::size(hits); ++i) {
    SCOPED_TRACE(i);
    const HistoryHit& hit = result.hits[i];
    EXPECT_EQ(hit.episode, hits[i].episode);
    EXPECT_EQ(hit.is_signal, hits[i].is_signal);
    for (std::size_t h = 0; h < kHorizons.size(); ++h) {
      EXPECT_EQ(hit.base[h], result.days[hit.day].day_slot + kHorizons[h] / 100.);
    }
  }
  EXPECT_EQ(result.track.signals[0].horizon, 1);  // the track record is measured
}

}  // namespace
}  // namespace dovar7
