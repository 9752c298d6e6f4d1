#include "signal/signal_scoring.h"

#include <cassert>

#include "signal/band_scale.h"
#include "util/bar_number.h"

namespace dovar7 {
namespace {

static_assert(kBandScales.size() == kSignalSeriesCount);

// The nine series in the order of kSignalSeriesNames and kBandScales.
std::array<const SingleSeries*, kSignalSeriesCount> InScaleOrder(const SignalSeries& series) {
  return {&series.smoothed_high_low_deviation13,
          &series.smoothed_turnover_deviation,
          &series.smoothed_vwma_spread,
          &series.rci9,
          &series.rsi14,
          &series.psycho_line12,
          &series.candle_volume_balance6,
          &series.percent_r30,
          &series.close_deviation26};
}

bool IsSlot(int bar) { return bar >= 0 && bar < kBarSlots; }

// The signal degree of a bar whose nine band scores add up to `sum`.
float DegreeOfSum(double sum) {
  const float average = static_cast<float>(sum / kSignalSeriesCount);
  return static_cast<float>(100 - static_cast<double>(average));
}

}  // namespace

std::array<float, kSignalSeriesCount> SignalValuesAt(const SignalSeries& series, int bar) {
  std::array<float, kSignalSeriesCount> values{};
  if (!IsSlot(bar)) return values;
  const auto ordered = InScaleOrder(series);
  for (int s = 0; s < kSignalSeriesCount; ++s) values[s] = (*ordered[s])[bar];
  return values;
}

std::array<float, kSignalSeriesCount> BandScoresAt(const SignalSeries& series, int bar) {
  std::array<float, kSignalSeriesCount> scores{};
  if (!IsSlot(bar)) return scores;
  const auto values = SignalValuesAt(series, bar);
  for (int s = 0; s < kSignalSeriesCount; ++s) scores[s] = BandScore(values[s], s);
  return scores;
}

void ScoreSignalDegree(SingleSeries& signal_degree, const SignalSeries& series,
                       float evaluation_bar) {
  // Above the last slot the arrays end: nothing is scored at all.
  if (!(evaluation_bar <= static_cast<float>(kBarSlots - 1))) return;
  const std::optional<int> last = BarNumber(evaluation_bar);
  if (!last || *last < kFirstSignalDegreeBar) return;

  // Series by series, so that the comparisons run across bars; every bar's
  // sum still adds its nine scores in the order of the scales.
  std::array<double, kBarSlots> sums{};
  const auto ordered = InScaleOrder(series);
  for (int s = 0; s < kSignalSeriesCount; ++s) {
    AddBandScores(*ordered[s], s, kFirstSignalDegreeBar, *last, sums);
  }
  for (int t = kFirstSignalDegreeBar; t <= *last; ++t) signal_degree[t] = DegreeOfSum(sums[t]);
}

float SignalDegreeAt(const SignalSeries& series, int bar) {
  assert(bar >= kFirstSignalDegreeBar && bar < kBarSlots);
  double sum = 0;
  const auto ordered = InScaleOrder(series);
  for (int s = 0; s < kSignalSeriesCount; ++s) sum += BandScore((*ordered[s])[bar], s);
  return DegreeOfSum(sum);
}

}  // namespace dovar7
