/*
 * Builds the bytes of the store files from a list of instruments and a list of trading days. The
 * outputs are the nine master lists, the listing table, the code tables by market, the reference
 * index file and the three calendar files. ListingBuilder gathers archived instruments and then
 * traded codes that have no listing. Listings() sorts them by code for ListingFiles, which returns
 * name and byte pairs for the caller to write. Text is written as Shift-JIS in blank-padded
 * fields.
 */
#include "store/store_layout.h"

#include <algorithm>
#include <cstring>

#include "store/market_name.h"
#include "store/search_universe.h"
#include "util/coding.h"
#include "util/shift_jis.h"

namespace dovar7 {
namespace {

constexpr std::size_t kMasterNameWidth = kListingNameBytes;
constexpr int kMasterRecords = 1000;
constexpr std::size_t kListingMarketOffset = 28;
// Layout of a listing table record: the code at byte 0, the market at 28 and the name at 30, with
// blanks elsewhere.
constexpr std::size_t kListingNameOffset = 30;

// Weekdays put before the first trading day, so that the monthly calendar
// has its 300 months even for a short history (26 years and more).
constexpr int kPaddingWeekdays = 26 * 262 + 100;
// Weekdays after the newest day: the future slots of all three calendars.
constexpr int kFutureWeekdays = 130;

// Lead bytes of the double-byte characters of Shift-JIS.
bool IsSjisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The code tables that the market codes decide.
struct TableRule {
  const char* file_name;
  bool (*takes)(std::string_view market);
};
// A listing goes into every table whose rule takes its market, so a "T1" listing lands in both
// T0Code.Tbl and T1Code.Tbl.
constexpr TableRule kTableRules[] = {
    {"T0Code.Tbl", [](std::string_view m) { return m.starts_with('T'); }},
    {"T1Code.Tbl", [](std::string_view m) { return m == "T1"; }},
    {"T2Code.Tbl", [](std::string_view m) { return m == "T2"; }},
    {"M0Code.Tbl", [](std::string_view m) { return m.starts_with('M'); }},
    {"TENCode.Tbl", [](std::string_view m) { return m.starts_with('J'); }},
    {"ETCCode.Tbl",  // the regional exchanges
     [](std::string_view m) {
       // An empty market matches this rule and every other rule false.
       return !m.empty() && std::string_view("FSKHN").find(m[0]) != std::string_view::npos;
     }},
};

}  // namespace

// Keeps whole characters up to `width` bytes. With width 16, a 15-byte prefix followed by a lead
// byte stops at 15 and gets one blank.
std::string SjisField(std::string_view utf8, std::size_t width) {
  const std::string sjis = Utf8ToSjis(utf8);
  std::size_t end = 0;
  while (end < sjis.size()) {
    const std::size_t next = end + (IsSjisLeadByte(static_cast<unsigned char>(sjis[end])) ? 2 : 1);
    // The check against sjis.size() drops a lead byte left at the end without its second byte.
    if (next > width || next > sjis.size()) break;
    end = next;
  }
  std::string field = sjis.substr(0, end);
  field.resize(width, ' ');
  return field;
}

// Turns each bare LF into CR LF and leaves an existing CR LF alone, so "a\nb\r\n" becomes
// "a\r\nb\r\n".
std::string SjisText(std::string_view text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
    crlf += text[i];
  }
  return Utf8ToSjis(crlf);
}

std::string ComtypeText() { return SjisText("1\n"); }

