/*
 * Encodes bar records in the 26-byte file layout and builds the relative paths of stock and index
 * bar files from a time-frame letter, a group folder and the code. AppendStockBarPath builds a
 * whole four-digit code digit by digit and formats any other code as a number.
 */
#include "store/bar_file.h"

#include <cmath>

#include "util/coding.h"
#include "util/number_text.h"

namespace dovar7 {

void EncodeBarRecord(const BarRecord& bar, std::uint8_t* p) {
  EncodeSingle(p, bar.open);
  EncodeSingle(p + 4, bar.high);
  EncodeSingle(p + 8, bar.low);
  EncodeSingle(p + 12, bar.close);
  EncodeDouble(p + 16, bar.volume);
  EncodeInt16(p + 24, bar.split_rate);
}

std::string TimeFrameLetter(int time_frame) {
  switch (time_frame) {
    case 1:
      return "d";
    case 2:
      return "w";
    case 3:
      return "m";
    default:
      return "";
  }
}

std::string StockBarPath(int time_frame, float code_value) {
  std::string path;
  AppendStockBarPath(time_frame, code_value, path);
  return path;
}

void AppendStockBarPath(int time_frame, float code_value, std::string& path) {
  const std::string letter = TimeFrameLetter(time_frame);
  // The common case, a whole code of four digits, without formatting numbers.
  if (code_value >= 1000 && code_value <= 9999 && code_value == std::floor(code_value)) {
    const int code = static_cast<int>(code_value);
    // For 3000 the remainder is 0, so the group is 2; for 3001 it is 3. Within 1000..9999 the
    // group is 0..9, a single digit.
    const int group = code % 1000 == 0 ? code / 1000 - 1 : code / 1000;
    const char digits[] = {
        static_cast<char>('0' + code / 1000), static_cast<char>('0' + code / 100 % 10),
        static_cast<char>('0' + code / 10 % 10), static_cast<char>('0' + code % 10)};
    path.append(letter).append(1, '/').append(1, static_cast<char>('0' + group)).append(1, '/');
    path.append(letter).append(digits, sizeof digits);
    return;
  }
  // The group is the integer part of code / 1000, less one at an exact
  // multiple of 1000; the folder is its first decimal digit.
  const double code = code_value;
  double group = std::floor(code / 1000);
  if (std::fmod(code, 1000) == 0) group -= 1;
  const std::string group_text = GeneralNumber(std::fabs(group), kDoubleDigits, true);
  // The file name is the first four characters of the formatted code; any further characters are
  // cut off.
  const std::string name = GeneralNumber(std::fabs(code), kSingleDigits, true).substr(0, 4);
  path += letter + "/" + group_text.substr(0, 1) + "/" + letter + name;
}

std::string IndexBarPath(int time_frame, const std::string& code_text) {
  const std::string letter = TimeFrameLetter(time_frame);
  // For "ABCD" the group is "D". A code of three characters or fewer gives an empty group folder.
  const std::string group = code_text.size() > 3 ? code_text.substr(3, 4) : "";
  return letter + "/" + group + "/" + letter + code_text;
}

}  // namespace dovar7
