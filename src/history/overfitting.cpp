#include "history/overfitting.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dovar7 {

namespace {

// The most blocks whose trials still count in an int: C(32, 16) is
// 601,080,390, C(34, 17) is past 2^31.
constexpr int kMostBlocks = 32;

// What one variant's days in one block add up to. The squares are taken
// about the variant's mean over all days, so that the variance of a set of
// blocks is not the small difference of two large sums.
struct BlockSums {
  double sum = 0;           // of r
  double centred_sum = 0;   // of r − the variant's mean
  double centred_sum2 = 0;  // of (r − the variant's mean)²
  double low = 0;           // the least r
  double high = 0;          // the greatest r
};

// A variant's figure over a set of days, and its mean daily return there.
struct SetFigure {
  double sharpe = 0;  // mean ÷ s; 0 where s = 0 or the quotient is not finite
  double mean = 0;
};

// The figure of the variant whose blocks are `sums` (its row) over the
// blocks `chosen`; `days[b]` is the length of block b.
SetFigure FigureOver(const BlockSums* sums, std::span<const int> chosen,
                     std::span<const std::size_t> days) {
  double sum = 0, centred = 0, centred2 = 0;
  double low = sums[chosen[0]].low, high = sums[chosen[0]].high;
  std::size_t n = 0;
  for (int b : chosen) {
    const BlockSums& s = sums[b];
    sum += s.sum;
    centred += s.centred_sum;
    centred2 += s.centred_sum2;
    low = std::min(low, s.low);
    high = std::max(high, s.high);
    n += days[static_cast<std::size_t>(b)];
  }
  SetFigure figure;
  const double count = static_cast<double>(n);
  figure.mean = sum / count;
  // Equal returns have s = 0 exactly; the sums would leave a rounding
  // residue, so they are told by their least and greatest value.
  if (low == high) return figure;
  const double variance = (centred2 - centred * centred / count) / (count - 1);
  if (!(variance > 0)) return figure;
  const double sharpe = figure.mean / std::sqrt(variance);
  if (std::isfinite(sharpe)) figure.sharpe = sharpe;
  return figure;
}

// C(n, k), for n at most kMostBlocks.
int BinomialCoefficient(int n, int k) {
  std::int64_t c = 1;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;  // exact at every step
  return static_cast<int>(c);
}

// Steps `pick` (k increasing indices below n) to the next combination in
// lexicographic order; false after the last.
bool NextCombination(std::vector<int>& pick, int n) {
  const int k = static_cast<int>(pick.size());
  int i = k - 1;
  while (i >= 0 && pick[static_cast<std::size_t>(i)] == n - k + i) --i;
  if (i < 0) return false;
  ++pick[static_cast<std::size_t>(i)];
  for (int j = i + 1; j < k; ++j)
    pick[static_cast<std::size_t>(j)] = pick[static_cast<std::size_t>(j - 1)] + 1;
  return true;
}

}  // namespace

std::optional<OverfitEstimate> EstimateOverfitting(std::span<const std::vector<double>> returns,
                                                   int blocks) {
  const std::size_t variants = returns.size();
  if (variants < 2 || blocks < 2 || blocks % 2 != 0) return std::nullopt;
  assert(blocks <= kMostBlocks);
  const std::size_t total_days = returns[0].size();
  const std::size_t block_count = static_cast<std::size_t>(blocks);
  if (total_days < 2 * block_count) return std::nullopt;

  // The cut: the first total_days mod blocks blocks take one day more.
  std::vector<std::size_t> days(block_count, total_days / block_count);
  for (std::size_t b = 0; b < total_days % block_count; ++b) ++days[b];

  std::vector<BlockSums> sums(variants * block_count);
  for (std::size_t v = 0; v < variants; ++v) {
    const std::vector<double>& r = returns[v];
    assert(r.size() == total_days);
    double all = 0;
    for (double x : r) all += x;
    const double centre = all / static_cast<double>(total_days);
    std::size_t day = 0;
    for (std::size_t b = 0; b < block_count; ++b) {
      BlockSums& s = sums[v * block_count + b];
      s.low = s.high = r[day];
      for (std::size_t end = day + days[b]; day < end; ++day) {
        assert(std::isfinite(r[day]));
        const double d = r[day] - centre;
        s.sum += r[day];
        s.centred_sum += d;
        s.centred_sum2 += d * d;
        s.low = std::min(s.low, r[day]);
        s.high = std::max(s.high, r[day]);
      }
    }
  }

  OverfitEstimate estimate;
  estimate.blocks = blocks;
  estimate.trials = BinomialCoefficient(blocks, blocks / 2);
  estimate.logits.reserve(static_cast<std::size_t>(estimate.trials));

  const double rank_scale = static_cast<double>(variants + 1);
  std::vector<int> in_sample(block_count / 2);
  for (std::size_t i = 0; i < in_sample.size(); ++i) in_sample[i] = static_cast<int>(i);
  std::vector<int> out_sample(block_count / 2);
  std::vector<double> out_figure(variants);
  int at_or_below_median = 0, lost = 0;
  do {
    std::size_t o = 0, i = 0;
    for (int b = 0; b < blocks; ++b) {
      if (i < in_sample.size() && in_sample[i] == b)
        ++i;
      else
        out_sample[o++] = b;
    }

    std::size_t chosen = 0;
    double best = 0;
    double chosen_mean = 0;
    for (std::size_t v = 0; v < variants; ++v) {
      const BlockSums* row = &sums[v * block_count];
      const double in_figure = FigureOver(row, in_sample, days).sharpe;
      const SetFigure out = FigureOver(row, out_sample, days);
      out_figure[v] = out.sharpe;
      if (v == 0 || in_figure > best) {
        best = in_figure;
        chosen = v;
        chosen_mean = out.mean;
      }
    }

    // Its rank among the N from 1 up, equals sharing the mean of their ranks.
    std::size_t below = 0, equal = 0;
    for (double f : out_figure) {
      if (f < out_figure[chosen])
        ++below;
      else if (f == out_figure[chosen])
        ++equal;
    }
    const double rank = 1 + static_cast<double>(below) + static_cast<double>(equal - 1) / 2;
    const double omega = rank / rank_scale;
    const double logit = std::log(omega / (1 - omega));
    assert(std::isfinite(logit));  // 1 <= rank <= N keeps ω inside (0, 1)
    estimate.logits.push_back(logit);
    if (logit <= 0) ++at_or_below_median;
    if (chosen_mean < 0) ++lost;
  } while (NextCombination(in_sample, blocks));

  assert(estimate.logits.size() == static_cast<std::size_t>(estimate.trials));
  estimate.probability = at_or_below_median / static_cast<double>(estimate.trials);
  estimate.chosen_lost = lost / static_cast<double>(estimate.trials);
  return estimate;
}

}  // namespace dovar7
