#ifndef DOVAR7_HISTORY_OVERFITTING_H_
#define DOVAR7_HISTORY_OVERFITTING_H_

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace dovar7 {

// The guard against luck of a rule study: how likely the variant that looks
// best over a stretch of days is to do worse than the median variant over the
// days it was not chosen on (the probability of backtest overfitting, by
// combinatorially symmetric cross-validation).
//
// The T days are cut into `blocks` blocks of consecutive days, as equal as
// whole days allow (the first T mod blocks blocks one day longer). Every way
// of taking half the blocks as the in-sample days, the rest being the
// out-of-sample days, is one trial: C(blocks, blocks / 2) trials. In a trial
// each variant's figure over a set of days is its Sharpe ratio there, mean(r)
// ÷ s (the sample standard deviation; a variant with s = 0 has the figure 0,
// whatever its mean); the variant n* with the highest in-sample figure (the
// first of equals) is chosen, and ω is its out-of-sample rank among the N
// variants, from 1 for the lowest to N for the highest (equals take the mean
// of their ranks), divided by N + 1. Its logit is λ = ln(ω ÷ (1 − ω)). The
// probability is the share of trials with λ <= 0: the chosen variant
// ranked at or below the median out of sample.
struct OverfitEstimate {
  double probability = 0;  // of overfitting, 0-1
  int blocks = 0;          // the blocks the days were cut into
  int trials = 0;          // C(blocks, blocks / 2)
  // λ of each trial, in the order of the trials: their in-sample halves as
  // lists of increasing block indices, in lexicographic order ({0, 1, ...}
  // first).
  std::vector<double> logits;
  // The share of trials whose chosen variant lost money out of sample
  // (a mean daily return below 0 there).
  double chosen_lost = 0;
};

// The default number of blocks: 12,870 trials.
inline constexpr int kOverfitBlocks = 16;

// The probability of overfitting of the variants whose daily returns are
// `returns` (one series per variant, all of one length T, the same days).
// Empty with fewer than 2 variants, an odd `blocks` or one below 2, or fewer
// than 2 days in a block (T < 2 × blocks). `blocks` is at most 32, so that
// the trials count in an int; the returns are finite.
std::optional<OverfitEstimate> EstimateOverfitting(std::span<const std::vector<double>> returns,
                                                   int blocks = kOverfitBlocks);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_OVERFITTING_H_
