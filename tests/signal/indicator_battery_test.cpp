#include "signal/indicator_battery.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "testing/indicator_bars.h"

namespace dovar7 {
namespace {

using testing::BarsOf;
using testing::kUntouched;
using testing::UntouchedSeries;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// `count` closes starting at `from`, moving by `step` each bar.
std::vector<float> Closes(float from, float step, int count) {
  std::vector<float> closes;
  for (int k = 0; k < count; ++k) closes.push_back(from + step * static_cast<float>(k));
  return closes;
}

TEST(Rsi14Test, FifteenCloses) {
  struct Case {
    const char* name;
    std::vector<float> close;  // bars 1..15
    float want;
  };
  const Case cases[] = {
      {"fourteen unchanged moves", Closes(50, 0, 15), 100},
      // d = 1 and u = 0.000001: 100 / 1000001, near 0 but not 0.
      {"fourteen falls", Closes(100, -1, 15), 9.99999029e-05f},
      {"fourteen rises", Closes(100, 1, 15), 100},
      {"seven rises and seven falls",
       {50, 51, 50, 51, 50, 51, 50, 51, 50, 51, 50, 51, 50, 51, 50},
       50},
      {"rises of 3 against a fall of 1",
       {10, 11, 10, 11, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12},
       75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SingleSeries rsi{};
    Rsi14(BarsOf({.close = c.close}).adj_close, 15, rsi);
    EXPECT_EQ(rsi[14], 0);
    EXPECT_EQ(rsi[15], c.want);
    EXPECT_EQ(rsi[16], 0);
  }
}

TEST(PsychoLine12Test, ThirteenCloses) {
  struct Case {
    const char* name;
    std::vector<float> close;  // bars 1..13: the 12 moves ending at bar 13
    float want;
  };
  const Case cases[] = {
      // 10, 11, 11, 11: the rise and the first unchanged move count.
      {"unchanged after a rise counts once",
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11},
       16.666666f},
      {"unchanged after a fall counts nothing",
       {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 11, 11, 11},
       0},
      {"unchanged at the window start counts nothing", Closes(5, 0, 13), 0},
      {"twelve rises", Closes(1, 1, 13), 100},
      {"seven rises of twelve", {10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 12, 13, 12}, 58.333332f},
      // A NaN close makes two moves that are neither: the state before them holds.
      {"unchanged after NaN moves after a rise counts",
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 11, kNaN, 11, 11},
       16.666666f},
      {"unchanged after NaN moves after a fall counts nothing",
       {12, 12, 12, 12, 12, 12, 12, 12, 12, 11, kNaN, 11, 11},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SingleSeries psycho{};
    PsychoLine12(BarsOf({.close = c.close}).adj_close, 13, psycho);
    EXPECT_EQ(psycho[12], 0);
    EXPECT_EQ(psycho[13], c.want);
  }
}

// The window-by-window rule, move by move: the reference for the running sums.
float PsychoByWindow(const SingleSeries& close, int i) {
  int rising = 0;
  bool after_rise = false;
  for (int j = i - 11; j <= i; ++j) {
    const float before = close[j - 1], after = close[j];
    if (before < after) {
      ++rising;
      after_rise = true;
    }
    if (before > after) after_rise = false;
    if (after_rise && before == after) {
      ++rising;
      after_rise = false;
    }
  }
  return static_cast<float>(static_cast<double>(rising) / 12 * 100);
}

TEST(PsychoLine12Test, EqualsTheRuleOfEachWindowOnRandomCloses) {
  std::mt19937 random(12);
  // Few distinct values, so that unchanged moves are common; some NaNs.
  std::uniform_int_distribution<int> level(0, 3), nan(0, 15);
  for (int round = 0; round < 200; ++round) {
    SingleSeries close{};
    for (int k = 1; k <= kBarCount; ++k) {
      close[k] = nan(random) == 0 ? kNaN : static_cast<float>(level(random));
    }
    const int last = round % 4 == 0 ? kBarSlots + 5 : 13 + round % 290;
    SingleSeries psycho = UntouchedSeries();
    PsychoLine12(close, last, psycho);
    for (int i = 0; i < kBarSlots; ++i) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", bar " << i);
      const bool written = i >= 13 && i <= std::min(last, kBarSlots - 1);
      ASSERT_EQ(psycho[i], written ? PsychoByWindow(close, i) : kUntouched);
    }
  }
}

