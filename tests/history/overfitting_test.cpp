#include "history/overfitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace dovar7 {
namespace {

using Series = std::vector<std::vector<double>>;

TEST(OverfittingTest, HandWorkedTrials) {
  const struct {
    const char* what;
    Series returns;
    int blocks;
    std::vector<double> logits;
    double probability;
    double chosen_lost;
  } cases[] = {
      // Each is best where the other is worst. In-sample block 0: A (mean 2,
      // s √2) beats B (mean −2); out of sample in block 1 A ranks 1 of 2,
      // ω = 1/3, λ = ln(1/2), and A lost. Block 1 in sample is the mirror.
      {"each best where the other is worst",
       {{3, 1, -1, -3}, {-1, -3, 3, 1}},
       2,
       {-std::log(2.0), -std::log(2.0)},
       1,
       1},
      // Trial 1, block 0 in sample: A √2, B 0, C 0 (mean 0) choose A. Out of
      // sample in block 1 all three have s = 0, so the figure 0 each, whatever
      // A's mean of −0.5 or C's of 2: the ranks 1, 2, 3 are shared, A's rank is
      // 2, ω = 2/4, λ = 0, which counts, and A lost.
      // Trial 2, block 1 in sample: all three 0, the first of equals is A. Out
      // of sample in block 0 A (√2) is above B and C (0): rank 3, ω = 3/4,
      // λ = ln 3. The probability is 1/2 and A lost in 1 trial of 2.
      {"equals share their ranks, and s = 0 makes the figure 0",
       {{1, 3, -0.5, -0.5}, {0, 0, 0, 0}, {-1, 1, 2, 2}},
       2,
       {0, std::log(3.0)},
       0.5,
       0.5},
      // Five days cut 3 + 2. Trial 1: A's block 0 (1, 2, 3) has the figure
      // 2 ÷ 1; out of sample block 1 (0, 0) gives A and B the figure 0: rank
      // 1.5, ω = 1.5/3, λ = 0. Trial 2: in sample both 0, A first; out of
      // sample A's 2 over B's 0: rank 2, ω = 2/3, λ = ln 2. Cut 2 + 3, A's
      // block 1 (2, 0, 0) would have a figure above 0 in trial 1.
      // A's block 0 is three equal days, s = 0, though its sums leave a
      // rounding residue that would make the figure some ten million. Trial 1:
      // B (mean 0.2, s 0.1) is chosen over A (0); out of sample A's 1 (mean 1,
      // s 1) beats B's 0: rank 1, ω = 1/3, λ = ln(1/2). Trial 2: A (1) is
      // chosen; out of sample A's 0 is below B's 2: λ = ln(1/2) again.
      {"equal days have s = 0 however their sums round",
       {{0.1, 0.1, 0.1, 0, 1, 2}, {0.1, 0.3, 0.2, 1, -1, 0}},
       2,
       {-std::log(2.0), -std::log(2.0)},
       1,
       0},
      {"the first block takes the odd day",
       {{1, 3, 2, 0, 0}, {0, 0, 0, 0, 0}},
       2,
       {0, std::log(2.0)},
       0.5,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<OverfitEstimate> estimate = EstimateOverfitting(c.returns, c.blocks);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->blocks, c.blocks);
    EXPECT_EQ(estimate->trials, static_cast<int>(c.logits.size()));
    ASSERT_EQ(estimate->logits.size(), c.logits.size());
    for (std::size_t t = 0; t < c.logits.size(); ++t)
      EXPECT_DOUBLE_EQ(estimate->logits[t], c.logits[t]) << "trial " << t;
    EXPECT_DOUBLE_EQ(estimate->probability, c.probability);
    EXPECT_DOUBLE_EQ(estimate->chosen_lost, c.chosen_lost);
  }
}

// One variant per block, each earning in its own block (1 a day on average)
// and nothing in the others: whichever half is in sample, the chosen variant
// earns in it and nothing out of it, where every variant whose block is out
// of sample beats it. It shares the lowest out-of-sample figure, 0, with the
// blocks ÷ 2 variants whose block is in sample, so every trial counts.
TEST(OverfittingTest, AVariantBestInItsOwnBlockIsAlwaysOverfit) {
  const std::size_t kDaysPerBlock = 4;
  for (int blocks : {2, 4, 8, 16}) {
    SCOPED_TRACE(blocks);
    const std::size_t n = static_cast<std::size_t>(blocks);
    Series returns(n);
    for (std::size_t v = 0; v < n; ++v) {
      for (std::size_t b = 0; b < n; ++b) {
        for (std::size_t d = 0; d < kDaysPerBlock; ++d) {
          if (b == v)
            returns[v].push_back(d % 2 == 0 ? 2 : 0);
          else
            returns[v].push_back(d % 2 == 0 ? 1 : -1);
        }
      }
    }
    const std::optional<OverfitEstimate> estimate = EstimateOverfitting(returns, blocks);
    ASSERT_TRUE(estimate);
    const double half = static_cast<double>(blocks / 2);
    const double omega = (1 + half) / 2 / static_cast<double>(blocks + 1);
    ASSERT_EQ(estimate->logits.size(), static_cast<std::size_t>(estimate->trials));
    for (double logit : estimate->logits) EXPECT_DOUBLE_EQ(logit, std::log(omega / (1 - omega)));
    EXPECT_EQ(estimate->probability, 1);
    EXPECT_EQ(estimate->chosen_lost, 0);
  }
}

// A normal deviate by Box–Muller from the generator's own bits, so that the
// same seed gives the same series under every standard library.
double Normal(std::mt19937_64& random) {
  const auto uniform = [&random] {  // in (0, 1]
    return static_cast<double>((random() >> 11) + 1) * 0x1p-53;
  };
  const double radius = std::sqrt(-2 * std::log(uniform()));
  return radius * std::cos(2 * std::numbers::pi * uniform());
}

// `variants` series of `days` daily returns, normal with a spread of 1 %;
// the first has the mean `edge`, the others 0.
Series NoisyVariants(std::size_t variants, std::size_t days, double edge, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Series returns(variants);
  for (std::size_t v = 0; v < variants; ++v) {
    for (std::size_t d = 0; d < days; ++d)
      returns[v].push_back((v == 0 ? edge : 0) + 0.01 * Normal(random));
  }
  return returns;
}

TEST(OverfittingTest, AnEdgeAmongNoiseIsNotLuck) {
  // A daily mean of 0.3 % against a spread of 1 % is a Sharpe ratio of 0.3 a
  // day; over half of 1,000 days no noise variant comes near it.
  const Series returns = NoisyVariants(20, 1000, 0.003, 7);
  const std::optional<OverfitEstimate> estimate = EstimateOverfitting(returns);
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->blocks, 16);
  EXPECT_EQ(estimate->trials, 12870);
  EXPECT_LT(estimate->probability, 0.1);
  EXPECT_LT(estimate->chosen_lost, 0.1);
}

