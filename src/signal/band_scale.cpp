#include "signal/band_scale.h"

#include <algorithm>
#include <cstddef>

namespace dovar7 {
namespace {

constexpr int kMaxThresholds = 19;

// A scale with its thresholds and scores worked out once.
struct BandTable {
  bool descending;
  int count;
  std::array<float, kMaxThresholds> thresholds;
  std::array<float, kMaxThresholds + 1> scores;
};

constexpr BandTable MakeBandTable(const BandScale& scale) {
  BandTable table{};
  table.descending = scale.direction == BandScale::Direction::kDescending;
  table.count = scale.count;
  // Whole thresholds and steps: top - i * step is exact in single.
  for (int i = 0; i < scale.count; ++i) {
    table.thresholds[i] = scale.top - static_cast<float>(i) * scale.step;
  }
  // In floating point: k * 100 / count in integers would truncate.
  for (int k = 0; k <= scale.count; ++k) {
    table.scores[k] = static_cast<float>(static_cast<double>(k) * 100 / scale.count);
  }
  return table;
}

constexpr std::array<BandTable, kBandScales.size()> MakeBandTables() {
  std::array<BandTable, kBandScales.size()> tables{};
  for (std::size_t s = 0; s < kBandScales.size(); ++s) tables[s] = MakeBandTable(kBandScales[s]);
  return tables;
}

static_assert(std::all_of(kBandScales.begin(), kBandScales.end(), [](const BandScale& scale) {
  return scale.count >= 1 && scale.count <= kMaxThresholds;
}));

constexpr std::array<BandTable, kBandScales.size()> kBandTables = MakeBandTables();

bool IsScale(int order) { return order >= 0 && order < static_cast<int>(kBandTables.size()); }

// Returns 1 iff `value` counts `threshold`: lies at or below it on a
// descending scale, above it on an ascending one. Counted without branching,
// as a value's band is not predictable from bar to bar.
int Counts(bool descending, float value, float threshold) {
  return (descending ? value <= threshold : value > threshold) ? 1 : 0;
}

}  // namespace

float BandScore(float value, int order) {
  if (!IsScale(order)) return 0;
  const BandTable& table = kBandTables[order];
  int k = 0;
  for (int i = 0; i < table.count; ++i) k += Counts(table.descending, value, table.thresholds[i]);
  return table.scores[k];
}

void AddBandScores(const SingleSeries& values, int order, int first, int last,
                   std::array<double, kBarSlots>& sums) {
  if (!IsScale(order)) return;
  const BandTable& table = kBandTables[order];
  first = std::max(first, 0);
  last = std::min(last, kBarSlots - 1);
  // Eight bars at a time against one threshold after the other: the
  // comparisons of the eight bars run together and their counts stay in
  // registers.
  constexpr int kBlock = 8;
  int t = first;
  for (; t + kBlock - 1 <= last; t += kBlock) {
    std::array<int, kBlock> k{};
    for (int i = 0; i < table.count; ++i) {
      const float threshold = table.thresholds[i];
      for (int b = 0; b < kBlock; ++b) k[b] += Counts(table.descending, values[t + b], threshold);
    }
    for (int b = 0; b < kBlock; ++b) sums[t + b] += table.scores[k[b]];
  }
  for (; t <= last; ++t) sums[t] += BandScore(values[t], order);
}

}  // namespace dovar7
