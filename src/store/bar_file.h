#ifndef DOVAR7_STORE_BAR_FILE_H_
#define DOVAR7_STORE_BAR_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/coding.h"

namespace dovar7 {

// A bar file holds up to 300 fixed 26-byte records without header; record k
// (from 1) at byte offset 26 * (k - 1) is bar k. Little-endian:
//   0  single  open        4  single  high      8  single  low
//   12 single  close       16 double  volume    24 int16   split rate, percent
// A bar without data is all zeros.
constexpr std::size_t kBarRecordSize = 4 * 4 + 8 + 2;

struct BarRecord {
  float open = 0, high = 0, low = 0, close = 0;
  double volume = 0;
  std::int16_t split_rate = 0;
};

// REQUIRES: p points at kBarRecordSize bytes.
inline BarRecord DecodeBarRecord(const std::uint8_t* p) {
  return {DecodeSingle(p),      DecodeSingle(p + 4),  DecodeSingle(p + 8),
          DecodeSingle(p + 12), DecodeDouble(p + 16), DecodeInt16(p + 24)};
}
void EncodeBarRecord(const BarRecord& bar, std::uint8_t* p);

// The bar folder and file letter of a time frame: "d", "w", "m"; empty for
// any other value.
std::string TimeFrameLetter(int time_frame);

// Path of a stock's bar file after the data root: "d/1/d1301" for code 1301
// in the daily time frame. The group folder is the first digit of the
// thousands group (less one for an exact multiple of 1000): 2000 lies in "1",
// 2001 in "2", 1000 in "0".
std::string StockBarPath(int time_frame, float code_value);
// Appends StockBarPath(time_frame, code_value) to `path`.
void AppendStockBarPath(int time_frame, float code_value, std::string& path);

// Path of an index's bar file after the data root: "d/D/dABCD" for ABCD; the
// group folder is the code from its fourth character on, at most four characters.
std::string IndexBarPath(int time_frame, const std::string& code_text);

}  // namespace dovar7

#endif  // DOVAR7_STORE_BAR_FILE_H_
