// Small bar fixtures for the indicator primitives and the signal series.
#ifndef DOVAR7_TESTS_TESTING_INDICATOR_BARS_H_
#define DOVAR7_TESTS_TESTING_INDICATOR_BARS_H_

#include <cstddef>
#include <vector>

#include "store/bar_series.h"

namespace dovar7::testing {

// A value no primitive computes from the fixtures: a slot still holding it was
// not written.
constexpr float kUntouched = -1234.5f;

inline SingleSeries UntouchedSeries() {
  SingleSeries series;
  series.fill(kUntouched);
  return series;
}

// Bars 1..n from the given columns (bar k is element k - 1), with first_bar 1
// and last_bar n. Columns left empty stay zero.
struct BarColumns {
  std::vector<float> close{}, high{}, low{}, open{};
  std::vector<double> volume{};
};

inline BarSeries BarsOf(const BarColumns& columns) {
  BarSeries bars;
  const auto put = [](const auto& from, auto& to) {
    for (std::size_t i = 0; i < from.size(); ++i) to[i + 1] = from[i];
  };
  put(columns.close, bars.adj_close);
  put(columns.high, bars.adj_high);
  put(columns.low, bars.adj_low);
  put(columns.open, bars.adj_open);
  put(columns.volume, bars.volume);
  bars.first_bar = 1;
  bars.last_bar = static_cast<float>(columns.close.size());
  return bars;
}

// The slots of `series` that no longer hold kUntouched.
inline std::vector<int> WrittenSlots(const SingleSeries& series) {
  std::vector<int> slots;
  for (int k = 0; k < kBarSlots; ++k) {
    if (series[k] != kUntouched) slots.push_back(k);
  }
  return slots;
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_INDICATOR_BARS_H_
