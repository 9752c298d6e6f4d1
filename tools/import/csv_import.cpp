#include "import/csv_import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string_view>

#include "import/equal_weight_index.h"
#include "store/store_lock.h"
#include "storegen/staging_folder.h"
#include "storegen/trading_calendar.h"
#include "util/civil_date.h"

namespace dovar7::tools {
namespace {

// Weekdays put before the first day of the daily file, so that the monthly
// calendar has its 300 months even for a short history (26 years and more).
constexpr int kPaddingWeekdays = 26 * 262 + 100;
// Weekdays after the newest day: the future slots of all three calendars.
constexpr int kFutureWeekdays = 130;
// The name of the reference instrument when it is made from the other closes.
constexpr const char* kReferenceName = "合成指数";

// Sorts the rows by code and date; throws CsvError at the later of two rows
// of one code on one day.
void SortRows(std::vector<DailyRow>& rows, const std::filesystem::path& file) {
  std::stable_sort(rows.begin(), rows.end(), [](const DailyRow& a, const DailyRow& b) {
    return a.code != b.code ? a.code < b.code : a.date < b.date;
  });
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].code != rows[i - 1].code || rows[i].date != rows[i - 1].date) continue;
    const std::size_t first = std::min(rows[i].line, rows[i - 1].line);
    throw CsvError(file, std::max(rows[i].line, rows[i - 1].line),
                   "a second bar of code " + std::to_string(rows[i].code) + " on " +
                       std::to_string(rows[i].date) + " (the first is on line " +
                       std::to_string(first) + ")");
  }
}

// The calendars of the rows: every date of the file, earlier weekdays before
// them and the following weekdays after the newest.
StoreCalendar CalendarOfRows(const std::vector<DailyRow>& rows) {
  std::vector<std::int32_t> data_days;
  for (const DailyRow& row : rows) data_days.push_back(row.date);
  std::sort(data_days.begin(), data_days.end());
  data_days.erase(std::unique(data_days.begin(), data_days.end()), data_days.end());
  std::vector<std::int32_t> days = WeekdaysBefore(data_days.front(), kPaddingWeekdays);
  days.insert(days.end(), data_days.begin(), data_days.end());
  const std::vector<std::int32_t> future = WeekdaysAfter(data_days.back(), kFutureWeekdays);
  days.insert(days.end(), future.begin(), future.end());
  return BuildStoreCalendar(std::move(days), data_days.back());
}

// The code tables that the market codes decide.
struct TableRule {
  const char* file_name;
  bool (*takes)(std::string_view market);
};
constexpr TableRule kTableRules[] = {
    {"T0Code.Tbl", [](std::string_view m) { return m.starts_with('T'); }},
    {"T1Code.Tbl", [](std::string_view m) { return m == "T1"; }},
    {"T2Code.Tbl", [](std::string_view m) { return m == "T2"; }},
    {"M0Code.Tbl", [](std::string_view m) { return m.starts_with('M'); }},
    {"TENCode.Tbl", [](std::string_view m) { return m.starts_with('J'); }},
    {"ETCCode.Tbl",  // the regional exchanges
     [](std::string_view m) {
       return !m.empty() && std::string_view("FSKHN").find(m[0]) != std::string_view::npos;
     }},
};

// Writes the master lists, "GYOSEKI.DAT", the code tables and "INDEXA.csv".
void WriteListingFiles(const std::filesystem::path& store, const std::vector<Listing>& listings) {
  WriteMasterLists(store, listings);
  WriteFile(store / "GYOSEKI.DAT", ListingTableBytes(listings));
  for (const TableRule& rule : kTableRules) {
    std::vector<int> codes;
    for (const Listing& listing : listings) {
      if (rule.takes(listing.market)) codes.push_back(listing.code);
    }
    WriteFile(store / rule.file_name, CodeTableText(codes));
  }
  std::string reference_name = kReferenceName;
  for (const Listing& listing : listings) {
    if (listing.code == kReferenceCode) reference_name = listing.name;
  }
  WriteFile(store / "INDEXA.csv",
            SjisText("\"1001\",\"" + reference_name + "\",\"指数\",\"\",\"\"\n"));
}

// The newest day that the calendars can hold: their files keep two-digit
// years (daily and weekly 1980-2079, monthly 1970-2069), and the 300 months
// of the monthly calendar end two months after the newest day's month.
constexpr std::int32_t kFirstNewestDay = 19941001;
constexpr std::int32_t kLastNewestDay = 20691031;

// Throws CsvError at the first line of the newest day when the calendars
// cannot hold it.
void CheckNewestDay(const std::vector<DailyRow>& rows, const std::filesystem::path& file) {
  const DailyRow* newest = &rows.front();
  for (const DailyRow& row : rows) {
    if (row.date > newest->date || (row.date == newest->date && row.line < newest->line)) {
      newest = &row;
    }
  }
  if (newest->date < kFirstNewestDay || newest->date > kLastNewestDay) {
    throw CsvError(file, newest->line,
                   "date " + IsoDate(newest->date) +
                       " is the newest day, and the store's calendars (two-digit years) can "
                       "only end at a newest day from " +
                       IsoDate(kFirstNewestDay) + " to " + IsoDate(kLastNewestDay));
  }
}

void StopIfInterrupted(const ImportOptions& options) {
  if (options.interruption != nullptr && options.interruption->requested()) {
    throw ImportInterrupted();
  }
}

}  // namespace

