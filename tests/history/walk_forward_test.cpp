#include "history/walk_forward.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dovar7 {
namespace {

constexpr double kWalkCapital = 1'000'000;
constexpr int kFirstYear = 2020;

// A variant's day returns: four trading days (6 to 9 January) a year, from
// kFirstYear on.
using YearReturns = std::array<double, 4>;
using VariantReturns = std::vector<YearReturns>;

std::int32_t WalkDayDate(std::size_t year, std::size_t day) {
  return (kFirstYear + static_cast<std::int32_t>(year)) * 10000 + 106 +
         static_cast<std::int32_t>(day);
}

// A book whose days move by `returns` from kWalkCapital, as RunShortBook records
// them: equity never below 0, a return of −1 on the day of a ruin and 0 after.
ShortBook BookOfReturns(const VariantReturns& returns) {
  ShortBook book;
  book.settings.capital = kWalkCapital;
  double equity = kWalkCapital;
  for (std::size_t y = 0; y < returns.size(); ++y) {
    for (std::size_t d = 0; d < returns[y].size(); ++d) {
      BookDay day;
      day.date = WalkDayDate(y, d);
      day.day_return = returns[y][d];
      equity = std::max(0.0, equity * (1 + day.day_return));
      day.equity = equity;
      if (equity == 0 && !book.ruined) book.ruined = day.date;
      book.days.push_back(day);
    }
  }
  return book;
}

std::optional<WalkForward> WalkOver(const std::vector<ShortBook>& books, int in, int out,
                                    WalkCriterion criterion = WalkCriterion::kSharpe) {
  std::vector<const ShortBook*> pointers;
  for (const ShortBook& b : books) pointers.push_back(&b);
  return RunWalkForward(pointers, in, out, criterion);
}

// Of the same Sharpe over any stretch of whole years, the strong one's the
// higher.
const YearReturns kSteady = {0.01, 0, 0.01, 0};
const YearReturns kStrong = {0.03, 0.01, 0.03, 0.01};
const YearReturns kLoss = {-0.02, -0.03, -0.02, -0.03};
const YearReturns kFlat = {0, 0, 0, 0};  // no Sharpe, Sortino or deviation
const YearReturns kSlip = {-0.01, 0, -0.01, 0};
// On one stretch: the steady gain has the best Sharpe and no Sortino (no
// loss), the rare small losses the best Sortino, the swings the best CAGR.
const YearReturns kEven = {0.01, 0.01, 0.01, 0.009};
const YearReturns kRareLoss = {0.05, -0.001, 0.05, -0.001};
const YearReturns kSwing = {0.2, -0.08, 0.2, -0.08};

struct WantStep {
  int in_first, in_last, out_first, out_last;
  std::size_t chosen;
};

TEST(RunWalkForward, StepsChoicesAndChainedEquity) {
  struct Case {
    const char* name;
    std::vector<VariantReturns> variants;
    int in, out;
    WalkCriterion criterion;
    std::vector<WantStep> steps;
    std::size_t best;
  };
  const Case cases[] = {
      {"2:1 over five years: strong early, chosen, then loses",
       {{kSteady, kSteady, kSteady, kSteady, kSteady}, {kStrong, kStrong, kLoss, kSteady, kSteady}},
       2,
       1,
       WalkCriterion::kSharpe,
       {{2020, 2021, 2022, 2022, 1}, {2021, 2022, 2023, 2023, 0}, {2022, 2023, 2024, 2024, 0}},
       0},
      {"2:2 runs the last step past the last day",
       {{kSteady, kSteady, kSteady, kSteady, kSteady}, {kStrong, kStrong, kLoss, kSteady, kSteady}},
       2,
       2,
       WalkCriterion::kSharpe,
       {{2020, 2021, 2022, 2023, 1}, {2022, 2023, 2024, 2025, 0}},
       0},
      {"a tie goes to the lower index",
       {{kSteady, kSteady, kSteady}, {kStrong, kStrong, kStrong}, {kStrong, kStrong, kStrong}},
       1,
       1,
       WalkCriterion::kSharpe,
       {{2020, 2020, 2021, 2021, 1}, {2021, 2021, 2022, 2022, 1}},
       1},
      {"an empty figure loses to a negative one",
       {{kFlat, kFlat}, {kSlip, kSlip}},
       1,
       1,
       WalkCriterion::kSharpe,
       {{2020, 2020, 2021, 2021, 1}},
       1},
      {"every figure empty: the first variant",
       {{kFlat, kFlat}, {kFlat, kFlat}},
       1,
       1,
       WalkCriterion::kSharpe,
       {{2020, 2020, 2021, 2021, 0}},
       0},
      {"Sharpe",
       {{kEven, kEven}, {kRareLoss, kRareLoss}, {kSwing, kSwing}},
       1,
       1,
       WalkCriterion::kSharpe,
       {{2020, 2020, 2021, 2021, 0}},
       0},
      {"Sortino",
       {{kEven, kEven}, {kRareLoss, kRareLoss}, {kSwing, kSwing}},
       1,
       1,
       WalkCriterion::kSortino,
       {{2020, 2020, 2021, 2021, 1}},
       1},
      {"CAGR",
       {{kEven, kEven}, {kRareLoss, kRareLoss}, {kSwing, kSwing}},
       1,
       1,
       WalkCriterion::kCagr,
       {{2020, 2020, 2021, 2021, 2}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ShortBook> books;
    for (const VariantReturns& r : c.variants) books.push_back(BookOfReturns(r));
    const std::optional<WalkForward> walk = WalkOver(books, c.in, c.out, c.criterion);
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->in_years, c.in);
    EXPECT_EQ(walk->out_years, c.out);
    EXPECT_EQ(walk->criterion, c.criterion);
    EXPECT_EQ(walk->best, c.best);
    ASSERT_EQ(walk->steps.size(), c.steps.size());
    // The hand chain: each out-of-sample day of a step, in order, by the
    // chosen variant's return and the best's.
    std::vector<std::int32_t> dates;
    std::vector<double> equity, best_equity;
    double e = kWalkCapital, best_e = kWalkCapital;
    for (std::size_t s = 0; s < c.steps.size(); ++s) {
      const WantStep& want = c.steps[s];
      const WalkStep& got = walk->steps[s];
      SCOPED_TRACE(s);
      EXPECT_EQ(got.in_first, want.in_first);
      EXPECT_EQ(got.in_last, want.in_last);
      EXPECT_EQ(got.out_first, want.out_first);
      EXPECT_EQ(got.out_last, want.out_last);
      EXPECT_EQ(got.chosen, want.chosen);
      const ShortBook& chosen = books[want.chosen];
      std::size_t first = 0, last = 0;  // the step's out-of-sample days [first, last)
      for (std::size_t y = 0; y < c.variants[0].size(); ++y) {
        const int year = kFirstYear + static_cast<int>(y);
        if (year < want.out_first) first = last = (y + 1) * 4;
        if (year > want.out_last) break;
        if (year >= want.out_first) {
          last = (y + 1) * 4;
          for (std::size_t d = 0; d < 4; ++d) {
            dates.push_back(WalkDayDate(y, d));
            equity.push_back(e *= 1 + c.variants[want.chosen][y][d]);
            best_equity.push_back(best_e *= 1 + c.variants[c.best][y][d]);
          }
        }
      }
      EXPECT_EQ(got.out.days, static_cast<int>(last - first));
      EXPECT_EQ(got.out.start_equity, chosen.days[first - 1].equity);
      EXPECT_EQ(got.out.end_equity, chosen.days[last - 1].equity);
    }
    EXPECT_EQ(walk->dates, dates);
    EXPECT_EQ(walk->equity, equity);
    EXPECT_EQ(walk->best_equity, best_equity);
    EXPECT_EQ(walk->figures.start_equity, kWalkCapital);
    EXPECT_EQ(walk->figures.days, static_cast<int>(dates.size()));
    EXPECT_EQ(walk->figures.end_equity, equity.back());
    EXPECT_EQ(walk->best_figures.end_equity, best_equity.back());
  }
}

TEST(RunWalkForward, ChosenThenLosingIsTheHandProduct) {
  const std::vector<ShortBook> books = {
      BookOfReturns({kSteady, kSteady, kSteady, kSteady, kSteady}),
      BookOfReturns({kStrong, kStrong, kLoss, kSteady, kSteady}),
  };
  const std::optional<WalkForward> walk = WalkOver(books, 2, 1);
  ASSERT_TRUE(walk);
  ASSERT_EQ(walk->equity.size(), 12u);
  // 2022 by the strong variant's losses, 2023 and 2024 by the steady one.
  EXPECT_DOUBLE_EQ(walk->equity[3], kWalkCapital * 0.98 * 0.97 * 0.98 * 0.97);
  EXPECT_DOUBLE_EQ(walk->equity.back(),
                   kWalkCapital * 0.98 * 0.97 * 0.98 * 0.97 * 1.01 * 1.01 * 1.01 * 1.01);
  EXPECT_DOUBLE_EQ(walk->best_equity.back(), kWalkCapital * std::pow(1.01, 6));
  // The in-sample best looks better than the walk: the walk chose the strong
  // variant just before its bad year.
  ASSERT_TRUE(walk->figures.total_return && walk->best_figures.total_return);
  EXPECT_LT(*walk->figures.total_return, 0);
  EXPECT_GT(*walk->best_figures.total_return, 0);
  // The first step's in-sample figure is the strong variant's Sharpe over
  // 2020-2021 from the capital: mean 0.02, deviation 0.01 × √(8 ÷ 7).
  ASSERT_TRUE(walk->steps[0].in_figure);
  EXPECT_NEAR(*walk->steps[0].in_figure, 2 * std::sqrt(7.0 / 8) * std::sqrt(250.0), 1e-9);
  ASSERT_TRUE(walk->figures.max_drawdown);
  EXPECT_NEAR(*walk->figures.max_drawdown, (1 - 0.98 * 0.97 * 0.98 * 0.97) * 100, 1e-9);
}

TEST(RunWalkForward, RuinedChosenBookKeepsTheChainAtZero) {
  // The first variant leads in 2020 and is ruined on the second day of 2021;
  // the second is chosen for 2022, but the chained equity stays 0.
  const std::vector<ShortBook> books = {
      BookOfReturns({kStrong, {0.01, -1, 0, 0}, kFlat}),
      BookOfReturns({kSteady, kSteady, kStrong}),
  };
  ASSERT_EQ(books[0].ruined, WalkDayDate(1, 1));
  const std::optional<WalkForward> walk = WalkOver(books, 1, 1);
  ASSERT_TRUE(walk);
  ASSERT_EQ(walk->steps.size(), 2u);
  EXPECT_EQ(walk->steps[0].chosen, 0u);
  EXPECT_EQ(walk->steps[1].chosen, 1u);
  EXPECT_EQ(walk->steps[0].out.end_equity, 0);
  const std::vector<double> want = {kWalkCapital * 1.01, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(walk->equity, want);
  EXPECT_EQ(walk->figures.end_equity, 0);
  ASSERT_TRUE(walk->figures.max_drawdown);
  EXPECT_EQ(*walk->figures.max_drawdown, 100);
}

TEST(RunWalkForward, YearWithoutDaysLeavesOutItsStepOnly) {
  // No day in 2022: the step out of sample in 2022 is left out, the one in
  // sample in 2022 has no figure and takes the first variant, and the walk
  // goes on to 2024.
  std::vector<ShortBook> books = {
      BookOfReturns({kSteady, kSteady, kSteady, kSteady, kSteady}),
      BookOfReturns({kStrong, kStrong, kStrong, kStrong, kStrong}),
  };
  for (ShortBook& b : books) {
    std::erase_if(b.days, [](const BookDay& d) { return d.date / 10000 == 2022; });
  }
  const std::optional<WalkForward> walk = WalkOver(books, 1, 1);
  ASSERT_TRUE(walk);
  ASSERT_EQ(walk->steps.size(), 3u);
  const int want_out[] = {2021, 2023, 2024};
  const std::size_t want_chosen[] = {1, 0, 1};
  for (std::size_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(walk->steps[s].out_first, want_out[s]);
    EXPECT_EQ(walk->steps[s].chosen, want_chosen[s]);
  }
  EXPECT_FALSE(walk->steps[1].in_figure);
  ASSERT_EQ(walk->dates.size(), 12u);
  EXPECT_EQ(walk->dates[4], 20230106);
}

TEST(RunWalkForward, EmptyWithoutAnOutOfSampleDay) {
  const std::vector<ShortBook> two_years = {BookOfReturns({kSteady, kStrong})};
  EXPECT_FALSE(WalkOver(two_years, 2, 1));  // fewer years than in + 1
  EXPECT_FALSE(WalkOver(two_years, 3, 1));
  EXPECT_TRUE(WalkOver(two_years, 1, 1));
  EXPECT_FALSE(WalkOver(two_years, 1, 1)->steps.empty());
  EXPECT_FALSE(WalkOver({BookOfReturns({})}, 1, 1));  // no days
  EXPECT_FALSE(WalkOver({}, 1, 1));                   // no books
}

TEST(WalkCriterionName, RoundTripsAndRefusesOtherNames) {
  for (WalkCriterion c : {WalkCriterion::kSharpe, WalkCriterion::kSortino, WalkCriterion::kCagr}) {
    SCOPED_TRACE(WalkCriterionName(c));
    EXPECT_EQ(WalkCriterionOfName(WalkCriterionName(c)), c);
  }
  EXPECT_EQ(WalkCriterionName(WalkCriterion::kSortino), "sortino");
  for (const char* name : {"", "Sharpe", "calmar", "sharpe "}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(WalkCriterionOfName(name));
  }
}

}  // namespace
}  // namespace dovar7
