// The rows of the importer's input files: daily bars and the listing.
#ifndef DOVAR7_TOOLS_IMPORT_CSV_ROWS_H_
#define DOVAR7_TOOLS_IMPORT_CSV_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/bar_file.h"
#include "storegen/progress.h"
#include "storegen/store_writer.h"

namespace dovar7::tools {

// One line of the daily file: code, date, open, high, low, close, volume and
// an optional split rate in per cent. Prices all 0 mark a day without trade.
struct DailyRow {
  std::int32_t date = 0;  // YYYYMMDD
  std::int16_t code = 0;
  BarRecord bar;
  std::size_t line = 0;  // where it stands in its file
};

// What happens to a value the store cannot hold (a price that rounds to 0 as
// a single, a name character that Shift-JIS lacks): without `lenient` it is
// a CsvError at its line; with it, it is stored as near as the store allows
// (the day as a day without trade, the character as "?") and a warning
// "FILE:LINE: ..." is added to *warnings.
struct Unstorable {
  bool lenient = false;
  std::vector<std::string>* warnings = nullptr;
};

// Parses the daily file (UTF-8 text of `file`). A first line whose first
// field holds no digit is a header and skipped. Throws CsvError with the line
// and the reason for a malformed line: a wrong field count, a code outside
// 1001..9999, a date that is not YYYY-MM-DD, YYYYMMDD or YYYY/MM/DD, a price
// or volume that is not a number of 0 or more, some but not all prices 0,
// prices out of order (low <= open, close <= high), a split rate that is not a
// whole number from -99 to 32767; and for a file without rows. A field is
// quoted in a message to at most 80 characters (QuotedField).
// Shows the share of the text read on `progress`, when given.
std::vector<DailyRow> ParseDailyRows(std::string_view text, const std::filesystem::path& file,
                                     Progress* progress = nullptr, Unstorable unstorable = {});

// Parses the listing file: code, name, market code (at most two ASCII
// letters or digits, "T1"). A first line whose first field holds no digit is a
// header. Throws CsvError for a malformed line or a code listed twice.
std::vector<Listing> ParseListings(std::string_view text, const std::filesystem::path& file,
                                   Unstorable unstorable = {});

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_CSV_ROWS_H_
