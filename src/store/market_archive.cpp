/*
 * Keeps market bars in a SQLite archive. The archive has one row per instrument code and month,
 * whose blob holds that month's dated bars in day order, beside tables of trading days,
 * instruments, source files and optional warnings, details and metadata. MarketArchive checks the
 * file and its log files, verifies the application id and layout version, and maps SQLite faults
 * to the program's error numbers through FailOnSqlite. Writes run between Begin and Commit or
 * Rollback, and WriteCode merges new bars into stored months. A created archive runs without a
 * journal until its first Commit switches it to write-ahead logging.
 */
#include "store/market_archive.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "util/coding.h"

namespace dovar7 {
namespace {

// Marks the file as this system's archive ("DOV7"), so that another SQLite
// file in its place is refused rather than changed.
constexpr int kApplicationId = 0x444F5637;

// Returns what a file that is no regular file is, for a message: "a folder",
// "a symbolic link" ...
std::string KindOf(const std::filesystem::file_status& status) {
  switch (status.type()) {
    case std::filesystem::file_type::directory:
      return "a folder";
    case std::filesystem::file_type::symlink:
      return "a symbolic link";
    case std::filesystem::file_type::fifo:
      return "a FIFO";
    case std::filesystem::file_type::socket:
      return "a socket";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "a device";
    default:
      return "no regular file";
  }
}

// Returns the system's error number that a write of the archive at `path`
// or of its log most likely met, for a fault SQLite kept no number of (it
// loses it on the way out of a commit): EROFS on a read-only file system,
// ENOSPC on a full one, EFBIG when the archive or its log stands at the
// file-size limit; 0 when none of them holds.
int WriteFaultBeside(const std::filesystem::path& path) {
  struct statvfs disk {};
  // A bare file name has no parent path, so its folder is the current one.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (::statvfs(folder.c_str(), &disk) == 0) {
    // Read-only is tested before free space, so a full read-only disk reports EROFS.
    if ((disk.f_flag & ST_RDONLY) != 0) return EROFS;
    if (disk.f_bavail == 0) return ENOSPC;
  }
  rlimit limit{};
  // Without a file-size limit no write can meet EFBIG, so the size test is skipped.
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // A write that the limit cut short leaves its file within a page and a
    // log frame's header of it.
    constexpr std::uintmax_t kLargestWrite = 65536 + 24;
    for (const char* suffix : {"", "-wal"}) {
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(path.string() + suffix, ec);
      // Example: with a limit of 1,000,000 bytes, a 950,000-byte log counts as at the limit, since
      // 950,000 + 65,560 exceeds it.
      if (!ec && size + kLargestWrite > limit.rlim_cur) return EFBIG;
    }
  }
  return 0;
}

// bars has no rowid and is stored in (code, month) order, so one code's months are read in month
// order.
constexpr const char* kSchema = R"sql(
CREATE TABLE instruments(
  code INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  market TEXT NOT NULL
);
CREATE TABLE sources(
  id INTEGER PRIMARY KEY,
  file TEXT NOT NULL,
  imported TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE days(
  date INTEGER PRIMARY KEY
);
CREATE TABLE bars(
  code INTEGER NOT NULL,
  month INTEGER NOT NULL,
  days BLOB NOT NULL,
  PRIMARY KEY(code, month)
) WITHOUT ROWID;
)sql";

// One bar in a month's row: the day, then the bar as a bar file holds it.
constexpr std::size_t kDayRecordSize = 4 + kBarRecordSize;

// A day as a number that needs no calendar: 372 a year, 31 a month.
std::int64_t DaySlot(std::int32_t date) {
  // Each month gets 31 slots and each year 372, so slots ascend with dates and two valid dates
  // never share a slot. Example: 20250523 gives 2025*372 + 4*31 + 22 = 753446.
  return std::int64_t{date / 10000} * 372 + (date / 100 % 100 - 1) * 31 + (date % 100 - 1);
}

