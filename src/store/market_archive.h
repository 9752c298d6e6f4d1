// The market archive of a working folder: every daily bar the importer was
// ever given, one per code and day, and the instruments with their full
// names and markets, in one SQLite file beside "driver". The store is built
// from it; it outlives every store.
//
// Tables (layout 1):
//   instruments(code, name, market)  name whole, in UTF-8; market the store's code
//   days(date)                       every day with a bar of some instrument
//   sources(id, file, imported)      the files imported, in order
//   bars(code, month, days)          the bars of one code in one month (YYYYMM):
//                                    30-byte records by day, each the day
//                                    (YYYYMMDD, int32) and the bar as a bar
//                                    file's record holds it (26 bytes),
//                                    little-endian
//   meta(key, value)                 "store_generation": the generation of
//                                    the store the last import built (added
//                                    by the first import that records one);
//                                    "store_behind": 1 while the archive has
//                                    bars that store lacks
//   data_warnings(code, date, text)  faults an import found in the bars
//                                    (added by the first import that finds one)
//   warned_codes(code)               codes of the data service the store cannot
//                                    hold that an import warned of, as written
//                                    there ("130A0"; added by the first such)
//   instrument_details(code, margin, sector17, sector33, scale_category)
//                                    what the data service's instrument list
//                                    says beyond name and market (added by the
//                                    first list that says it)
// A row a month rather than a day keeps an import of many years at the speed
// of the disk: ten million rows of their own cost SQLite minutes.
#ifndef DOVAR7_STORE_MARKET_ARCHIVE_H_
#define DOVAR7_STORE_MARKET_ARCHIVE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "store/bar_file.h"
#include "util/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dovar7 {

// The archive's file name in a working folder.
inline constexpr const char* kArchiveFileName = "market.sqlite";
// The layout of the archive's tables; an archive of another version is refused.
inline constexpr int kArchiveSchemaVersion = 1;

struct ArchivedInstrument {
  int code = 0;
  std::string name;    // UTF-8, whole
  std::string market;  // the store's market code ("T1"), empty when none
};

// What the data service's instrument list says of an instrument beyond its
// name and market, as the service writes it; the store's files have no room
// for it. Empty where the list does not say.
struct InstrumentDetail {
  int code = 0;
  std::string margin;          // "1" 信用銘柄, "2" 貸借銘柄, "3" neither
  std::string sector17;        // the 17-sector code ("1".."17", "99")
  std::string sector33;        // the 33-sector code ("0050".."9050", "9999")
  std::string scale_category;  // "TOPIX Core30", "TOPIX Small 1", "-" ...
};

// A fault an import found in the bars of a code, kept for the reports.
struct DataWarning {
  int code = 0;
  std::int32_t date = 0;  // the day the fault shows (YYYYMMDD)
  std::string text;       // what looks wrong, with the prices
};

struct DatedBar {
  std::int32_t date = 0;  // YYYYMMDD
  BarRecord bar;
};

// Codes of instruments run from 1 to kArchiveCodes - 1.
inline constexpr int kArchiveCodes = 10000;

// Bars on their way into the archive, gathered by code; MarketArchive::Write
// takes them in one batch. A later bar of a code and day replaces an earlier.
class BarBatch {
 public:
  // How many bars a batch gathers before it is written (some 10 MB).
  static constexpr std::size_t kCapacity = std::size_t{1} << 18;

  explicit BarBatch(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  // REQUIRES: 1 <= code < kArchiveCodes.
  void Add(int code, const DatedBar& bar) {
    by_code_[static_cast<std::size_t>(code)].push_back(bar);
    ++count_;
  }
  bool full() const { return count_ >= capacity_; }
  bool empty() const { return count_ == 0; }

  // Calls `take(code, bars)` for every code with bars, ascending, the bars
  // in the order added; then the batch is empty (its room kept).
  template <typename Take>
  void Drain(Take take) {
    for (std::size_t code = 1; code < by_code_.size(); ++code) {
      if (by_code_[code].empty()) continue;
      take(static_cast<int>(code), by_code_[code]);
      by_code_[code].clear();
    }
    count_ = 0;
  }

 private:
  std::vector<std::vector<DatedBar>> by_code_ =
      std::vector<std::vector<DatedBar>>(static_cast<std::size_t>(kArchiveCodes));
  std::size_t capacity_;
  std::size_t count_ = 0;
};

// The days of each code that one input file has put: a second bar of a code
// and day in one file is a fault of the file, not a correction. Memory grows
// with the codes and the span of days, not with the file's length.
class FileDays {
 public:
  FileDays();
  ~FileDays();
  FileDays(const FileDays&) = delete;
  FileDays& operator=(const FileDays&) = delete;
  // Returns false when the file put a bar of `code` on `date` already.
  // REQUIRES: 1 <= code < kArchiveCodes.
  bool Insert(int code, std::int32_t date);

