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
// trader choosing that way would have had. A day's calendar year is its date
// YYYYMMDD ÷ 10,000.

// The figure a step chooses by, of a variant's book over the in-sample days:
// EquityFigures of the book's equity on those days from its equity at the
// close before the first of them (settings.capital when that is the book's
// first day, which then dates the start). The highest figure wins; an empty
// one never wins over a present one; of equal figures the variant with the
// lower index wins (the first variant when every figure is empty).
enum class WalkCriterion { kSharpe, kSortino, kCagr };
std::string_view WalkCriterionName(WalkCriterion criterion);  // "sharpe", "sortino", "cagr"
// The criterion of a name WalkCriterionName gives; empty for any other.
std::optional<WalkCriterion> WalkCriterionOfName(std::string_view name);

// One step: years in_first..in_last in sample, out_first..out_last out. Step
// k (from 0) of a walk whose days start in year Y0 has in_first = Y0 + k ×
// out_years, in_last = in_first + in_years − 1, out_first = in_last + 1 and
// out_last = out_first + out_years − 1; the years may run past the last day.
struct WalkStep {
  int in_first = 0, in_last = 0, out_first = 0, out_last = 0;
  std::size_t chosen = 0;           // the variant chosen
  std::optional<double> in_figure;  // its in-sample figure
  // The chosen book's figures out of sample: EquityFigures of its equity on
  // the out-of-sample days from its equity at the close before them.
  BookFigures out;
};

struct WalkForward {
  int in_years = 0, out_years = 0;
  WalkCriterion criterion = WalkCriterion::kSharpe;
  std::vector<WalkStep> steps;
  // Every out-of-sample day of the steps, oldest first: its date, the
  // chained equity, and the same days of the in-sample best chained alike.
  // The chained equity starts at the first book's settings.capital at the
  // close before the first such day and moves each day by the day_return of
  // the book chosen for that day: E(t) = E(t−1) × (1 + r(t)). A book's
  // return is −1 on the day it is ruined and 0 after it (its equity stays
  // 0), so a ruin out of sample leaves the chained equity at 0 from that day
  // on, and a book ruined before its step stands still. The in-sample best
  // is the variant with the best figure over all the books' days (by the
  // rule above, from settings.capital), chosen knowing them all: the
  // variant a trader looking at the whole range would pick.
  std::vector<std::int32_t> dates;
  std::vector<double> equity, best_equity;
  std::size_t best = 0;  // the in-sample best variant
  // EquityFigures of the two chained series, from the first book's capital
  // at the close before the first out-of-sample day.
  BookFigures figures, best_figures;
};

// Walks forward over `books` (one per variant, all over the same days). The
// steps start at the first day's calendar year and move on `out_years` at a
// time while out_first is no later than the last day's year; a step whose
// out-of-sample years hold no day (a gap of whole years in the days) is left
// out. Empty when no step has an out-of-sample day (the days span fewer than
// in_years + 1 calendar years) or `books` is empty.
// REQUIRES: in_years >= 1, out_years >= 1; every book's days have the dates
// of books[0]'s.
std::optional<WalkForward> RunWalkForward(std::span<const ShortBook* const> books, int in_years,
                                          int out_years, WalkCriterion criterion);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_WALK_FORWARD_H_