TEST(OverfittingTest, PureNoiseIsLuck) {
  // No variant is better than another, so the one that looks best in sample
  // was picked for what the noise of those days did, which says nothing of
  // the other days: out of sample it is any of the N alike, and its rank is
  // at or below the median 13 of 25 times, so the probability is about one
  // half. The trials of one sample share its days, so a sample's share
  // scatters widely around that (from 0.35 to 0.88 over the first twelve
  // seeds, one seed in ten at or below 0.3); these seeds give 0.63, 0.43 and
  // 0.74.
  for (std::uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    const Series returns = NoisyVariants(25, 1000, 0, seed);
    const std::optional<OverfitEstimate> estimate = EstimateOverfitting(returns);
    ASSERT_TRUE(estimate);
    EXPECT_GT(estimate->probability, 0.3);
  }
}

TEST(OverfittingTest, EmptyWhenThereIsNothingToChooseOrTooLittleToCut) {
  const std::vector<double> days32(32, 0.01);
  const struct {
    const char* what;
    Series returns;
    int blocks;
  } cases[] = {
      {"no variant", {}, 16},
      {"one variant", {days32}, 16},
      {"an odd number of blocks", {days32, days32}, 3},
      {"no blocks", {days32, days32}, 0},
      {"fewer blocks than none", {days32, days32}, -2},
      {"a block of one day", {std::vector<double>(31, 0.01), std::vector<double>(31, 0.01)}, 16},
      {"no days", {{}, {}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(EstimateOverfitting(c.returns, c.blocks));
  }
  // Two days a block is enough; equal variants tie at every rank.
  const Series two = {days32, days32};
  const std::optional<OverfitEstimate> estimate = EstimateOverfitting(two, 16);
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->probability, 1);
}

}  // namespace
}  // namespace dovar7