std::string EncodeMonth(std::span<const DatedBar> bars) {
  // Records have a fixed size, so the string is sized once and filled in place, each with a 4-byte
  // date and then the encoded bar.
  std::string bytes(bars.size() * kDayRecordSize, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  for (const DatedBar& dated : bars) {
    EncodeFixed32(out, static_cast<std::uint32_t>(dated.date));
    EncodeBarRecord(dated.bar, out + 4);
    out += kDayRecordSize;
  }
  return bytes;
}

// Appends the bars of a month's row to `bars`; false for a row of another length.
bool DecodeMonth(const void* blob, int size, std::vector<DatedBar>& bars) {
  // A blob that is not a whole number of records is refused rather than partly read. An empty blob
  // succeeds with no bars.
  if (size < 0 || static_cast<std::size_t>(size) % kDayRecordSize != 0) return false;
  const auto* p = static_cast<const std::uint8_t*>(blob);
  for (std::size_t i = 0; i < static_cast<std::size_t>(size) / kDayRecordSize; ++i) {
    bars.push_back({static_cast<std::int32_t>(DecodeFixed32(p)), DecodeBarRecord(p + 4)});
    p += kDayRecordSize;
  }
  return true;
}

// Compares dates only, so stable_sort keeps the bars of one day in the order they were given.
bool EarlierDay(const DatedBar& a, const DatedBar& b) { return a.date < b.date; }

// The text in `column` of the row `statement` stands on; empty for NULL.
std::string ColumnText(sqlite3_stmt* statement, int column) {
  // The length comes from sqlite3_column_bytes, taken after the text conversion, so text holding
  // zero bytes is kept whole.
  const auto* bytes = sqlite3_column_text(statement, column);
  if (bytes == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Lets a Statement finalize its prepared statement on every way out of a scope, including a throw
// from FailOnSqlite.
struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

}  // namespace

// A set of days, as bits from the lowest day met; it grows both ways.
class FileDays::DaySet {
 public:
  // Returns false when `slot` was in the set already.
  bool Insert(std::int64_t slot) {
    // The first slot fixes the base at the start of its 64-slot word. Example: slot 753446 gives
    // base 753408 and bit offset 38.
    if (words_.empty()) base_ = slot & ~std::int64_t{63};
    if (slot < base_) {
      const std::int64_t new_base = slot & ~std::int64_t{63};
      // A slot below the base prepends whole zero words, so the bits already set keep their
      // offsets from the new base.
      words_.insert(words_.begin(), static_cast<std::size_t>((base_ - new_base) / 64), 0);
      base_ = new_base;
    }
    const auto offset = static_cast<std::size_t>(slot - base_);
    // A slot past the last word appends zero words up to it.
    if (offset / 64 >= words_.size()) words_.resize(offset / 64 + 1, 0);
    const std::uint64_t bit = std::uint64_t{1} << (offset % 64);
    if ((words_[offset / 64] & bit) != 0) return false;
    words_[offset / 64] |= bit;
    return true;
  }

 private:
  std::int64_t base_ = 0;
  std::vector<std::uint64_t> words_;
};

// Insert indexes this vector by code directly, so a code must lie in 0 to kArchiveCodes - 1.
FileDays::FileDays() : by_code_(static_cast<std::size_t>(kArchiveCodes)) {}
FileDays::~FileDays() = default;

bool FileDays::Insert(int code, std::int32_t date) {
  // The same date always maps to the same slot, so a second insert of it returns false.
  return by_code_[static_cast<std::size_t>(code)].Insert(DaySlot(date));
}

MarketArchive::MarketArchive(std::filesystem::path path, Mode mode) : path_(std::move(path)) {
  // NOMUTEX drops SQLite's own locking, so the connection must not be used by two threads at once.
  int flags = SQLITE_OPEN_NOMUTEX;
  // A reader that may write opens the file for writing too, though it only
  // reads: only such a connection removes the log's files when it closes.
  if (mode == Mode::kRead && ::access(path_.c_str(), W_OK) != 0) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE;
  }
  if (mode == Mode::kCreate) {
    std::error_code ec;
    // symlink_status also sees a dangling link, so creating never writes through a link or over an
    // existing entry.
    if (std::filesystem::exists(std::filesystem::symlink_status(path_, ec))) {
      Fail(kPathFileAccessError, "exists already");
    }
    flags |= SQLITE_OPEN_CREATE;
    // created_ makes Commit switch to the write-ahead log and lets WriteCode skip reading months
    // it has not yet written.
    created_ = true;
  } else {
    // A non-regular entry or a dangling link is reported with its own message, while a missing
    // path passes on to the test below.
    CheckArchiveFile(path_);
    const std::filesystem::file_status status = WithFilesystemErrors(
        [this] { return std::filesystem::status(path_); });  // a missing file is no error
    // A missing file ends here as kFileNotFound.
    if (!std::filesystem::is_regular_file(status)) Fail(kFileNotFound, "no market archive there");
  }
  // Runs before the open, so an entry named like the log or its index is reported by name before
  // SQLite meets it.
  CheckCompanions();
  if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 leaves db_ null only when it cannot allocate the connection. Otherwise the
    // handle carries the message and must be closed.
    if (db_ == nullptr) Fail(kOutOfMemory, "cannot be opened: out of memory");
    // FailOnSqlite always throws, and the handle is closed here because a constructor that throws
    // never runs the destructor.
    try {
      FailOnSqlite("cannot be opened: " + std::string(sqlite3_errmsg(db_)));
    } catch (...) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw;
    }
  }
  // Extended codes let FailOnSqlite tell a failed read such as SQLITE_IOERR_READ from other I/O
  // faults.
  sqlite3_extended_result_codes(db_, 1);
  // Another import or a reader may hold the file for a moment.
  sqlite3_busy_timeout(db_, 5000);
  try {
    if (mode == Mode::kCreate) {
      // Pages of 16 KB: a month's row is some 600 bytes, and an evening's
      // refresh rewrites one row of every code.
      Execute("PRAGMA page_size = 16384; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
      // A negative cache_size is in KiB, so -16384 gives a page cache of 16 MiB.
      Execute("PRAGMA cache_size = -16384;");
      Execute(kSchema);
      // The id and layout version are written after the schema, and every later open checks them.
      Execute(("PRAGMA application_id = " + std::to_string(kApplicationId) +
               "; PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion) + ";")
                  .c_str());
    } else {
      // Each statement is done before the journal mode may change.
      int id = 0, found = 0;
      {
        // The first read opens the file and its log: a fault there is the
        // file's or the log's, as SQLite says, not a foreign file.
        Statement check(Prepare("PRAGMA application_id"));
        if (sqlite3_step(check.get()) != SQLITE_ROW) FailOnSqlite(sqlite3_errmsg(db_));
        id = sqlite3_column_int(check.get(), 0);
        Statement version(Prepare("PRAGMA user_version"));
        if (sqlite3_step(version.get()) != SQLITE_ROW) FailOnSqlite(sqlite3_errmsg(db_));
        found = sqlite3_column_int(version.get(), 0);
      }
      // A SQLite file carrying another id is refused before anything in it is changed.
      if (id != kApplicationId) Fail(kTypeMismatch, "is not a market archive");
      // The layout must match exactly, so both an older and a newer one are refused.
      if (found != kArchiveSchemaVersion) {
        Fail(kTypeMismatch, "has the archive layout " + std::to_string(found) +
                                "; this program reads layout " +
                                std::to_string(kArchiveSchemaVersion));
      }
      if (mode == Mode::kUpdate) {
        // The write-ahead log lets readers go on during an import, and full syncs make each commit
        // durable.
        Execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
        Execute("PRAGMA cache_size = -16384;");
      }
    }
  } catch (...) {
    // As above, the connection is closed here because the destructor does not run for a failed
    // constructor.
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

MarketArchive::~MarketArchive() {
  // An open transaction is rolled back before closing. Finalizing a null statement does nothing,
  // so statements that were never prepared need no test.
  if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_finalize(put_day_);
  sqlite3_finalize(select_month_);
  sqlite3_finalize(put_month_);
  sqlite3_close(db_);
}

void MarketArchive::Fail(int number, const std::string& what) const {
  // Every message begins with the archive's path.
  throw Error::Plain(number, path_.string() + ": " + what, path_);
}

void MarketArchive::FailOnSqlite(const std::string& what) const {
  const int code = sqlite3_extended_errcode(db_);
  // The low byte of an extended code is its primary code, so every SQLITE_IOERR_* variant shares
  // one case. Each Fail throws, so no case falls through.
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      Fail(kTypeMismatch, "is not a market archive (" + what + ")");
    case SQLITE_CORRUPT:
      Fail(kBadRecordNumber, "is damaged (" + what + ")");
    case SQLITE_NOMEM:
      Fail(kOutOfMemory, what);
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM: {
      // The system's own fault, where SQLite kept it, says why in the
      // program's words; a read that failed is no "cannot write".
      int err = sqlite3_system_errno(db_);
      // When SQLite kept no system error number, the disk and file-size limit beside the archive
      // are inspected instead, except after a failed open.
      if (err == 0 && (code & 0xFF) != SQLITE_CANTOPEN) err = WriteFaultBeside(path_);
      if (err != 0) {
        // Only a failed read, or a failed open of an archive that already existed, counts as a
        // read fault. A failed open while creating counts as a write fault.
        const bool reading = code == SQLITE_IOERR_READ || code == SQLITE_IOERR_SHORT_READ ||
                             ((code & 0xFF) == SQLITE_CANTOPEN && !created_);
        throw reading ? ErrorFromReadErrno(err, path_) : ErrorFromErrno(err, path_);
      }
      // With no system number, the SQLite class alone picks the program's error.
      if ((code & 0xFF) == SQLITE_FULL) Fail(kDiskFull, what);
      if ((code & 0xFF) == SQLITE_IOERR) Fail(kDeviceIoError, what);
      if ((code & 0xFF) == SQLITE_CANTOPEN) Fail(kPathFileAccessError, what);
      Fail(kPermissionDenied, what);
    }
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      // Another connection held the file past the five-second busy timeout.
      Fail(kFileAlreadyOpen, what);
    default:
      Fail(kPathFileAccessError, what);
  }
}

void MarketArchive::CheckCompanions() const {
  // SQLite keeps the log and its index beside the file a link leads to.
  std::error_code ec;
  // canonical resolves links, so the companion names follow the file a link leads to. When that
  // fails, for example because the file does not exist yet, the given path is used.
  std::filesystem::path file = std::filesystem::canonical(path_, ec);
  if (ec) file = path_;
  const struct {
    const char* suffix;
    const char* role;
  } companions[] = {{"-wal", "write-ahead log"}, {"-shm", "log index"}};
  for (const auto& c : companions) {
    const std::filesystem::path companion = file.string() + c.suffix;
    const std::filesystem::file_status status = std::filesystem::symlink_status(companion, ec);
    // A missing companion or a regular file passes, and so does a status that cannot be read.
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
      continue;
    }
    // The message says the archive is intact because only the companion entry is out of place.
    throw Error::Plain(kPathFileAccessError,
                       companion.string() + ": is " + KindOf(status) + ", not the archive's " +
                           c.role + "; the archive " + file.string() + " itself is intact: move " +
                           companion.filename().string() + " out of the folder and run again",
                       companion);
  }
}

sqlite3_stmt* MarketArchive::Prepare(const char* sql) const {
  sqlite3_stmt* statement = nullptr;
  // A failed prepare throws rather than returning null. The caller owns the statement, as a
  // Statement or as a member that the destructor finalizes.
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
    FailOnSqlite(sqlite3_errmsg(db_));
  }
  return statement;
}

