#ifndef DOVAR7_UTIL_CSV_CELL_H_
#define DOVAR7_UTIL_CSV_CELL_H_

#include <string>
#include <string_view>

namespace dovar7 {

// Returns `text` as a CSV text cell: in double quotes, inner quotes doubled.
inline std::string CsvQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace dovar7

#endif  // DOVAR7_UTIL_CSV_CELL_H_