std::string BarFileBytes(std::span<const BarRecord> bars) {
  std::string bytes(bars.size() * kBarRecordSize, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  for (std::size_t i = 0; i < bars.size(); ++i) EncodeBarRecord(bars[i], out + i * kBarRecordSize);
  return bytes;
}

// The result always holds 1000 records of 20 bytes. Only codes 1000 * k + 1 through 1000 * k +
// 1000 land here, so code 2000 is record 1000 of INDEX1 and 2001 is record 1 of INDEX2. Unfilled
// records stay all zero, which reads as empty.
std::string MasterListBytes(std::span<const Listing> listings, int k) {
  std::string bytes(kMasterRecords * kMasterRecordSize, '\0');
  for (const Listing& listing : listings) {
    const int r = listing.code - 1000 * k;
    if (!IsStorableCode(listing.code) || r < 1 || r > kMasterRecords) continue;
    auto* record = reinterpret_cast<std::uint8_t*>(bytes.data()) +
                   static_cast<std::size_t>(r - 1) * kMasterRecordSize;
    EncodeSingle(record, static_cast<float>(listing.code));
    const std::string name = SjisField(listing.name, kMasterNameWidth);
    std::memcpy(record + 4, name.data(), kMasterNameWidth);
  }
  return bytes;
}

// Record code - 1 belongs to each storable code, so the table runs up to the highest code. Codes
// without a listing leave all-zero records between the blank-filled ones, and a code listed twice
// keeps the later listing.
std::string ListingTableBytes(std::span<const Listing> listings) {
  int highest = 0;
  for (const Listing& listing : listings) {
    if (IsStorableCode(listing.code)) highest = std::max(highest, listing.code);
  }
  std::string bytes(static_cast<std::size_t>(highest) * kListingRecordSize, '\0');
  for (const Listing& listing : listings) {
    if (!IsStorableCode(listing.code)) continue;
    std::string record(kListingRecordSize, ' ');
    record.replace(0, 4, std::to_string(listing.code));
    record.replace(kListingMarketOffset, 2, SjisField(listing.market, 2));
    record.replace(kListingNameOffset, kMasterNameWidth, SjisField(listing.name, kMasterNameWidth));
    bytes.replace(static_cast<std::size_t>(listing.code - 1) * kListingRecordSize,
                  kListingRecordSize, record);
  }
  return bytes;
}

std::string CodeTableText(std::span<const int> codes) {
  std::string text;
  for (int code : codes) text += std::to_string(code) + "\r\n";
  return text;
}

// Returns INDEX1 to INDEX9, GYOSEKI.DAT, the code tables in kTableRules order, and then
// INDEXA.csv.
std::vector<std::pair<std::string, std::string>> ListingFiles(std::span<const Listing> listings) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int k = 1; k <= 9; ++k) {
    files.emplace_back("INDEX" + std::to_string(k), MasterListBytes(listings, k));
  }
  files.emplace_back("GYOSEKI.DAT", ListingTableBytes(listings));
  for (const TableRule& rule : kTableRules) {
    std::vector<int> codes;
    for (const Listing& listing : listings) {
      if (rule.takes(listing.market)) codes.push_back(listing.code);
    }
    files.emplace_back(rule.file_name, CodeTableText(codes));
  }
  // The reference line keeps kReferenceName unless a listing carries kReferenceCode; then the last
  // such listing's name is used.
  std::string reference_name = kReferenceName;
  for (const Listing& listing : listings) {
    if (listing.code == kReferenceCode) reference_name = listing.name;
  }
  files.emplace_back("INDEXA.csv",
                     SjisText("\"1001\",\"" + reference_name + "\",\"指数\",\"\",\"\"\n"));
  return files;
}

// Marks each storable archived code in listed_ so that AddTraded can skip codes that already have
// a listing.
ListingBuilder::ListingBuilder(std::span<const ArchivedInstrument> instruments)
    : listed_(kArchiveCodes, false) {
  for (const ArchivedInstrument& instrument : instruments) {
    if (!IsStorableCode(instrument.code)) continue;
    listed_[static_cast<std::size_t>(instrument.code)] = true;
    listings_.push_back({instrument.code, instrument.name, instrument.market});
  }
}

// A code that is not yet listed gets a listing named by its own digits with no market, which no
// code-table rule takes. Returns true when it was added.
bool ListingBuilder::AddTraded(int code) {
  if (IsStorableCode(code) && listed_[static_cast<std::size_t>(code)]) return false;
  listings_.push_back({code, std::to_string(code), ""});
  return true;
}

void ListingBuilder::AddReferenceStandIn() {
  if (!listed_[kReferenceCode]) listings_.push_back({kReferenceCode, kReferenceName, ""});
}

// Callable only on an rvalue: sorts by code and moves the listings out.
std::vector<Listing> ListingBuilder::Listings() && {
  std::sort(listings_.begin(), listings_.end(),
            [](const Listing& a, const Listing& b) { return a.code < b.code; });
  return std::move(listings_);
}

// data_days must not be empty, since both front() and back() are read. The calendar runs from the
// padding weekdays through the data days to the future weekdays.
StoreCalendar CalendarOfDays(const std::vector<std::int32_t>& data_days) {
  std::vector<std::int32_t> days = WeekdaysBefore(data_days.front(), kPaddingWeekdays);
  days.insert(days.end(), data_days.begin(), data_days.end());
  const std::vector<std::int32_t> future = WeekdaysAfter(data_days.back(), kFutureWeekdays);
  days.insert(days.end(), future.begin(), future.end());
  return BuildStoreCalendar(std::move(days), data_days.back());
}

std::vector<std::pair<std::string, std::string>> CalendarFiles(const StoreCalendar& calendar) {
  return {{"date.day", CalendarFileText(calendar.frames[kDayFrame])},
          {"DATE.WEK", CalendarFileText(calendar.frames[kWeekFrame])},
          {"DATE.MON", CalendarFileText(calendar.frames[kMonthFrame])}};
}

}  // namespace dovar7