void MarketArchive::Execute(const char* sql) const {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // exec's own message is preferred when there is one, and it must be freed with sqlite3_free.
    std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    if (sqlite3_errcode(db_) == SQLITE_BUSY) text += " (another import is writing it)";
    FailOnSqlite(text);
  }
}

void MarketArchive::Begin() {
  // IMMEDIATE takes the write lock at once, so a second importer waits out the busy timeout or
  // fails here, not at its first write.
  Execute("BEGIN IMMEDIATE");
  // The flag is set only after BEGIN succeeds, so a failed BEGIN leaves the destructor nothing to
  // roll back.
  in_transaction_ = true;
}

void MarketArchive::Commit() {
  Execute("COMMIT");
  // If COMMIT throws, the flag stays set and the destructor rolls back. The journal mode cannot
  // change inside a transaction, so the switch comes after the commit.
  in_transaction_ = false;
  // From now on the archive is changed in place, behind the write-ahead log.
  if (created_) Execute("PRAGMA journal_mode = WAL");
}

void MarketArchive::Rollback() {
  if (!in_transaction_) return;
  // The flag is cleared before ROLLBACK, so a rollback that fails is not tried again by the
  // destructor.
  in_transaction_ = false;
  Execute("ROLLBACK");
}

void MarketArchive::Clear() {
  // The base tables are emptied but kept, so the schema, id and version stay. The meta table is
  // left as it is.
  Execute("DELETE FROM bars; DELETE FROM days; DELETE FROM instruments; DELETE FROM sources;");
  // Tables added later are added again by the first import that needs them.
  Execute(
      "DROP TABLE IF EXISTS data_warnings; DROP TABLE IF EXISTS warned_codes; "
      "DROP TABLE IF EXISTS instrument_details;");
}