 private:
  class DaySet;
  std::vector<DaySet> by_code_;
};

class MarketArchive {
 public:
  enum class Mode {
    kRead,    // an existing archive, read only
    kUpdate,  // an existing archive, written in transactions (write-ahead log)
    kCreate,  // a new file in a folder that is renamed into place once complete: written
              // without a journal, which only the folder's rename makes safe
  };

  // Opens (or, with kCreate, creates) the archive at `path`. Throws a plain
  // Error whose text starts with `path` when it cannot be opened, is not an
  // archive, or has another schema version; so does every other fault of the
  // archive file below.
  MarketArchive(std::filesystem::path path, Mode mode);
  // Rolls back a transaction that was not committed.
  ~MarketArchive();
  MarketArchive(const MarketArchive&) = delete;
  MarketArchive& operator=(const MarketArchive&) = delete;

  // Returns the archive of the working folder `workdir`.
  static std::filesystem::path PathIn(const std::filesystem::path& workdir) {
    return workdir / kArchiveFileName;
  }

  const std::filesystem::path& path() const { return path_; }

  // Writing. Everything between Begin and Commit is one transaction: an
  // error, a Rollback or the end of the process before Commit leaves the
  // archive as it was. Begin waits a few seconds for another writer and then
  // throws Error 55.
  void Begin();
  // Commits; a kCreate archive then turns to the write-ahead log that later
  // updates use.
  void Commit();
  void Rollback();

  // Removes every bar, day and instrument, with the data warnings, the codes
  // warned of and the instrument details: the import that follows starts over.
  void Clear();
  // Records an input file as imported.
  void AddSource(const std::string& file_name);
  // Writes the bars of `batch`, each replacing a bar of its code and day,
  // and empties it. Returns how many of them were not archived as they are:
  // new days, or bars that differ from the archived ones.
  std::size_t Write(BarBatch& batch);
  // Writes `bars` of `code` (in the order they came: of two bars of one day
  // the later wins), each replacing a bar of its code and day; empties it.
  // Codes written in ascending order touch each page of the file once.
  // Returns how many of them were not archived as they are.
  std::size_t WriteCode(int code, std::vector<DatedBar>& bars);
  // Records `date` as a trading day (one with a bar of some instrument).
  void PutTradingDay(std::int32_t date);
  // Puts an instrument, replacing what was known of its code.
  void PutInstrument(const ArchivedInstrument& instrument);

  // Records `generation` as that of the store this transaction's import
  // builds; the store carries it too (store/store_generation.h), so that a
  // store and the archive that gave it can be matched. Inside a transaction.
  void SetStoreGeneration(std::int64_t generation);
  // Records whether the archive holds bars that the store it gave last lacks:
  // a fetch sets it with each day it commits, and the rebuild of the store
  // clears it. Inside a transaction.
  void SetStoreBehind(bool behind);
  // Whether SetStoreBehind(true) was the last word.
  bool StoreBehind() const;

  // Keeps `warning`; the same code, day and text kept twice is kept once.
  void PutDataWarning(const DataWarning& warning);
  // Remembers that an import warned of `code`, a code of the data service
  // the store cannot hold.
  void PutWarnedCode(const std::string& code);
  // Puts `detail`, replacing what was known of its code.
  void PutInstrumentDetails(const InstrumentDetail& detail);

