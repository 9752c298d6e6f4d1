#include "history/walk_forward.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace dovar7 {
namespace {

constexpr std::int32_t kYearDivisor = 10000;  // YYYYMMDD ÷ this is the year

int CalendarYearOf(std::int32_t date) { return date / kYearDivisor; }

// The days [from, to) of a book's days.
struct DayRange {
  std::size_t from = 0, to = 0;
  bool empty() const { return from == to; }
};

// The days of `dates` (oldest first) in the calendar years first..last.
DayRange DaysOfYears(std::span<const std::int32_t> dates, int first, int last) {
  const auto begin = std::find_if(dates.begin(), dates.end(),
                                  [first](std::int32_t d) { return CalendarYearOf(d) >= first; });
  const auto end =
      std::find_if(begin, dates.end(), [last](std::int32_t d) { return CalendarYearOf(d) > last; });
  return {static_cast<std::size_t>(begin - dates.begin()),
          static_cast<std::size_t>(end - dates.begin())};
}

// EquityFigures of `book`'s equity on the days of `range`, from its equity
// at the close before them.
BookFigures FiguresOf(const ShortBook& book, DayRange range) {
  std::vector<double> equity;
  std::vector<std::int32_t> dates;
  for (std::size_t i = range.from; i < range.to; ++i) {
    equity.push_back(book.days[i].equity);
    dates.push_back(book.days[i].date);
  }
  if (range.from == 0) {
    // No close before the book's first day is known here: the start is the
    // capital, dated by that day.
    return EquityFigures(equity, dates, book.settings.capital, dates.empty() ? 0 : dates.front());
  }
  const BookDay& before = book.days[range.from - 1];
  return EquityFigures(equity, dates, before.equity, before.date);
}

std::optional<double> CriterionFigure(const BookFigures& f, WalkCriterion criterion) {
  switch (criterion) {
    case WalkCriterion::kSharpe:
      return f.sharpe;
    case WalkCriterion::kSortino:
      return f.sortino;
    case WalkCriterion::kCagr:
      return f.cagr;
  }
  return std::nullopt;
}

// The variant with the best criterion figure over `range`, and its figure.
std::pair<std::size_t, std::optional<double>> ChooseVariant(std::span<const ShortBook* const> books,
                                                            DayRange range,
                                                            WalkCriterion criterion) {
  std::size_t chosen = 0;
  std::optional<double> best;
  for (std::size_t v = 0; v < books.size(); ++v) {
    const std::optional<double> figure = CriterionFigure(FiguresOf(*books[v], range), criterion);
    // Strictly higher, so that the lower index keeps a tie.
    if (figure && (!best || *figure > *best)) {
      chosen = v;
      best = figure;
    }
  }
  return {chosen, best};
}

// The chained equity moved by a day's return. A book's return is at least
// −1 (its equity never falls below 0), so the product stays at or above 0;
// the clamp holds a return below that (no book gives one) at a ruin.
double ChainedAfter(double equity, double day_return) {
  assert(std::isfinite(day_return) && day_return >= -1);
  return std::max(0.0, equity * (1 + day_return));
}

}  // namespace

std::string_view WalkCriterionName(WalkCriterion criterion) {
  switch (criterion) {
    case WalkCriterion::kSharpe:
      return "sharpe";
    case WalkCriterion::kSortino:
      return "sortino";
    case WalkCriterion::kCagr:
      return "cagr";
  }
  return "";
}

std::optional<WalkCriterion> WalkCriterionOfName(std::string_view name) {
  for (WalkCriterion c : {WalkCriterion::kSharpe, WalkCriterion::kSortino, WalkCriterion::kCagr}) {
    if (WalkCriterionName(c) == name) return c;
  }
  return std::nullopt;
}

std::optional<WalkForward> RunWalkForward(std::span<const ShortBook* const> books, int in_years,
                                          int out_years, WalkCriterion criterion) {
  assert(in_years >= 1 && out_years >= 1);
  if (books.empty() || books[0]->days.empty()) return std::nullopt;
  std::vector<std::int32_t> all_dates;
  for (const BookDay& d : books[0]->days) all_dates.push_back(d.date);
  for ([[maybe_unused]] const ShortBook* book : books) {
    assert(book->days.size() == all_dates.size());
  }

  WalkForward walk;
  walk.in_years = in_years;
  walk.out_years = out_years;
  walk.criterion = criterion;
  const int first_year = CalendarYearOf(all_dates.front()),
            last_year = CalendarYearOf(all_dates.back());
  std::vector<DayRange> outs;
  for (int in_first = first_year; in_first + in_years <= last_year; in_first += out_years) {
    WalkStep step;
    step.in_first = in_first;
    step.in_last = in_first + in_years - 1;
    step.out_first = step.in_last + 1;
    step.out_last = step.out_first + out_years - 1;
    const DayRange out = DaysOfYears(all_dates, step.out_first, step.out_last);
    if (out.empty()) continue;
    std::tie(step.chosen, step.in_figure) =
        ChooseVariant(books, DaysOfYears(all_dates, step.in_first, step.in_last), criterion);
    step.out = FiguresOf(*books[step.chosen], out);
    walk.steps.push_back(step);
    outs.push_back(out);
  }
  if (walk.steps.empty()) return std::nullopt;

  walk.best = ChooseVariant(books, {0, all_dates.size()}, criterion).first;
  const double capital = books[0]->settings.capital;
  double equity = capital, best_equity = capital;
  for (std::size_t s = 0; s < walk.steps.size(); ++s) {
    const ShortBook& chosen = *books[walk.steps[s].chosen];
    for (std::size_t i = outs[s].from; i < outs[s].to; ++i) {
      equity = ChainedAfter(equity, chosen.days[i].day_return);
      best_equity = ChainedAfter(best_equity, books[walk.best]->days[i].day_return);
      walk.dates.push_back(all_dates[i]);
      walk.equity.push_back(equity);
      walk.best_equity.push_back(best_equity);
    }
  }
  const std::size_t first_out = outs.front().from;
  const std::int32_t start_date = all_dates[first_out > 0 ? first_out - 1 : first_out];
  walk.figures = EquityFigures(walk.equity, walk.dates, capital, start_date);
  walk.best_figures = EquityFigures(walk.best_equity, walk.dates, capital, start_date);
  return walk;
}

}  // namespace dovar7