void MarketArchive::AddSource(const std::string& file_name) {
  Statement insert(Prepare("INSERT INTO sources(file) VALUES(?1)"));
  // SQLITE_TRANSIENT makes SQLite copy the text before the call returns.
  sqlite3_bind_text(insert.get(), 1, file_name.data(), static_cast<int>(file_name.size()),
                    SQLITE_TRANSIENT);
  if (sqlite3_step(insert.get()) != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
}

namespace {

// Two bars as the archive keeps them, byte for byte.
bool SameBar(const BarRecord& a, const BarRecord& b) {
  // The encodings are compared rather than the fields, so a change is counted only where the
  // stored bytes would differ.
  std::uint8_t left[kBarRecordSize], right[kBarRecordSize];
  EncodeBarRecord(a, left);
  EncodeBarRecord(b, right);
  return std::memcmp(left, right, kBarRecordSize) == 0;
}

}  // namespace

std::size_t MarketArchive::Write(BarBatch& batch) {
  std::size_t changed = 0;
  // Drain hands over each code's bars in turn, and the changed counts are summed over all codes.
  batch.Drain([this, &changed](int code, std::vector<DatedBar>& bars) {
    changed += WriteCode(code, bars);
  });
  return changed;
}

std::size_t MarketArchive::WriteCode(int code, std::vector<DatedBar>& bars) {
  // An empty list reads and writes nothing.
  if (bars.empty()) return 0;
  // written_ is indexed by code, so the code must lie in 1 to kArchiveCodes - 1.
  if (code < 1 || code >= kArchiveCodes)
    Fail(kSubscriptOutOfRange, "no instrument code " + std::to_string(code));
  // Only a created archive tracks its written months. Its file started empty, so a month not yet
  // written here has no row to read.
  if (created_ && written_.empty()) written_.resize(static_cast<std::size_t>(kArchiveCodes));
  // Both statements are prepared once and reused, and the destructor finalizes them.
  if (select_month_ == nullptr) {
    select_month_ = Prepare("SELECT days FROM bars WHERE code = ?1 AND month = ?2");
    put_month_ = Prepare("INSERT OR REPLACE INTO bars VALUES(?1, ?2, ?3)");
  }
  // Bars of one day from two files: the later one, which stands later.
  if (!std::is_sorted(bars.begin(), bars.end(), EarlierDay)) {
    // stable_sort keeps the given order within a day, so the last bar of a day stays last.
    std::stable_sort(bars.begin(), bars.end(), EarlierDay);
  }
  std::vector<bool>* written = created_ ? &written_[static_cast<std::size_t>(code)] : nullptr;
  std::vector<DatedBar> old, merged;
  std::size_t changed = 0;
  for (std::size_t begin = 0, end = 0; begin < bars.size(); begin = end) {
    // The bars are taken in groups of one YYYYMM month, one row each.
    const std::int32_t month = bars[begin].date / 100;
    while (end < bars.size() && bars[end].date / 100 == month) ++end;
    // Example: month 202505 gives slot 2025*12 + 4 = 24304.
    const auto month_slot = static_cast<std::size_t>(month / 100 * 12 + month % 100 - 1);
    // An updated archive reads every month. A created one reads only a month it wrote earlier in
    // this run.
    if (written == nullptr || (month_slot < written->size() && (*written)[month_slot])) {
      sqlite3_bind_int(select_month_, 1, code);
      sqlite3_bind_int(select_month_, 2, month);
      const int status = sqlite3_step(select_month_);
      // A missing row (SQLITE_DONE) leaves old empty, so every new bar counts as changed.
      if (status == SQLITE_ROW && !DecodeMonth(sqlite3_column_blob(select_month_, 0),
                                               sqlite3_column_bytes(select_month_, 0), old)) {
        Fail(kBadRecordNumber, "the bars of code " + std::to_string(code) + " in " +
                                   std::to_string(month) + " are damaged");
      }
      // The fault is told before the reset, which would take the system's
      // error number of it.
      if (status != SQLITE_ROW && status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
      sqlite3_reset(select_month_);
    }
    // The new bars replace old ones of their day; of new bars of one day,
    // the last (from the later file) wins.
    merged.clear();
    std::size_t o = 0;
    for (std::size_t i = begin; i < end; ++i) {
      // Of several new bars with one date, all but the last are skipped.
      if (i + 1 < end && bars[i + 1].date == bars[i].date) continue;
      while (o < old.size() && old[o].date < bars[i].date) merged.push_back(old[o++]);
      if (o < old.size() && old[o].date == bars[i].date) {
        // A replaced bar counts as changed only when its stored bytes differ.
        if (!SameBar(old[o].bar, bars[i].bar)) ++changed;
        ++o;
      } else {
        ++changed;
      }
      merged.push_back(bars[i]);
    }
    // Old bars after the last new one follow unchanged.
    merged.insert(merged.end(), old.begin() + static_cast<std::ptrdiff_t>(o), old.end());
    old.clear();
    const std::string blob = EncodeMonth(merged);
    sqlite3_bind_int(put_month_, 1, code);
    sqlite3_bind_int(put_month_, 2, month);
    // SQLITE_STATIC takes no copy, and blob stays alive through the step that reads it.
    sqlite3_bind_blob(put_month_, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    const int status = sqlite3_step(put_month_);
    if (status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));  // before the reset, as above
    sqlite3_reset(put_month_);
    if (written != nullptr) {
      // written grows to the highest month slot met.
      if (month_slot >= written->size()) written->resize(month_slot + 1, false);
      (*written)[month_slot] = true;
    }
  }
  // The caller's bars are consumed and its vector is left empty.
  bars.clear();
  return changed;
}

void MarketArchive::PutTradingDay(std::int32_t date) {
  // OR IGNORE makes a date already present no error, so days can be put again on every import.
  if (put_day_ == nullptr) put_day_ = Prepare("INSERT OR IGNORE INTO days VALUES(?1)");
  sqlite3_bind_int(put_day_, 1, date);
  const int status = sqlite3_step(put_day_);
  if (status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));  // before the reset
  sqlite3_reset(put_day_);
}

void MarketArchive::PutInstrument(const ArchivedInstrument& instrument) {
  // OR REPLACE makes the latest name and market for a code win.
  Statement put(Prepare("INSERT OR REPLACE INTO instruments VALUES(?1, ?2, ?3)"));
  sqlite3_bind_int(put.get(), 1, instrument.code);
  sqlite3_bind_text(put.get(), 2, instrument.name.data(), static_cast<int>(instrument.name.size()),
                    SQLITE_TRANSIENT);
  sqlite3_bind_text(put.get(), 3, instrument.market.data(),
                    static_cast<int>(instrument.market.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(put.get()) != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
}

void MarketArchive::SetStoreGeneration(std::int64_t generation) {
  SetMeta("store_generation", generation);
}

void MarketArchive::PutDataWarning(const DataWarning& warning) {
  // The table is created on first use. For this reason Clear drops it and the readers ask HasTable
  // first.
  Execute(
      "CREATE TABLE IF NOT EXISTS data_warnings(code INTEGER NOT NULL, date INTEGER NOT NULL, "
      "text TEXT NOT NULL, PRIMARY KEY(code, date, text))");
  // The whole row is the key, so a warning put twice is kept once.
  Statement put(Prepare("INSERT OR IGNORE INTO data_warnings VALUES(?1, ?2, ?3)"));
  sqlite3_bind_int(put.get(), 1, warning.code);
  sqlite3_bind_int(put.get(), 2, warning.date);
  sqlite3_bind_text(put.get(), 3, warning.text.data(), static_cast<int>(warning.text.size()),
                    SQLITE_TRANSIENT);
  if (sqlite3_step(put.get()) != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
}

void MarketArchive::PutWarnedCode(const std::string& code) {
  // Created on first use, like data_warnings, and an existing code is ignored.
  Execute("CREATE TABLE IF NOT EXISTS warned_codes(code TEXT PRIMARY KEY)");
  Statement put(Prepare("INSERT OR IGNORE INTO warned_codes VALUES(?1)"));
  sqlite3_bind_text(put.get(), 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(put.get()) != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
}

void MarketArchive::PutInstrumentDetails(const InstrumentDetail& detail) {
  Execute(
      "CREATE TABLE IF NOT EXISTS instrument_details(code INTEGER PRIMARY KEY, margin TEXT NOT "
      "NULL, sector17 TEXT NOT NULL, sector33 TEXT NOT NULL, scale_category TEXT NOT NULL)");
  // OR REPLACE keeps only the latest details of a code.
  Statement put(Prepare("INSERT OR REPLACE INTO instrument_details VALUES(?1, ?2, ?3, ?4, ?5)"));
  sqlite3_bind_int(put.get(), 1, detail.code);
  int column = 2;
  // Binds columns 2 to 5 in the table's column order.
  for (const std::string* text :
       {&detail.margin, &detail.sector17, &detail.sector33, &detail.scale_category}) {
    sqlite3_bind_text(put.get(), column++, text->data(), static_cast<int>(text->size()),
                      SQLITE_TRANSIENT);
  }
  if (sqlite3_step(put.get()) != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
}

bool MarketArchive::HasTable(const char* name) const {
  // Looking in sqlite_master avoids preparing a query on a missing table, which would throw in
  // Prepare.
  Statement table(Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
  sqlite3_bind_text(table.get(), 1, name, -1, SQLITE_STATIC);
  const int status = sqlite3_step(table.get());
  if (status != SQLITE_ROW && status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
  return status == SQLITE_ROW;
}

std::vector<std::string> MarketArchive::WarnedCodes() const {
  std::vector<std::string> codes;
  // An archive without the table has no warned codes, and reading creates no table, so a read-only
  // connection can do it.
  if (!HasTable("warned_codes")) return codes;
  Statement select(Prepare("SELECT code FROM warned_codes ORDER BY code"));
  int status;
  while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
    codes.push_back(ColumnText(select.get(), 0));
  }
  if (status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
  return codes;
}

std::vector<InstrumentDetail> MarketArchive::InstrumentDetails() const {
  std::vector<InstrumentDetail> details;
  if (!HasTable("instrument_details")) return details;
  Statement select(
      Prepare("SELECT code, margin, sector17, sector33, scale_category FROM instrument_details "
              "ORDER BY code"));
  sqlite3_stmt* s = select.get();
  int status;
  while ((status = sqlite3_step(s)) == SQLITE_ROW) {
    details.push_back({sqlite3_column_int(s, 0), ColumnText(s, 1), ColumnText(s, 2),
                       ColumnText(s, 3), ColumnText(s, 4)});
  }
  if (status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
  return details;
}

std::vector<DataWarning> MarketArchive::DataWarnings() const {
  std::vector<DataWarning> warnings;
  // Without the table there are no warnings.
  if (!HasTable("data_warnings")) return warnings;
  Statement select(Prepare("SELECT code, date, text FROM data_warnings ORDER BY code, date, text"));
  int status;
  while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
    // A NULL text reads as empty, and the text is taken up to its first zero byte.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 2));
    warnings.push_back({sqlite3_column_int(select.get(), 0), sqlite3_column_int(select.get(), 1),
                        text != nullptr ? text : ""});
  }
  if (status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
  return warnings;
}

std::int64_t MarketArchive::StoreGeneration() const { return Meta("store_generation"); }

void MarketArchive::SetStoreBehind(bool behind) { SetMeta("store_behind", behind ? 1 : 0); }

bool MarketArchive::StoreBehind() const { return Meta("store_behind") != 0; }

void MarketArchive::SetMeta(const char* key, std::int64_t value) {
  // An archive of an earlier import has no such table; an older program
  // reading this one does not look at it.
  Execute("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
  Statement put(Prepare("INSERT OR REPLACE INTO meta VALUES(?1, ?2)"));
  sqlite3_bind_text(put.get(), 1, key, -1, SQLITE_STATIC);
  sqlite3_bind_int64(put.get(), 2, value);
  if (sqlite3_step(put.get()) != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
}

std::int64_t MarketArchive::Meta(const char* key) const {
  // A missing table or key reads as 0, so an archive without metadata has generation 0 and is not
  // behind.
  if (!HasTable("meta")) return 0;
  Statement select(Prepare("SELECT value FROM meta WHERE key = ?1"));
  sqlite3_bind_text(select.get(), 1, key, -1, SQLITE_STATIC);
  const int status = sqlite3_step(select.get());
  if (status == SQLITE_DONE) return 0;
  if (status != SQLITE_ROW) FailOnSqlite(sqlite3_errmsg(db_));
  return sqlite3_column_int64(select.get(), 0);
}

std::vector<std::int32_t> MarketArchive::TradingDays(std::int32_t end_date) const {
  // An end_date of 0 means no limit. Otherwise the days up to and including end_date are returned,
  // ascending.
  Statement select(Prepare("SELECT date FROM days WHERE ?1 = 0 OR date <= ?1 ORDER BY date"));
  sqlite3_bind_int(select.get(), 1, end_date);
  std::vector<std::int32_t> days;
  int status;
  while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
    days.push_back(sqlite3_column_int(select.get(), 0));
  }
  if (status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
  return days;
}

std::vector<ArchivedInstrument> MarketArchive::Instruments() const {
  Statement select(Prepare("SELECT code, name, market FROM instruments ORDER BY code"));
  std::vector<ArchivedInstrument> instruments;
  int status;
  while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
    const auto text = [&](int column) {
      const auto* bytes = sqlite3_column_text(select.get(), column);
      return bytes == nullptr
                 ? std::string()
                 : std::string(
                       reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(sqlite3_column_bytes(select.get(), column)));
    };
    instruments.push_back({sqlite3_column_int(select.get(), 0), text(1), text(2)});
  }
  if (status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
  return instruments;
}

bool MarketArchive::HasBars(int code, std::int32_t end_date) const {
  Statement select(Prepare(
      "SELECT days FROM bars WHERE code = ?1 AND (?2 = 0 OR month <= ?2) ORDER BY month LIMIT 1"));
  sqlite3_bind_int(select.get(), 1, code);
  // end_date / 100 turns YYYYMMDD into YYYYMM, and 0 stays 0, meaning no limit.
  sqlite3_bind_int(select.get(), 2, end_date / 100);
  const int status = sqlite3_step(select.get());
  if (status != SQLITE_ROW && status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
  if (status != SQLITE_ROW) return false;
  std::vector<DatedBar> bars;
  DecodeMonth(sqlite3_column_blob(select.get(), 0), sqlite3_column_bytes(select.get(), 0), bars);
  return !bars.empty() && (end_date == 0 || bars.front().date <= end_date);
}

void MarketArchive::ForEachInstrument(
    std::int32_t end_date, const std::function<void(int, std::span<const DatedBar>)>& visit) const {
  Statement select(
      Prepare("SELECT code, month, days FROM bars WHERE ?1 = 0 OR month <= ?1 "
              "ORDER BY code, month"));
  // The month bound cuts whole months only, and visit_code trims the days of the end month.
  sqlite3_bind_int(select.get(), 1, end_date / 100);
  sqlite3_stmt* s = select.get();
  std::vector<DatedBar> bars;
  int code = 0;
  int status;
  const auto visit_code = [&] {
    // Example: with end_date 20250515, the May 2025 row is read and its bars from the 16th on are
    // popped from the back.
    if (end_date != 0) {
      while (!bars.empty() && bars.back().date > end_date) bars.pop_back();
    }
    // A code left with no bars is not visited. Code 0, before the first row, never has any bars.
    if (!bars.empty()) visit(code, bars);
    bars.clear();
  };
  while ((status = sqlite3_step(s)) == SQLITE_ROW) {
    const int row_code = sqlite3_column_int(s, 0);
    // Rows come ordered by code, so a change of code completes the code before it.
    if (row_code != code) visit_code();
    code = row_code;
    if (!DecodeMonth(sqlite3_column_blob(s, 2), sqlite3_column_bytes(s, 2), bars)) {
      Fail(kBadRecordNumber, "the bars of code " + std::to_string(code) + " in " +
                                 std::to_string(sqlite3_column_int(s, 1)) + " are damaged");
    }
  }
  if (status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
  // The last code is visited after the loop ends.
  visit_code();
}

std::vector<int> MarketArchive::Codes() const {
  Statement select(Prepare("SELECT DISTINCT code FROM bars ORDER BY code"));
  std::vector<int> codes;
  int status;
  while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
    codes.push_back(sqlite3_column_int(select.get(), 0));
  }
  if (status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
  return codes;
}

void MarketArchive::ForEachCode(
    std::span<const int> codes, int first_month, int last_month,
    const std::function<void(int, std::span<const DatedBar>)>& visit) const {
  Statement select(
      Prepare("SELECT month, days FROM bars WHERE code = ?1 AND month BETWEEN ?2 AND ?3 "
              "ORDER BY month"));
  sqlite3_stmt* s = select.get();
  std::vector<DatedBar> bars;
  for (const int code : codes) {
    // The one statement is reused for every code, so it is reset before rebinding. Resetting a
    // fresh statement does no harm.
    sqlite3_reset(s);
    sqlite3_bind_int(s, 1, code);
    sqlite3_bind_int(s, 2, first_month);
    sqlite3_bind_int(s, 3, last_month);
    bars.clear();
    int status;
    while ((status = sqlite3_step(s)) == SQLITE_ROW) {
      if (!DecodeMonth(sqlite3_column_blob(s, 1), sqlite3_column_bytes(s, 1), bars)) {
        Fail(kBadRecordNumber, "the bars of code " + std::to_string(code) + " in " +
                                   std::to_string(sqlite3_column_int(s, 0)) + " are damaged");
      }
    }
    if (status != SQLITE_DONE) FailOnSqlite(sqlite3_errmsg(db_));
    // A code with no rows in the month range is skipped without a call.
    if (!bars.empty()) visit(code, bars);
  }
}

void MarketArchive::HoldSnapshot() {
  // DEFERRED takes no lock until the first read. The count below starts the read, and later reads
  // see the archive as it stood then until the transaction ends.
  Execute("BEGIN DEFERRED");
  in_transaction_ = true;
  // The snapshot begins with the first read.
  Statement select(Prepare("SELECT count(*) FROM days"));
  if (sqlite3_step(select.get()) != SQLITE_ROW) FailOnSqlite(sqlite3_errmsg(db_));
}

std::size_t MarketArchive::BarCount() const {
  // total() yields 0.0 on an empty table where sum() would yield NULL. Every record is
  // kDayRecordSize bytes, so bytes divided by that size gives the bar count.
  Statement count(Prepare("SELECT total(length(days)) FROM bars"));
  if (sqlite3_step(count.get()) != SQLITE_ROW) FailOnSqlite(sqlite3_errmsg(db_));
  return static_cast<std::size_t>(sqlite3_column_double(count.get(), 0)) / kDayRecordSize;
}

void CheckArchiveFile(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status link = std::filesystem::symlink_status(path, ec);
  // A missing path, or one whose status cannot be read, is left to the caller.
  if (ec || !std::filesystem::exists(link)) return;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // status follows links, so a link to a regular file passes.
  if (std::filesystem::is_regular_file(status)) return;
  // A link whose target does not exist gets its own message, naming the target.
  if (std::filesystem::is_symlink(link) && !std::filesystem::exists(status)) {
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    throw Error::Plain(kFileNotFound,
                       path.string() + ": is a symbolic link to " + target.string() +
                           ", which does not exist; put the archive there or remove the link",
                       path);
  }
  throw Error::Plain(kPathFileAccessError,
                     path.string() + ": is " + KindOf(status) +
                         ", not a market archive file; move it out of the folder",
                     path);
}

std::map<int, std::string> ArchivedNames(const std::filesystem::path& workdir) {
  std::map<int, std::string> names;
  const std::filesystem::path path = MarketArchive::PathIn(workdir);
  std::error_code ec;
  // A folder without an archive gives an empty map and no error.
  if (!std::filesystem::is_regular_file(path, ec)) return names;
  try {
    // The archive is opened for reading only. Any Error from the open or the read empties the
    // result.
    const MarketArchive archive(path, MarketArchive::Mode::kRead);
    for (ArchivedInstrument& instrument : archive.Instruments()) {
      names.emplace(instrument.code, std::move(instrument.name));
    }
  } catch (const Error&) {
    names.clear();  // the store's names serve
  }
  return names;
}

std::map<int, InstrumentDetail> ArchivedDetails(const std::filesystem::path& workdir) {
  std::map<int, InstrumentDetail> details;
  const std::filesystem::path path = MarketArchive::PathIn(workdir);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return details;
  try {
    const MarketArchive archive(path, MarketArchive::Mode::kRead);
    for (InstrumentDetail& detail : archive.InstrumentDetails()) {
      details.emplace(detail.code, std::move(detail));
    }
  } catch (const Error&) {
    details.clear();  // the hits go with their borrowability unknown
  }
  return details;
}

std::vector<DataWarning> ArchivedDataWarnings(const std::filesystem::path& workdir) {
  const std::filesystem::path path = MarketArchive::PathIn(workdir);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  try {
    const MarketArchive archive(path, MarketArchive::Mode::kRead);
    return archive.DataWarnings();
  } catch (const Error&) {
    return {};  // the reports go without their marks
  }
}

std::int32_t ArchivedFirstDay(const std::filesystem::path& workdir) {
  const std::filesystem::path path = MarketArchive::PathIn(workdir);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  try {
    const MarketArchive archive(path, MarketArchive::Mode::kRead);
    const std::vector<std::int32_t> days = archive.TradingDays();
    // Days come ascending, so the front is the earliest, and an archive with no days gives 0.
    return days.empty() ? 0 : days.front();
  } catch (const Error&) {
    return 0;  // the history marks its warm-up days by the store's calendar
  }
}

}  // namespace dovar7
