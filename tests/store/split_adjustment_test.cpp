#include "store/split_adjustment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "testing/expectations.h"
#include "util/error.h"

namespace dovar7 {
namespace {

// Raw prices whose products with 1 / 1.1, 1 / 1.25, ... land on different
// floats depending on whether each product is rounded on its own.
BarSeries SampleBars(int last_bar) {
  BarSeries bars;
  for (int k = 1; k <= kBarCount; ++k) {
    bars.raw_open[k] = 1000.0f + 0.37f * static_cast<float>(k);
    bars.raw_high[k] = 1013.3f + 0.71f * static_cast<float>(k);
    bars.raw_low[k] = 987.7f + 0.13f * static_cast<float>(k);
    bars.raw_close[k] = 1001.9f + 0.59f * static_cast<float>(k);
    bars.volume[k] = 1000.5 + k;
  }
  // Stale adjusted prices of an earlier instrument, and the unused slots.
  for (SingleSeries* series : {&bars.adj_open, &bars.adj_high, &bars.adj_low, &bars.adj_close}) {
    series->fill(-7.0f);
  }
  bars.last_bar = static_cast<float>(last_bar);
  return bars;
}

// The adjusted price of a raw price before the given splits: one
// multiplication per split, newest first, the factor 1 / (1 + r / 100) in
// double and the product stored as a single each time.
float Adjusted(float raw, const std::vector<int>& rates_newest_first) {
  float price = raw;
  for (int rate : rates_newest_first) {
    const double factor = 1.0 / (1.0 + static_cast<double>(rate) / 100.0);
    price = static_cast<float>(static_cast<double>(price) * factor);
  }
  return price;
}

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

struct Split {
  int bar;
  std::int16_t rate;
};

TEST(AdjustForSplitsTest, AdjustsEveryBarBeforeEachSplit) {
  struct Case {
    const char* name;
    int last_bar;
    std::vector<Split> splits;
    // Rates that apply to bars before `bar`, newest first, for ascending bars.
    std::vector<std::pair<int, std::vector<int>>> rates_before;
  };
  const Case cases[] = {
      {"no split", 250, {}, {{301, {}}}},
      {"one split halves the bars before it", 250, {{200, 100}}, {{200, {100}}, {301, {}}}},
      {"two splits compound",
       250,
       {{100, 100}, {200, 100}},
       {{100, {100, 100}}, {200, {100}}, {301, {}}}},
      {"two splits with inexact factors",
       300,
       {{100, 10}, {200, 25}},
       {{100, {25, 10}}, {200, {25}}, {301, {}}}},
      {"reverse split doubles", 250, {{150, -50}}, {{150, {-50}}, {301, {}}}},
      {"rate of -99", 250, {{150, -99}}, {{150, {-99}}, {301, {}}}},
      {"rate of -100 is skipped", 250, {{150, -100}}, {{301, {}}}},
      {"rate below -100 is skipped", 250, {{150, -150}, {200, 10}}, {{200, {10}}, {301, {}}}},
      {"split at last_bar counts", 250, {{250, 100}}, {{250, {100}}, {301, {}}}},
      {"split after last_bar is ignored", 250, {{251, 100}, {300, 10}}, {{301, {}}}},
      {"split at bar 1 changes nothing", 250, {{1, 100}}, {{301, {}}}},
      {"no bars loaded", 0, {{100, 100}}, {{301, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarSeries bars = SampleBars(c.last_bar);
    for (const Split& s : c.splits) bars.split_rate[s.bar] = s.rate;
    const BarSeries before = bars;
    AdjustForSplits(bars);

    int k = 1;
    for (const auto& [end, rates] : c.rates_before) {
      for (; k < end; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(Bits(bars.adj_open[k]), Bits(Adjusted(bars.raw_open[k], rates)));
        ASSERT_EQ(Bits(bars.adj_high[k]), Bits(Adjusted(bars.raw_high[k], rates)));
        ASSERT_EQ(Bits(bars.adj_low[k]), Bits(Adjusted(bars.raw_low[k], rates)));
        ASSERT_EQ(Bits(bars.adj_close[k]), Bits(Adjusted(bars.raw_close[k], rates)));
      }
    }
    // Slots 0 and 301, the raw prices and the volumes are not touched.
    for (int slot : {0, kBarSlots - 1}) {
      EXPECT_EQ(bars.adj_open[slot], -7.0f);
      EXPECT_EQ(bars.adj_close[slot], -7.0f);
    }
    EXPECT_EQ(bars.raw_open, before.raw_open);
    EXPECT_EQ(bars.raw_high, before.raw_high);
    EXPECT_EQ(bars.raw_low, before.raw_low);
    EXPECT_EQ(bars.raw_close, before.raw_close);
    EXPECT_EQ(bars.volume, before.volume);
    EXPECT_EQ(bars.split_rate, before.split_rate);
  }
}

// A single combined factor, or a factor computed with integer division of
// the rate, gives other floats: the sample must tell these apart.
TEST(AdjustForSplitsTest, SampleTellsStepwiseRoundingFromACombinedFactor) {
  const BarSeries bars = SampleBars(300);
  int differing = 0;
  for (int k = 1; k <= kBarCount; ++k) {
    const double combined = 1.0 / (1.25 * 1.1);
    const float once = static_cast<float>(static_cast<double>(bars.raw_close[k]) * combined);
    if (Bits(once) != Bits(Adjusted(bars.raw_close[k], {25, 10}))) ++differing;
  }
  EXPECT_GT(differing, 0);
}

// A product beyond the single range is an overflow naming the bar file; a NaN
// price stays a NaN.
TEST(AdjustForSplitsTest, ProductBeyondSingleIsErrorSixNamingTheBarFile) {
  BarSeries bars = SampleBars(250);
  bars.file = "d/1/d1301";
  bars.raw_close[99] = std::numeric_limits<float>::quiet_NaN();
  bars.split_rate[100] = -99;  // bars before 100 are multiplied by 100
  AdjustForSplits(bars);
  EXPECT_TRUE(std::isnan(bars.adj_close[99]));
  EXPECT_EQ(bars.adj_close[98], Adjusted(bars.raw_close[98], {-99}));

  bars.raw_high[50] = 3.4e37f;
  if (const auto e = testing::ExpectError([&] { AdjustForSplits(bars); })) {
    EXPECT_EQ(e->number(), kOverflow);
    EXPECT_EQ(e->path(), bars.file);
  }
}

}  // namespace
}  // namespace dovar7
