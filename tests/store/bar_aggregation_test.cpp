#include "store/bar_aggregation.h"

#include <gtest/gtest.h>

#include <vector>

namespace dovar7 {
namespace {

// Splits inside a week or month: the days before a split are brought to the
// scale of the last day, and the bar carries the combined rate.
TEST(AggregateBarsTest, SplitsInsideTheSpan) {
  struct Case {
    const char* name;
    std::vector<BarRecord> days;
    BarRecord want;
  };
  const Case cases[] = {
      {"no split",
       {{10, 12, 9, 11, 100, 0}, {11, 15, 10, 14, 200, 0}, {14, 14, 8, 9, 300, 0}},
       {10, 15, 8, 9, 600, 0}},
      {"days without trade are left out",
       {{}, {11, 15, 10, 14, 200, 0}, {}, {14, 14, 13, 13, 0, 0}, {}},
       {11, 15, 10, 13, 200, 0}},
      {"1:2 split on the first day",
       {{10, 12, 9, 11, 100, 100}, {11, 15, 10, 14, 200, 0}},
       {10, 15, 9, 14, 300, 100}},
      {"two 1:2 splits compound",
       {{40, 48, 36, 44, 100, 0}, {22, 24, 20, 22, 200, 100}, {11, 12, 10, 11, 400, 100}},
       {10, 12, 9, 11, 1200, 300}},
      {"2:1 reverse split",
       {{10, 12, 9, 11, 100, 0}, {22, 24, 20, 23, 50, -50}},
       {20, 24, 18, 23, 100, -50}},
      {"no trade: empty, but the split stays", {{}, {0, 0, 0, 0, 0, 100}}, {0, 0, 0, 0, 0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarRecord bar = AggregateBars(c.days);
    EXPECT_EQ(bar.open, c.want.open);
    EXPECT_EQ(bar.high, c.want.high);
    EXPECT_EQ(bar.low, c.want.low);
    EXPECT_EQ(bar.close, c.want.close);
    EXPECT_EQ(bar.volume, c.want.volume);
    EXPECT_EQ(bar.split_rate, c.want.split_rate);
  }
}

}  // namespace
}  // namespace dovar7
