// Fixed-width little-endian encoding of the numbers in the store's record files.
// Decoding goes byte by byte, so it is independent of the host's byte order and
// of alignment; no struct is ever copied over file bytes.
#ifndef DOVAR7_UTIL_CODING_H_
#define DOVAR7_UTIL_CODING_H_

#include <bit>
#include <cstdint>

namespace dovar7 {

inline std::uint16_t DecodeFixed16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t DecodeFixed32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t DecodeFixed64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(DecodeFixed32(p)) |
         (static_cast<std::uint64_t>(DecodeFixed32(p + 4)) << 32);
}

inline std::int16_t DecodeInt16(const std::uint8_t* p) {
  return std::bit_cast<std::int16_t>(DecodeFixed16(p));
}
inline float DecodeSingle(const std::uint8_t* p) { return std::bit_cast<float>(DecodeFixed32(p)); }
inline double DecodeDouble(const std::uint8_t* p) {
  return std::bit_cast<double>(DecodeFixed64(p));
}

inline void EncodeFixed16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void EncodeFixed32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void EncodeFixed64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void EncodeInt16(std::uint8_t* p, std::int16_t v) {
  EncodeFixed16(p, std::bit_cast<std::uint16_t>(v));
}
inline void EncodeSingle(std::uint8_t* p, float v) {
  EncodeFixed32(p, std::bit_cast<std::uint32_t>(v));
}
inline void EncodeDouble(std::uint8_t* p, double v) {
  EncodeFixed64(p, std::bit_cast<std::uint64_t>(v));
}

}  // namespace dovar7

#endif  // DOVAR7_UTIL_CODING_H_
