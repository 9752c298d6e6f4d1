// Reading the files a user brings to the importer, whatever their form: the
// store's own comma-separated layout, and the daily bars and instrument lists
// that the exchange group's data service for individuals hands out (CSV with a
// header row, or JSON), in either generation of its column names.
#ifndef DOVAR7_TOOLS_IMPORT_DAILY_FILE_H_
#define DOVAR7_TOOLS_IMPORT_DAILY_FILE_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "import/csv_rows.h"
#include "import/csv_text.h"
#include "store/market_archive.h"
#include "storegen/progress.h"
#include "storegen/store_writer.h"

namespace dovar7::tools {

// Instrument codes of the data service's files that the store cannot hold
// (alphanumeric codes such as "130A0", a fifth digit other than 0, a code
// outside 1001..9999): their lines are left out and the codes named in one
// warning. The store's own layout knows no such codes: there a bad code is an
// error.
struct LeftOutCodes {
  std::size_t lines = 0;           // lines (or records) left out
  std::vector<std::string> codes;  // distinct codes, in the order first met
  // Of `lines`, those whose code holds a character other than a letter or a
  // digit; their codes are kept escaped and cut to 16 bytes.
  std::size_t malformed = 0;

  // Adds one line of `code`.
  void Add(std::string_view code);
  // Adds the lines and codes of `more` (another file's).
  void Merge(const LeftOutCodes& more);
  // "N lines of M codes the store cannot hold were left out: 130A0, 135A0, ..."
  // (at most 20 codes named); empty when nothing was left out.
  std::string Warning() const;
  // "N lines of M codes the store cannot hold were left out"; empty when
  // nothing was left out.
  std::string Counted() const;
  // Of `codes`, those not among `known` (the codes warned of before), in
  // the order first met.
  std::vector<std::string> NewCodes(std::span<const std::string> known) const;
  // Counted(), then "(K new: 130A0, ...)" naming at most 20 of `fresh` (from
  // NewCodes), or "(none new)"; empty when nothing was left out.
  std::string WarningOfNew(std::span<const std::string> fresh) const;

