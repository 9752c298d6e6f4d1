#include "signal/band_scale.h"

namespace dovar7 {

float BandScore(float value, const BandScale& scale) {
  int k = 0;
  for (int i = 0; i < scale.count; ++i) {
    // Whole thresholds and steps: top - i * step is exact in single.
    const float threshold = scale.top - static_cast<float>(i) * scale.step;
    const bool counts = scale.direction == BandScale::Direction::kDescending ? value <= threshold
                                                                             : value > threshold;
    if (counts) ++k;
  }
  // In floating point: k * 100 / count in integers would truncate.
  return static_cast<float>(static_cast<double>(k) * 100 / scale.count);
}

}  // namespace dovar7
