// The bytes of a market-data store's files as the importer lays them out:
// the listing files, the calendars and the bar files. The importer writes
// them to disk; a backtest keeps a day's store of them in memory.
#ifndef DOVAR7_STORE_STORE_LAYOUT_H_
#define DOVAR7_STORE_STORE_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/bar_file.h"
#include "store/market_archive.h"
#include "store/trading_calendar.h"

namespace dovar7 {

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
// The name of the reference instrument when it is made from the other closes.
inline constexpr const char* kReferenceName = "合成指数";
// A file in the store that says its market is simulated, with rallies planted
// for the screen to find (dovar7-mkstore writes it). No run reads it; the
// pages say so in their header where it is.
inline constexpr const char* kSimulatedMarketMark = "SIMULATED.txt";

// Returns true iff `code` can be stored: a master list record and a bar path exist for it.
inline bool IsStorableCode(int code) { return code >= 1001 && code <= 9999; }

// Returns the Shift-JIS bytes of `utf8` cut to at most `width` bytes without
// splitting a double-byte character, and blank-padded to exactly `width`.
std::string SjisField(std::string_view utf8, std::size_t width);

// Returns the Shift-JIS text of the UTF-8 `text`, with every line end (LF or
// CR LF) written as CR LF.
std::string SjisText(std::string_view text);

// The content of "comtype.tbl".
std::string ComtypeText();

// The bytes of a bar file: one 26-byte record per bar, record k = bars[k - 1].
std::string BarFileBytes(std::span<const BarRecord> bars);

// The bytes of master list "INDEX"k: 1000 records of 20 bytes, record r holding
// the listing of code 1000 k + r (a single, then 16 bytes of name) or zeros.
std::string MasterListBytes(std::span<const Listing> listings, int k);

// The bytes of "GYOSEKI.DAT": 180-byte Shift-JIS records, record n for stock n,
// up to the highest code; records of codes without a listing are zeros. A record:
//   0  4   code digits        4  24  blanks
//   28 2   market code        30 16  name        46 134 blanks
// All characters before the market code are single-byte, so that it is
// characters 29 and 30 of the record text.
std::string ListingTableBytes(std::span<const Listing> listings);

// The text of a category code table: one code per line.
std::string CodeTableText(std::span<const int> codes);

// The listing files of a store: "INDEX1".."INDEX9", "GYOSEKI.DAT", the code
// tables that the market codes decide ("T0Code.Tbl" for every "T" market,
// "T1Code.Tbl", "T2Code.Tbl", "M0Code.Tbl", "TENCode.Tbl" for "J",
// "ETCCode.Tbl" for the regional markets) and "INDEXA.csv", each as its name
// and bytes. `listings` ascending by code.
std::vector<std::pair<std::string, std::string>> ListingFiles(std::span<const Listing> listings);

// Assembles the listings of a store made from a market archive: the archive's
// instrument list, a listing named by its code for each code with bars that
// the list lacks, and the equal-weight stand-in (kReferenceName) for the
// reference code when its bars are the stand-in's and the list lacks it.
class ListingBuilder {
 public:
  // Starts from the instruments of storable codes among `instruments` (the
  // archive's instrument list).
  explicit ListingBuilder(std::span<const ArchivedInstrument> instruments);

  // A code that has bars in the store. Returns true iff the instrument list
  // lacks it, so that it is listed under its code and without a market.
  bool AddTraded(int code);
  // The reference code's bars are the stand-in's: it is listed as such
  // unless the instrument list has it.
  void AddReferenceStandIn();

  // The listings, ascending by code, as ListingFiles wants them.
  std::vector<Listing> Listings() &&;

 private:
  std::vector<Listing> listings_;
  std::vector<bool> listed_;  // by code: in the instrument list
};

// The newest days that the calendars can hold: their files keep two-digit
// years (daily and weekly 1980-2079, monthly 1970-2069), and the 300 months
// of the monthly calendar end two months after the newest day's month.
inline constexpr std::int32_t kFirstNewestDay = 19941001;
inline constexpr std::int32_t kLastNewestDay = 20691031;

// The calendars of a store whose trading days are `data_days` (ascending):
// weekdays before the first of them, so that the monthly calendar has its 300
// months even for a short history, and the following weekdays after the
// newest, the future slots.
StoreCalendar CalendarOfDays(const std::vector<std::int32_t>& data_days);

// The texts of the calendar files "date.day", "DATE.WEK" and "DATE.MON".
std::vector<std::pair<std::string, std::string>> CalendarFiles(const StoreCalendar& calendar);

}  // namespace dovar7

#endif  // DOVAR7_STORE_STORE_LAYOUT_H_
