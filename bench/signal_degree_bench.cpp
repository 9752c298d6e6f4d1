// Cost of one ComputeSignalDegree call over a full series of weekly bars, as
// the screening run pays it once for every instrument reaching its weekly stage.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "signal/signal_degree.h"
#include "store/bar_series.h"

namespace dovar7 {
namespace {

// 300 weekly bars of a liquid stock: a random walk in tenths of a yen around
// 2000 with candles of a few percent and volumes up to tens of millions.
BarSeries RealisticBars() {
  std::mt19937 random(20240607);
  std::uniform_real_distribution<double> move(-0.04, 0.04);
  std::uniform_real_distribution<double> wick(0, 0.02);
  std::uniform_int_distribution<int> volume(50000, 40000000);
  BarSeries bars;
  double close = 2000;
  for (int k = 1; k <= kBarCount; ++k) {
    const double open = close;
    close = std::max(100.0, std::round(close * (1 + move(random)) * 10) / 10);
    bars.adj_open[k] = static_cast<float>(open);
    bars.adj_close[k] = static_cast<float>(close);
    bars.adj_high[k] = static_cast<float>(std::max(open, close) * (1 + wick(random)));
    bars.adj_low[k] = static_cast<float>(std::min(open, close) * (1 - wick(random)));
    bars.volume[k] = volume(random);
  }
  bars.first_bar = 1;
  bars.last_bar = kBarCount;
  return bars;
}

void BM_ComputeSignalDegree(benchmark::State& state) {
  const BarSeries bars = RealisticBars();
  SingleSeries signal_degree{};
  for (auto _ : state) {
    ComputeSignalDegree(bars, signal_degree, 300);
    benchmark::DoNotOptimize(signal_degree);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComputeSignalDegree)->Unit(benchmark::kMicrosecond);

// The same call keeping the nine series for an explanation.
void BM_ComputeSignalDegreeWithSeries(benchmark::State& state) {
  const BarSeries bars = RealisticBars();
  SingleSeries signal_degree{};
  SignalSeries series;
  for (auto _ : state) {
    ComputeSignalDegree(bars, signal_degree, 300, &series);
    benchmark::DoNotOptimize(signal_degree);
    benchmark::DoNotOptimize(series);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComputeSignalDegreeWithSeries)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dovar7
