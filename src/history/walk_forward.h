#ifndef DOVAR7_HISTORY_WALK_FORWARD_H_
#define DOVAR7_HISTORY_WALK_FORWARD_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "history/short_book.h"

namespace dovar7 {

// A walk forward over the books of a rule study's variants: at each step the
// variant with the best figure over `in_years` calendar years (in sample) is
// chosen, and its book's days over the `out_years` years that follow (out of
// sample) are kept. The out-of-sample days of the steps, chained, are what a
// trader choosing that way would have had.

// The figure a step chooses by, of a variant's book over the in-sample days
// (BookFigures of those days from the equity at the close before them).
enum class WalkCriterion { kSharpe, kSortino, kCagr };
std::string_view WalkCriterionName(WalkCriterion criterion);  // "sharpe", "sortino", "cagr"
std::optional<WalkCriterion> WalkCriterionOfName(std::string_view name);

// One step: years in_first..in_last in sample, out_first..out_last out.
struct WalkStep {
  int in_first = 0, in_last = 0, out_first = 0, out_last = 0;
  std::size_t chosen = 0;           // the variant chosen
  std::optional<double> in_figure;  // its in-sample figure
  BookFigures out;                  // the chosen book's figures out of sample
};

struct WalkForward {
  int in_years = 0, out_years = 0;
  WalkCriterion criterion = WalkCriterion::kSharpe;
  std::vector<WalkStep> steps;
  // Every out-of-sample day of the steps, oldest first: its date, the
  // chained equity (from the first book's capital at the close before the
  // first such day, moved each day by the chosen book's day_return), and the
  // same days of the in-sample best (the variant with the best figure over
  // all the books' days, chosen knowing them all), chained alike.
  std::vector<std::int32_t> dates;
  std::vector<double> equity, best_equity;
  std::size_t best = 0;               // the in-sample best variant
  BookFigures figures, best_figures;  // of the two chained series
};

// Walks forward over `books` (one per variant, all over the same days). The
// steps start at the first calendar year of the days, move on `out_years` at
// a time, and stop when no day lies in the out-of-sample years. Empty when
// no step has an out-of-sample day or `books` is empty.
// REQUIRES: in_years >= 1, out_years >= 1.
std::optional<WalkForward> RunWalkForward(std::span<const ShortBook* const> books, int in_years,
                                          int out_years, WalkCriterion criterion);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_WALK_FORWARD_H_