TEST(Rci9Test, NineCloses) {
  struct Case {
    const char* name;
    std::vector<float> window;  // bars 2..10, oldest first; bar 1 lies outside
    float want;
  };
  const Case cases[] = {
      {"strictly rising", Closes(1, 1, 9), 100},
      {"strictly falling", Closes(9, -1, 9), -100},
      // All ranks 1, S = 204: single steps give the value just below -70.
      {"nine equal closes", Closes(7, 0, 9), -70.000008f},
      {"S = 48", {1, 2, 3, 5, 8, 9, 7, 6, 4}, 60.000004f},
      {"S = 84", {1, 2, 5, 7, 8, 9, 6, 4, 3}, 30.000002f},
      // Ranks 1, 1, 3, 3, 5, 5, 7, 7, 9: S = 4, where ranks 1..9 would give 100.
      {"equal closes share the lower rank", {1, 1, 2, 2, 3, 3, 4, 4, 5}, 96.666664f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> close = {1000};
    close.insert(close.end(), c.window.begin(), c.window.end());
    SingleSeries rci{};
    Rci9(BarsOf({.close = close}).adj_close, 10, rci);
    EXPECT_EQ(rci[9], 0);
    EXPECT_EQ(rci[10], c.want);
  }
}

TEST(PercentR30Test, CloseAgainstThePrecedingTwentyNineBars) {
  struct Case {
    const char* name;
    float first_high;  // of bar 2, the oldest of the window
    float high, low;   // of bars 3..30
    float close;       // of bar 31
    float want;
  };
  const Case cases[] = {
      // In double (100 - 97) / 10 * 100 is exactly 30, in the band below.
      {"single-precision steps", 100, 100, 90, 97, 30.000002f},
      {"close at the highest high", 100, 100, 90, 100, 0},
      {"close at the lowest low", 100, 100, 90, 90, 100},
      {"close above every high", 100, 100, 90, 120, -200},
      {"highest high equals lowest low", 100, 100, 100, 95, kUntouched},
      // Highs -1, -0, +0, +0, ...: the first zero found in order is -0, so
      // hi - close is -0 and so is the result.
      {"sign of a zero highest high", -1, 0, -10, 0, -0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bar 1 and bar 31 itself lie outside the window: their extremes must not count.
    std::vector<float> high(31, c.high), low(31, c.low), close(31, c.high);
    high[0] = high[30] = 1000;
    low[0] = low[30] = -1000;
    high[1] = c.first_high;
    if (c.first_high == -1) high[2] = -0.0f;
    close[30] = c.close;
    SingleSeries percent_r = UntouchedSeries();
    PercentR30(BarsOf({.close = close, .high = high, .low = low}), 31, percent_r);
    EXPECT_EQ(percent_r[30], kUntouched);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(percent_r[31]), std::bit_cast<std::uint32_t>(c.want))
        << percent_r[31];
  }
}

TEST(CloseAverage26Test, SingleRunningSum) {
  struct Case {
    const char* name;
    std::vector<float> close;  // bars 1..27
    float want26, want27;
  };
  const Case cases[] = {
      // 2^24 + 1 rounds back to 2^24, so the 25 closes of 1 are lost; once the
      // large close leaves the window, the sum holds bar 27's close alone.
      {"small closes lost beside a large one",
       {16777216, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       645277.5625f,
       0.0384615399f},
      // 16777218 - 1 rounds to 16777216 before 1 is added back: rounding only
      // after the addition would keep 16777218.
      {"rounded after the subtraction and after the addition",
       {1, 1, 16777216, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       645277.625f,
       645277.5625f},
      // 3e38 + 3e38 overflows: that addition is skipped and the sum stays
      // 3e38, which bar 27 then takes out again; slot 26 came from an
      // overflowing computation and is not stored.
      {"an addition of the first window that overflows is skipped",
       {3e38f, 3e38f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       kUntouched,
       0},
      // (3e38 - 1e38) + 2e38 overflows in its addition only: the step keeps
      // neither half, so the sum stays 3e38 and slot 27 is not stored (not
      // 2e38 / 26 from the subtraction alone).
      {"a window step that overflows in its addition is skipped whole",
       {1e38f, 2e38f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
        0,     0,     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2e38f},
       1.15384613e37f,
       kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SingleSeries average = UntouchedSeries();
    CloseAverage26(BarsOf({.close = c.close}).adj_close, 27, average);
    EXPECT_EQ(average[25], kUntouched);
    EXPECT_EQ(average[26], c.want26);
    EXPECT_EQ(average[27], c.want27);
  }
}

TEST(CandleVolumeBalance6Test, SixCandles) {
  struct Case {
    const char* name;
    std::vector<float> open, close;  // bars 2..7
    std::vector<double> volume;
    float want;
  };
  const Case cases[] = {
      {"no volume leaves the slot",
       {1, 1, 1, 1, 1, 1},
       {2, 2, 2, 2, 2, 2},
       {0, 0, 0, 0, 0, 0},
       kUntouched},
      {"open equal to close counts as falling",
       {5, 5, 5, 5, 5, 5},
       {5, 5, 5, 5, 5, 5},
       {3, 1, 4, 1, 5, 9},
       -100},
      {"rising minus falling in percent of all",
       {1, 1, 2, 2, 1, 1},
       {2, 2, 1, 1, 2, 1},
       {10, 20, 10, 0, 0, 0},
       50},
      // A candle with a NaN open or close is neither rising nor falling: its
      // volume counts in the total only ((10 - 10) / 40).
      {"NaN candles count in neither side",
       {1, kNaN, 2, 1, 1, 1},
       {2, 2, 1, kNaN, 1, 1},
       {10, 10, 10, 10, 0, 0},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> open = {1}, close = {9};  // bar 1, outside the window
    std::vector<double> volume = {1000};
    open.insert(open.end(), c.open.begin(), c.open.end());
    close.insert(close.end(), c.close.begin(), c.close.end());
    volume.insert(volume.end(), c.volume.begin(), c.volume.end());
    SingleSeries balance = UntouchedSeries();
    CandleVolumeBalance6(BarsOf({.close = close, .open = open, .volume = volume}), 7, balance);
    EXPECT_EQ(balance[6], kUntouched);
    EXPECT_EQ(balance[7], c.want);
  }
}

TEST(HighLowDeviation13Test, CloseOfZeroRepeatsThePreviousBar) {
  std::vector<float> close(15, 0), high(15, 0), low(15, 0);
  close[12] = 101;  // bar 13
  high[12] = 110;
  close[13] = 0;   // bar 14: no close
  close[14] = 99;  // bar 15: average 0, skipped
  low[14] = 90;
  const BarSeries bars = BarsOf({.close = close, .high = high, .low = low});
  SingleSeries vwma13{};
  vwma13[13] = 100;
  vwma13[14] = 50;
  SingleSeries deviation{};
  HighLowDeviation13(bars, vwma13, 15, deviation);
  EXPECT_EQ(deviation[13], 10);
  EXPECT_EQ(deviation[14], 10);
  EXPECT_EQ(deviation[15], 0);
}

}  // namespace
}  // namespace dovar7
