// A small deterministic random source: the same seed gives the same numbers
// on every platform and standard library (std:: distributions do not).
#ifndef DOVAR7_TOOLS_DEMO_RANDOM_H_
#define DOVAR7_TOOLS_DEMO_RANDOM_H_

#include <cstdint>

namespace dovar7::tools {

// splitmix64: a 64-bit state advanced by a constant and mixed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1), from the top 53 bits.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  // Uniform in [low, high).
  double Between(double low, double high) { return low + (high - low) * Uniform(); }

  // Uniform whole number in [0, n). REQUIRES: n > 0.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

  bool Chance(double p) { return Uniform() < p; }

  // Approximately standard normal: the sum of four uniforms (16 bits each, all
  // from one draw), centred and scaled to variance 1. Only additions and
  // multiplications, so the result is the same everywhere; the tails end at
  // +-3.46.
  double Normal() {
    const std::uint64_t bits = Next();
    const double sum = static_cast<double>(bits & 0xFFFF) +
                       static_cast<double>((bits >> 16) & 0xFFFF) +
                       static_cast<double>((bits >> 32) & 0xFFFF) + static_cast<double>(bits >> 48);
    return (sum * 0x1.0p-16 - 2.0) * 1.7320508075688772;
  }

 private:
  std::uint64_t state_;
};

// A seed for the stream `stream` of a run seeded with `seed`.
inline std::uint64_t StreamSeed(std::uint64_t seed, std::uint64_t stream) {
  Random mix(seed ^ (stream * 0xD1B54A32D192ED03ull));
  return mix.Next();
}

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_DEMO_RANDOM_H_
