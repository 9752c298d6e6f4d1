#include "signal/signal_degree.h"

#include <algorithm>

#include "signal/indicator_battery.h"
#include "util/bar_number.h"

namespace dovar7 {
namespace {

// The series that only feed the nine scored ones; all start at zero.
struct WorkSeries {
  SingleSeries vwma{};  // shared by the three volume-weighted passes, never cleared between them
  SingleSeries vwma4{}, vwma13{};
  SingleSeries high_low_deviation13{};
  SingleSeries turnover_average4{}, turnover_average13{}, turnover_deviation{};
  SingleSeries vwma_spread{};
  SingleSeries close_average26{};
};

// Copies `from` into `to` at slots 1..last.
void CopyBars(const SingleSeries& from, int last, SingleSeries& to) {
  if (last < 1) return;
  std::copy(from.begin() + 1, from.begin() + last + 1, to.begin() + 1);
}

// The series that read a window of bars before their own start at `first`.
void ComputeSeries(const BarSeries& bars, int last, int first, WorkSeries& work,
                   SignalSeries& out) {
  const SingleSeries& close = bars.adj_close;

  Rsi14(close, last, out.rsi14, first);
  PsychoLine12(close, last, out.psycho_line12);

  VolumeWeightedPass(close, bars.volume, 13, last, work.vwma);
  HighLowDeviation13(bars, work.vwma, last, work.high_low_deviation13);

  TurnoverAverage(close, bars.volume, 4, last, work.turnover_average4);
  TurnoverAverage(close, bars.volume, 13, last, work.turnover_average13);
  PercentDeviation(work.turnover_average4, work.turnover_average13, 13, last,
                   work.turnover_deviation);

  // A 4-bar window without volume keeps the 13-bar average of the first pass,
  // and a 13-bar window without volume keeps what the 4-bar pass left.
  VolumeWeightedPass(close, bars.volume, 4, last, work.vwma);
  CopyBars(work.vwma, last, work.vwma4);
  VolumeWeightedPass(close, bars.volume, 13, last, work.vwma);
  CopyBars(work.vwma, last, work.vwma13);
  PercentDeviation(work.vwma4, work.vwma13, 13, last, work.vwma_spread);

  // Each smoothing reads only its own deviation series, so the three run side
  // by side once all three are complete.
  const Smoothing smoothings[] = {
      {&work.high_low_deviation13, 2, 13, &out.smoothed_high_low_deviation13},
      {&work.turnover_deviation, 1, 3, &out.smoothed_turnover_deviation},
      {&work.vwma_spread, 2, 6, &out.smoothed_vwma_spread},
  };
  ExponentialSmoothing(smoothings, 13, last);

  PercentR30(bars, last, out.percent_r30, first);

  CloseAverage26(close, last, work.close_average26);
  PercentDeviation(close, work.close_average26, 27, last, out.close_deviation26);

  Rci9(close, last, out.rci9, first);
  CandleVolumeBalance6(bars, last, out.candle_volume_balance6, first);
}

}  // namespace

void ComputeSignalDegree(const BarSeries& bars, SingleSeries& signal_degree, float evaluation_bar,
                         SignalSeries* series) {
  SignalSeries local;
  SignalSeries& out = series != nullptr ? *series : local;
  if (ComputeSignalSeries(bars, evaluation_bar, out)) {
    ScoreSignalDegree(signal_degree, out, evaluation_bar);
  }
}

bool ComputeSignalSeries(const BarSeries& bars, float evaluation_bar, SignalSeries& series,
                         int first_bar) {
  series = SignalSeries{};
  if (!(evaluation_bar <= static_cast<float>(kBarSlots - 1))) return false;
  const std::optional<int> last = BarNumber(evaluation_bar);
  if (!last) return false;

  WorkSeries work;
  ComputeSeries(bars, *last, first_bar, work, series);
  return true;
}

}  // namespace dovar7