// Puts the store built in `staging` in place of the store of the working
// folder there, keeping its user lists, and points "driver" at it.
void ReplaceStore(StagingFolder& staging) {
  namespace fs = std::filesystem;
  const fs::path old_store = staging.final_path() / "store";
  const fs::path new_store = staging.path() / "store";
  // A window or dovar7-cli holds this lock while it reads the store.
  const StoreLock lock(old_store.string() + "/");
  for (const fs::directory_entry& entry : fs::directory_iterator(old_store)) {
    std::string lower = entry.path().filename().string();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.starts_with("myfund") && lower.ends_with(".txt") && entry.is_regular_file() &&
        !fs::exists(new_store / entry.path().filename())) {
      fs::copy_file(entry.path(), new_store / entry.path().filename());
    }
  }
  staging.ExchangeInto("store");
  staging.ExchangeInto("driver");
}

ImportSummary ImportStore(const ImportOptions& options, Progress& progress) {
  const bool refresh = options.replace && !StagingFolder::IsMissingOrEmptyFolder(options.out_dir);
  if (refresh && !std::filesystem::is_directory(options.out_dir / "store")) {
    throw std::runtime_error(options.out_dir.string() +
                             " holds no store/ to replace; choose an empty or new folder");
  }
  if (!refresh) StagingFolder::CheckFree(options.out_dir);
  ImportSummary summary;
  const Unstorable unstorable{options.lenient, &summary.warnings};
  progress.Show("reading " + options.daily_file.string());
  std::vector<DailyRow> rows = ParseDailyRows(
      DecodeCsvText(ReadWholeFile(options.daily_file), options.encoding, options.daily_file),
      options.daily_file, &progress, unstorable);
  std::vector<Listing> listings = ParseListings(
      DecodeCsvText(ReadWholeFile(options.listing_file), options.encoding, options.listing_file),
      options.listing_file, unstorable);
  summary.rows = rows.size();
  SortRows(rows, options.daily_file);
  if (options.end_date != 0) {
    const auto after = std::remove_if(
        rows.begin(), rows.end(), [&](const DailyRow& row) { return row.date > options.end_date; });
    summary.rows_after_end = static_cast<std::size_t>(rows.end() - after);
    rows.erase(after, rows.end());
    summary.rows = rows.size();
    if (rows.empty()) {
      throw std::invalid_argument(options.daily_file.string() + " has no bar on or before " +
                                  std::to_string(options.end_date));
    }
  }
  CheckNewestDay(rows, options.daily_file);
  const StoreCalendar calendar = CalendarOfRows(rows);

  // Nothing is on disk before this point, so an interruption until here
  // needs no cleaning up.
  if (options.interruption != nullptr && !options.interruption->BeginWriting()) {
    throw ImportInterrupted();
  }
  StagingFolder staging(options.out_dir, refresh);
  const std::filesystem::path store = staging.path() / "store";
  const std::vector<std::int32_t>& days = calendar.trading_days;
  summary.newest_date = days[calendar.newest_day];
  const std::int32_t oldest_row = std::min_element(rows.begin(), rows.end(), [](auto& a, auto& b) {
                                    return a.date < b.date;
                                  })->date;
  for (const CalendarSlot& slot : calendar.frames[kDayFrame]) {
    if (slot.date >= oldest_row) {
      summary.oldest_daily_date = slot.date;
      break;
    }
  }

  WriteStoreBase(store);
  WriteCalendarFiles(store, calendar);
  std::map<int, bool> listed;
  for (const Listing& listing : listings) listed[listing.code] = true;
  std::string unlisted;
  std::vector<BarRecord> day_bars(days.size());
  bool has_reference = false;
  for (std::size_t begin = 0, end = 0; begin < rows.size(); begin = end) {
    const int code = rows[begin].code;
    while (end < rows.size() && rows[end].code == code) ++end;
    progress.Update("writing bar files", end, rows.size());
    StopIfInterrupted(options);
    std::fill(day_bars.begin(), day_bars.end(), BarRecord{});
    for (std::size_t i = begin; i < end; ++i) {
      const auto day = std::lower_bound(days.begin(), days.end(), rows[i].date);
      day_bars[static_cast<std::size_t>(day - days.begin())] = rows[i].bar;
    }
    WriteBarFiles(store, code, calendar, day_bars);
    ++summary.instruments;
    if (!listed[code]) {
      listings.push_back({code, std::to_string(code), ""});
      unlisted += " " + std::to_string(code);
    }
    if (code == kReferenceCode) {
      has_reference = true;
      if (rows[end - 1].date != summary.newest_date) {
        summary.warnings.push_back("code 1001 has no bar on the newest day " +
                                   std::to_string(summary.newest_date) +
                                   "; the date list will select its last bar");
      }
    }
  }
  if (!unlisted.empty()) {
    summary.warnings.push_back("codes without a line in the listing, named by their code:" +
                               unlisted);
  }
  if (!has_reference) {
    WriteBarFiles(store, kReferenceCode, calendar, EqualWeightIndex(rows, days));
    ++summary.instruments;
    summary.synthesized_reference = true;
    if (!listed[kReferenceCode]) listings.push_back({kReferenceCode, kReferenceName, ""});
  }
  std::sort(listings.begin(), listings.end(),
            [](const Listing& a, const Listing& b) { return a.code < b.code; });
  WriteListingFiles(store, listings);
  WriteFile(staging.path() / "driver", DriverText("store"));
  progress.Done();
  StopIfInterrupted(options);
  if (refresh) {
    ReplaceStore(staging);
  } else {
    staging.Commit();
  }
  return summary;
}

}  // namespace dovar7::tools
