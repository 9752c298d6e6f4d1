#ifndef DOVAR7_SIGNAL_BAND_SCALE_H_
#define DOVAR7_SIGNAL_BAND_SCALE_H_

#include <array>

#include "store/bar_series.h"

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

// Returns the band score of `value` on the scale kBandScales[order]: the k-th
// score k * 100 / count, with k counted as the scale's direction says. A NaN
// counts no threshold and scores 0.
// REQUIRES: 0 <= order < kBandScales.size() (otherwise returns 0).
float BandScore(float value, int order);

// Adds to sums[t], for the bars t = first..last, the band score of values[t]
// on the scale kBandScales[order]: the score BandScore gives, worked out a
// threshold at a time across the bars.
// REQUIRES: 0 <= order < kBandScales.size() (otherwise adds nothing).
void AddBandScores(const SingleSeries& values, int order, int first, int last,
                   std::array<double, kBarSlots>& sums);

}  // namespace dovar7

#endif  // DOVAR7_SIGNAL_BAND_SCALE_H_
