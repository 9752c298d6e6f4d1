#ifndef DOVAR7_SIGNAL_BAND_SCALE_H_
#define DOVAR7_SIGNAL_BAND_SCALE_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace dovar7 {

// A fixed scale of `count` thresholds top, top - step, ..., top - (count-1) *
// step. Its band scores are k * 100 / count for k = 0..count, rounded to
// single, so that 0 and 100 are exact.
struct BandScale {
  enum class Direction {
    kDescending,  // k = number of thresholds T with x <= T: the score rises as x falls
    kAscending,   // k = number of thresholds T with x > T: the score rises as x rises
  };
  float top;
  float step;
  int count;
  Direction direction;
};

// The scales of the nine signal series, in the order in which their scores are
// added. Every band is closed at its upper end: a value on a threshold belongs
// to the band below it.
inline constexpr std::array<BandScale, 9> kBandScales = {{
    // SmoothedHighLowDeviation13: 12 down to -12 percent; above 12 scores 0.
    {12, 2, 13, BandScale::Direction::kDescending},
    // SmoothedTurnoverDeviation: 30 down to -30 percent.
    {30, 5, 13, BandScale::Direction::kDescending},
    // SmoothedVwmaSpread: 8 down to -8 percent.
    {8, 2, 9, BandScale::Direction::kDescending},
    // Rci9: 90 down to -90.
    {90, 10, 19, BandScale::Direction::kDescending},
    // Rsi14: 90 down to 10.
    {90, 10, 9, BandScale::Direction::kDescending},
    // PsychoLine12: 90 down to 10 percent.
    {90, 10, 9, BandScale::Direction::kDescending},
    // CandleVolumeBalance6: 90 down to -90 percent.
    {90, 10, 19, BandScale::Direction::kDescending},
    // PercentR30: 90 down to 10, the one rising scale: a close near the range's
    // low (high value) scores high, at or below 10 scores 0.
    {90, 10, 9, BandScale::Direction::kAscending},
    // CloseDeviation26: 30 down to -30 percent.
    {30, 5, 13, BandScale::Direction::kDescending},
}};

namespace band_scale_internal {

constexpr int kMaxThresholds = 19;

// A scale laid out for counting without branches: the thresholds padded with
// NaN, which no comparison counts, and the scores computed once.
struct BandTable {
  bool descending;
  std::array<float, kMaxThresholds> thresholds;
  std::array<float, kMaxThresholds + 1> scores;
};

constexpr BandTable MakeBandTable(const BandScale& scale) {
  BandTable table{};
  table.descending = scale.direction == BandScale::Direction::kDescending;
  for (int i = 0; i < kMaxThresholds; ++i) {
    // Whole thresholds and steps: top - i * step is exact in single.
    table.thresholds[i] = i < scale.count ? scale.top - static_cast<float>(i) * scale.step
                                          : std::numeric_limits<float>::quiet_NaN();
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

inline constexpr std::array<BandTable, kBandScales.size()> kBandTables = MakeBandTables();

static_assert(std::all_of(kBandScales.begin(), kBandScales.end(), [](const BandScale& scale) {
  return scale.count >= 1 && scale.count <= kMaxThresholds;
}));

}  // namespace band_scale_internal

// Returns the band score of `value` on the scale kBandScales[order]: the k-th
// score k * 100 / count, with k counted as the scale's direction says. A NaN
// counts no threshold and scores 0.
// REQUIRES: 0 <= order < kBandScales.size().
inline float BandScore(float value, int order) {
  if (order < 0 || order >= static_cast<int>(band_scale_internal::kBandTables.size())) return 0;
  const band_scale_internal::BandTable& table = band_scale_internal::kBandTables[order];
  // A value's band is not predictable from bar to bar, so the thresholds are
  // counted without branching.
  int k = 0;
  if (table.descending) {
    for (const float threshold : table.thresholds) k += value <= threshold ? 1 : 0;
  } else {
    for (const float threshold : table.thresholds) k += value > threshold ? 1 : 0;
  }
  return table.scores[k];
}

}  // namespace dovar7

#endif  // DOVAR7_SIGNAL_BAND_SCALE_H_
