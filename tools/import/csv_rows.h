// The rows of the importer's input files: daily bars and the listing.
#ifndef DOVAR7_TOOLS_IMPORT_CSV_ROWS_H_
#define DOVAR7_TOOLS_IMPORT_CSV_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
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

// Parses the daily file (UTF-8 text of `file`) in the store's own layout. A
// first line whose first field holds no digit is a header and skipped.
// Throws CsvError with the line and the reason for a malformed line: a wrong
// field count, a code outside 1001..9999, a date that is not YYYY-MM-DD,
// YYYYMMDD or YYYY/MM/DD, a price or volume that is not a number of 0 or
// more, some but not all prices 0, prices out of order (low <= open, close <=
// high), a split rate that is not a whole number from -99 to 32767; and for a
// file without rows. A field is quoted in a message to at most 80 characters
// (QuotedField). Shows the share of the text read on `progress`, when given.
std::vector<DailyRow> ParseDailyRows(std::string_view text, const std::filesystem::path& file,
                                     Progress* progress = nullptr, Unstorable unstorable = {});

// The fields of one CSV line, split as SplitCsvLine does: views into the line
// itself, or for a line holding a double quote into its unquoted copies.
// Reused from line to line, it allocates nothing once it has grown.
class CsvFields {
 public:
  // Splits `line`, line `number` of `file`. Throws CsvError for a double
  // quote that is not closed, text after a closing quote, and a line longer
  // than kLongestToken. The views stay
  // valid until the next Split, and while `line` lives.
  void Split(std::string_view line, const std::filesystem::path& file, std::size_t number);

  std::size_t size() const { return views_.size(); }
  std::string_view operator[](std::size_t i) const { return views_[i]; }

  // Returns true iff these are the fields of a header: the first field holds
  // no digit ("code", "コード"), so that a first row with a bad code ("130A")
  // is still reported rather than skipped.
  bool IsHeader() const;

 private:
  std::vector<std::string_view> views_;
  std::vector<std::string> unquoted_;
};

// Parses one line of the daily file in the store's own layout, with the
// checks and messages of ParseDailyRows.
DailyRow ParseDailyFields(const CsvFields& fields, const std::filesystem::path& file,
                          std::size_t line, const Unstorable& unstorable);

// The checks that every daily file shares, whatever its layout. Each throws
// CsvError at `line` of `file`, quoting the field.

// The day of `text` (YYYY-MM-DD, YYYYMMDD or YYYY/MM/DD).
std::int32_t DateField(std::string_view text, const std::filesystem::path& file, std::size_t line);
// A number of 0 or more, `what` naming it in a message ("volume").
double NumberField(std::string_view text, const char* what, const std::filesystem::path& file,
                   std::size_t line);
// Sets the prices of `bar` from the texts of open, high, low and close: all
// above 0 or all 0 (a day without trade), in order (low <= open, close <=
// high), none too large for a price; a price that rounds to 0 as a single
// makes the day one without trade as `unstorable` says.
void SetPrices(const std::string_view (&texts)[4], const std::filesystem::path& file,
               std::size_t line, const Unstorable& unstorable, BarRecord& bar);

// The instruments of a listing file, each code once.
class ListingList {
 public:
  // Adds `listing`, read at `line` of `file`, its code written `code_text`
  // there. Throws CsvError for a code listed twice; a name character that
  // Shift-JIS lacks is reported as `unstorable` says (the name stays whole).
  void Add(Listing listing, std::string_view code_text, const std::filesystem::path& file,
           std::size_t line, const Unstorable& unstorable);

  std::vector<Listing> Take() && { return std::move(listings_); }

 private:
  std::vector<Listing> listings_;
  std::map<int, std::size_t> line_of_code_;
};

// Parses the listing file: code, name, market code (at most two ASCII
// letters or digits, "T1"). A first line whose first field holds no digit is a
// header. Throws CsvError for a malformed line or a code listed twice.
std::vector<Listing> ParseListings(std::string_view text, const std::filesystem::path& file,
                                   Unstorable unstorable = {});

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_CSV_ROWS_H_
