// Writing the files of a market-data store: the start-up files, calendars,
// bar files, master lists, listing table and category code tables.
#ifndef DOVAR7_TOOLS_STOREGEN_STORE_WRITER_H_
#define DOVAR7_TOOLS_STOREGEN_STORE_WRITER_H_

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/bar_file.h"
#include "storegen/trading_calendar.h"

namespace dovar7::tools {

// An instrument as the master lists and "GYOSEKI.DAT" hold it.
struct Listing {
  int code = 0;        // 1001..9999
  std::string name;    // UTF-8; written as 16 bytes of Shift-JIS
  std::string market;  // market code, at most two ASCII characters ("T1", "J7")
};

// The bytes of Shift-JIS a name keeps in the master lists and "GYOSEKI.DAT".
inline constexpr std::size_t kListingNameBytes = 16;

// The code of the reference instrument, whose daily bars the calendar load
// reads to find the newest day.
inline constexpr int kReferenceCode = 1001;

// Returns true iff `code` can be stored: a master list record and a bar path exist for it.
inline bool IsStorableCode(int code) { return code >= 1001 && code <= 9999; }

// Returns the Shift-JIS bytes of `utf8` cut to at most `width` bytes without
// splitting a double-byte character, and blank-padded to exactly `width`.
std::string SjisField(std::string_view utf8, std::size_t width);

// Returns the Shift-JIS text of the UTF-8 `text`, with every line end (LF or
// CR LF) written as CR LF.
std::string SjisText(std::string_view text);

// Writes `bytes` to `path`, creating its folders; a file there already is
// written over in place and cut to length, a symbolic link there replaced.
// Throws std::runtime_error naming the path when the file cannot be written.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The content of "driver": the data root `store_dir` (made to end with "/")
// as one double-quoted item, so that a comma in it is kept. A relative
// `store_dir` stays relative: the programs take it relative to the working
// folder, so the folder can be copied or moved with its store. Throws
// std::runtime_error when the path holds a double quote or a character that
// Shift-JIS lacks.
std::string DriverText(const std::filesystem::path& store_dir);

// Writes "comtype.tbl" and creates the bar folders of all three time frames
// and all ten groups, so that an instrument without a bar file loads as empty
// and never meets a missing folder.
void WriteStoreBase(const std::filesystem::path& store_dir);

// Writes "date.day", "DATE.WEK" and "DATE.MON".
void WriteCalendarFiles(const std::filesystem::path& store_dir, const StoreCalendar& calendar);

// The bytes of a bar file: one 26-byte record per bar, record k = bars[k - 1].
std::string BarFileBytes(std::span<const BarRecord> bars);

// Writes the daily, weekly and monthly bar files of the stock `code`
// ("d/1/d1301", "w/1/w1301", "m/1/m1301"), aggregated from its daily bars.
// REQUIRES: day_bars.size() == calendar.trading_days.size().
void WriteBarFiles(const std::filesystem::path& store_dir, int code, const StoreCalendar& calendar,
                   std::span<const BarRecord> day_bars);

// The bytes of master list "INDEX"k: 1000 records of 20 bytes, record r holding
// the listing of code 1000 k + r (a single, then 16 bytes of name) or zeros.
std::string MasterListBytes(std::span<const Listing> listings, int k);

// Writes "INDEX1".."INDEX9".
void WriteMasterLists(const std::filesystem::path& store_dir, std::span<const Listing> listings);

// The bytes of "GYOSEKI.DAT": 180-byte Shift-JIS records, record n for stock n,
// up to the highest code; records of codes without a listing are zeros. A record:
//   0  4   code digits        4  24  blanks
//   28 2   market code        30 16  name        46 134 blanks
// All characters before the market code are single-byte, so that it is
// characters 29 and 30 of the record text.
std::string ListingTableBytes(std::span<const Listing> listings);

// The text of a category code table: one code per line.
std::string CodeTableText(std::span<const int> codes);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_STOREGEN_STORE_WRITER_H_
