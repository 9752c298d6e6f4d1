#include "history/track_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
  for (const auto& c : cases) {
    SCOPED_TRACE("day " + std::to_string(c.day) + " offset " + std::to_string(c.t));
    const std::optional<double> mean = baseline.Mean(c.day, c.t);
    ASSERT_EQ(mean.has_value(), c.mean.has_value());
    if (mean) {
      EXPECT_NEAR(*mean, *c.mean, 1e-9);
    }
  }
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

}  // namespace
}  // namespace dovar7