 private:
  std::unordered_set<std::string> seen_;  // the strings of `codes`
};

// What a JSON answer of the data service without a single record (its
// "data" array empty, no "message" beside it) is: the service's answer for a
// day without trading, or one not yet published.
enum class EmptyAnswer {
  kFault,   // a file without a bar, as any other
  kNoBars,  // no fault: the file brings nothing
};

struct DailyFileSummary {
  std::size_t bars = 0;   // bars handed to the sink
  std::size_t bytes = 0;  // size of the file
  LeftOutCodes left_out;
};

// Reads the daily file `file` and calls `sink` for every bar in file order,
// DailyRow::line being its line (CSV) or the line of the record's "{" (JSON;
// a CsvError of a record names that line and the column of the "{", as one
// of the parser names the place where the JSON stops being well formed).
// The form is told by the
// content, after a byte-order mark: JSON when the first character that is not
// blank is "[" or "{"; otherwise CSV, whose first line is a header when its
// first field holds no digit.
//
// CSV whose header names the data service's columns Date, Code and
// AdjustmentFactor (or AdjFactor) is the data service's daily bars: the
// columns are found by name, in any order, in either generation of names
// (Open/High/Low/Close/Volume or O/H/L/C/Vo; other columns are ignored). Any
// other header, or none, is the store's own layout, with the checks and
// messages of ParseDailyRows. JSON is the data service's daily bars: an array
// of records, or an object with an array member of them (one page of the
// service's answer: {"daily_quotes": [...], "pagination_key": "..."}); an
// object without a Code member is no record, a record must have Date and the
// four prices (null or not), and no column twice (by one name or by both);
// members of other names, nested values and other members are ignored.
//
// In the data service's bars a five-digit code ending in 0 is the store's
// four-digit code ("72030": 7203); lines of other codes the store cannot hold
// are left out into the summary's left_out (a code that is not letters and
// digits is also warned of at its line, on `unstorable`'s warnings). A null
// price (an empty field,
// JSON null, "null" or "-") makes the day one without trade (all four prices
// 0); a null volume is 0. An adjustment factor other than 1 is a split on its
// day (SplitRateOfFactor).
//
// The file is read in a stream, kDailyChunkBytes at a time: memory does not
// grow with its length, nor with that of a line or a JSON token, which ends
// the reading once it passes kLongestToken. Its bytes are not decoded: text
// that is not ASCII can only stand in a header or in a bad field (an error
// quoting it). Line ends are LF, CR LF or a CR alone (in JSON LF alone).
// Throws CsvError naming the file and line for a malformed line or record,
// for JSON that is not well formed, for a line or token too long, for UTF-16
// or UTF-32 text (RefuseWideText) and for a file without a single bar. Shows the share of the file
// read on `progress`. `stop`, when given, ends a wait for the data of a pipe with ReadingStopped
// (InputFile::StopWhen).
DailyFileSummary ReadDailyFile(const std::filesystem::path& file,
                               const std::function<void(const DailyRow&)>& sink,
                               Progress* progress = nullptr, Unstorable unstorable = {},
                               std::function<bool()> stop = {},
                               EmptyAnswer empty = EmptyAnswer::kFault);

// Reads one page of the data service's daily bars as it answered it (JSON),
// as ReadDailyFile reads a file of them, `name` standing for the file in
// messages (the address asked); a page without a bar is no fault.
DailyFileSummary ReadDailyPage(std::string_view page, const std::filesystem::path& name,
                               const std::function<void(const DailyRow&)>& sink,
                               Unstorable unstorable = {});

// Reads one page of the data service's instrument list (JSON) as
// ReadListingFile reads a file of it; a page without an instrument is no fault.
std::vector<Listing> ReadListingPage(std::string_view page, const std::filesystem::path& name,
                                     LeftOutCodes& left_out, Unstorable unstorable = {},
                                     std::vector<InstrumentDetail>* details = nullptr);

// The bytes ReadDailyFile reads at a time.
inline constexpr std::size_t kDailyChunkBytes = std::size_t{1} << 20;

// ReadDailyFile, reading `chunk_bytes` at a time (tests give a few bytes, so
// that lines and JSON tokens cross the borders of the chunks). A line longer
// than a chunk is read whole all the same, up to kLongestToken.
DailyFileSummary ReadDailyFileInChunks(const std::filesystem::path& file,
                                       const std::function<void(const DailyRow&)>& sink,
                                       std::size_t chunk_bytes, Progress* progress = nullptr,
                                       Unstorable unstorable = {}, std::function<bool()> stop = {},
                                       EmptyAnswer empty = EmptyAnswer::kFault);

// Reads the listing file `file`: the store's own layout (code, name, market
// code; ParseListings) or the data service's instrument list, as CSV whose
// header names the columns Code and CompanyName (or CoName), or as JSON (an
// array of records, or an object with an array member of them: {"info":
// [...]}). In the data service's list a record takes Code, CompanyName and
// MarketCode (or CoName and Mkt), and for `details`, when given, MarginCode,
// Sector17Code, Sector33Code and ScaleCategory (or Mrgn, S17, S33 and
// ScaleCat; a record without any of them has no details; other columns are
// ignored), codes are
// mapped and left out into `left_out` as in ReadDailyFile, and its market
// codes become the store's (StoreMarketCode). Names are kept whole (UTF-8).
// CSV is decoded as `encoding` says; JSON is UTF-8, read in a stream as
// ReadDailyFile reads it, its records placed in the file as there. Throws
// CsvError for a malformed line or record, a code listed twice, UTF-16 or
// UTF-32 text, and a list of the data service without a single instrument.
std::vector<Listing> ReadListingFile(const std::filesystem::path& file, TextEncoding encoding,
                                     LeftOutCodes& left_out, Unstorable unstorable = {},
                                     std::vector<InstrumentDetail>* details = nullptr);

// The store's market code for a market code of the data service ("0111" or
// "111" -> "T1"); empty for a code the store has no market for (the table is
// in daily_file.cpp).
std::string StoreMarketCode(std::string_view service_market);

// The store's split rate in per cent for the data service's adjustment factor
// of a day, round((1 / factor - 1) * 100): 0.5 -> 100 (one share became two),
// 0.333333 -> 200, 2 -> -50 (two shares became one). 0, no split, for a factor
// of 1, one that is not above 0, and one whose rate falls outside -99..32767.
int SplitRateOfFactor(double factor);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_DAILY_FILE_H_