  // Reading (also inside a transaction, seeing its own writes).
  // Every data warning kept, by code and day.
  std::vector<DataWarning> DataWarnings() const;
  // The codes PutWarnedCode remembered, ascending as text.
  std::vector<std::string> WarnedCodes() const;
  // The details of every instrument that has some, codes ascending.
  std::vector<InstrumentDetail> InstrumentDetails() const;
  // The generation of the store the archive gave last; 0 when no import
  // recorded one.
  std::int64_t StoreGeneration() const;
  // The trading days up to `end_date` (0: all), ascending.
  std::vector<std::int32_t> TradingDays(std::int32_t end_date = 0) const;
  // Every instrument, codes ascending.
  std::vector<ArchivedInstrument> Instruments() const;
  // Returns true iff `code` has a bar on or before `end_date` (0: any).
  bool HasBars(int code, std::int32_t end_date = 0) const;
  // Calls `visit(code, bars)` for every code with bars on or before
  // `end_date` (0: all), codes ascending, bars by day.
  void ForEachInstrument(
      std::int32_t end_date,
      const std::function<void(int code, std::span<const DatedBar> bars)>& visit) const;
  // The codes with bars, ascending.
  std::vector<int> Codes() const;
  // Calls `visit(code, bars)` for each of `codes` (ascending) with bars in
  // the months first_month..last_month (YYYYMM), bars by day.
  void ForEachCode(
      std::span<const int> codes, int first_month, int last_month,
      const std::function<void(int code, std::span<const DatedBar> bars)>& visit) const;
  // Keeps every later read on the archive as it is now, whatever another
  // program commits meanwhile, until the archive is closed. Not inside a
  // transaction of Begin.
  void HoldSnapshot();
  // How many bars the archive holds.
  std::size_t BarCount() const;

 private:
  sqlite3_stmt* Prepare(const char* sql) const;
  // Returns true iff the archive has the table `name`, one that an import
  // adds when it first needs it.
  bool HasTable(const char* name) const;
  void Execute(const char* sql) const;
  // The table meta: its value of `key`, 0 when it has none.
  void SetMeta(const char* key, std::int64_t value);
  std::int64_t Meta(const char* key) const;
  // Throws the plain Error `number` "<path>: <what>".
  [[noreturn]] void Fail(int number, const std::string& what) const;
  // Throws Fail with the number that fits the connection's last SQLite fault:
  // "is not a market archive" or "is damaged" only when SQLite found the file
  // so; a fault of the system (a read-only file system, a full disk, a
  // file-size limit) as that fault's classic Error, with the reason in words.
  [[noreturn]] void FailOnSqlite(const std::string& what) const;
  // Throws a plain Error naming the write-ahead log or its index beside the
  // archive when either is there but no regular file: SQLite would call the
  // intact archive foreign.
  void CheckCompanions() const;

  std::filesystem::path path_;
  bool created_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_day_ = nullptr;
  sqlite3_stmt* select_month_ = nullptr;
  sqlite3_stmt* put_month_ = nullptr;
  bool in_transaction_ = false;
  // In a new archive, the months written so far, by code (slot year * 12 +
  // month - 1): a month not written needs no reading.
  std::vector<std::vector<bool>> written_;
};

// Throws a plain Error naming `path` when something is there that is no
// regular file and no link to one: a folder, a link that leads nowhere, a
// FIFO. Returns when `path` is a regular file (or a link to one) or nothing.
void CheckArchiveFile(const std::filesystem::path& path);

// The full names the archive of the working folder `workdir` holds, by code;
// empty when the folder has no archive or it cannot be read.
std::map<int, std::string> ArchivedNames(const std::filesystem::path& workdir);

// The instrument details the archive of the working folder `workdir` holds,
// by code; empty when the folder has no archive, it holds none or it cannot
// be read.
std::map<int, InstrumentDetail> ArchivedDetails(const std::filesystem::path& workdir);

// The data warnings the archive of the working folder `workdir` keeps, by code
// and day; empty when the folder has no archive or it cannot be read.
std::vector<DataWarning> ArchivedDataWarnings(const std::filesystem::path& workdir);

// The first trading day (YYYYMMDD) the archive of the working folder
// `workdir` holds, where its store's bars begin; 0 when the folder has no
// archive, it holds no day or it cannot be read.
std::int32_t ArchivedFirstDay(const std::filesystem::path& workdir);

}  // namespace dovar7

#endif  // DOVAR7_STORE_MARKET_ARCHIVE_H_
