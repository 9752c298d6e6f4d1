#include "import/csv_import.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "import/bar_runs.h"
#include "import/daily_file.h"
#include "import/data_checks.h"
#include "store/equal_weight_index.h"
#include "store/session.h"
#include "store/store_generation.h"
#include "store/store_lock.h"
#include "store/trading_calendar.h"
#include "storegen/staging_folder.h"
#include "util/civil_date.h"
#include "util/error.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace {

// Writes the master lists, "GYOSEKI.DAT", the code tables and "INDEXA.csv";
// adds their names to `written`.
void WriteListingFiles(const std::filesystem::path& store, const std::vector<Listing>& listings,
                       std::unordered_set<std::string>& written, FileSystem& file_system) {
  for (const auto& [name, bytes] : ListingFiles(listings)) {
    WriteFile(store / name, bytes, file_system);
    written.insert(name);
  }
}

// Where the newest bar of an import stands, for a message about it.
struct NewestRow {
  std::int32_t date = 0;
  std::filesystem::path file;
  std::size_t line = 0;
};

// Throws when the calendars cannot hold `newest`: a CsvError at the line
// that brought it, when this import did.
void CheckNewestDay(std::int32_t newest, const NewestRow& row) {
  if (newest >= kFirstNewestDay && newest <= kLastNewestDay) return;
  const std::string reason =
      "date " + IsoDate(newest) +
      " is the newest day, and the store's calendars (two-digit years) can only end at a "
      "newest day from " +
      IsoDate(kFirstNewestDay) + " to " + IsoDate(kLastNewestDay);
  if (row.date == newest) throw CsvError(row.file, row.line, reason);
  throw Error::Plain(kOverflow, reason);
}

bool Interrupted(const ImportOptions& options) {
  return options.interruption != nullptr && options.interruption->requested();
}

void StopIfInterrupted(const ImportOptions& options) {
  if (Interrupted(options)) throw ImportInterrupted();
}

// The days an import has met, as a bitmap over a day number that needs no
// calendar arithmetic: a file sorted by code changes its day on every line.
class DaysMet {
 public:
  void Add(std::int32_t date) {
    const std::size_t slot = Slot(date);
    if (slot >= met_.size()) met_.resize(slot + 1, false);
    met_[slot] = true;
    first_ = std::min(first_, slot);
  }
  template <typename Visit>
  void ForEach(Visit visit) const {
    // The bitmap starts at year 0: the walk starts at the first day met.
    for (std::size_t slot = first_; slot < met_.size(); ++slot) {
      if (met_[slot]) {
        const auto year = static_cast<std::int32_t>(slot / 372),
                   rest = static_cast<std::int32_t>(slot % 372);
        visit(year * 10000 + (rest / 31 + 1) * 100 + rest % 31 + 1);
      }
    }
  }

 private:
  static std::size_t Slot(std::int32_t date) {
    return static_cast<std::size_t>(date / 10000) * 372 +
           static_cast<std::size_t>(date / 100 % 100 - 1) * 31 +
           static_cast<std::size_t>(date % 100 - 1);
  }
  std::vector<bool> met_;
  std::size_t first_ = std::numeric_limits<std::size_t>::max();
};

// The first of `codes` for a message, "1301, 1332, ... and 40 more".
std::string NamedCodes(const std::vector<int>& codes) {
  constexpr std::size_t kNamed = 20;
  std::string text;
  for (std::size_t i = 0; i < codes.size() && i < kNamed; ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(codes[i]);
  }
  if (codes.size() > kNamed) text += " and " + std::to_string(codes.size() - kNamed) + " more";
  return text;
}

// The rows of a daily file on their way from the thread that reads them.
struct RowBatch {
  static constexpr std::size_t kCapacity = std::size_t{1} << 16;
  std::vector<DailyRow> rows;
  void Add(const DailyRow& row) { rows.push_back(row); }
  bool full() const { return rows.size() >= kCapacity; }
  bool empty() const { return rows.empty(); }
};

// Hands batches of rows from the thread that reads a daily file to the
// thread that archives them, two batches taking turns: one is filled while
// the other is archived, so that reading and archiving overlap.
class BatchPipe {
 public:
  // Thrown on the reading side once the writing side has quit.
  struct Quitted {};

  // Reading side: the batch to fill.
  RowBatch& filling() { return *filling_; }
  // Reading side: sends the filled batch and takes the other one once it is
  // written.
  void Send() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (sent_ == nullptr && spare_ != nullptr) || quit_; });
    if (quit_) throw Quitted();
    sent_ = filling_;
    filling_ = spare_;
    spare_ = nullptr;
    changed_.notify_all();
  }
  // Reading side: the file is read (`error`: or its reading failed); the
  // batch being filled is sent last.
  void Close(std::exception_ptr error) {
    if (error == nullptr && !filling_->empty()) {
      try {
        Send();
      } catch (const Quitted&) {
      }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    error_ = error;
    changed_.notify_all();
  }

  // Writing side: the next filled batch, or nullptr after the last one.
  // Rethrows the reading side's error. Asks `stop` a few times a second
  // while it waits, and throws ImportInterrupted once it says so.
  RowBatch* Next(const std::function<bool()>& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!changed_.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return sent_ != nullptr || closed_; })) {
      if (stop()) throw ImportInterrupted();
    }
    if (sent_ == nullptr && error_ != nullptr) {
      // The reading side may have seen the stop first: it ended with ReadingStopped.
      if (stop()) throw ImportInterrupted();
      std::rethrow_exception(error_);
    }
    return sent_;
  }
  // Writing side: `batch` (from Next) is archived.
  void Written(RowBatch* batch) {
    batch->rows.clear();
    const std::lock_guard<std::mutex> lock(mutex_);
    sent_ = nullptr;
    spare_ = batch;
    changed_.notify_all();
  }
  // Writing side: stops the reading side at its next Send.
  void Quit() {
    const std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    changed_.notify_all();
  }

 private:
  RowBatch first_, second_;
  RowBatch* filling_ = &first_;  // the reading side's alone
  std::mutex mutex_;
  std::condition_variable changed_;
  RowBatch* sent_ = nullptr;    // guarded by mutex_
  RowBatch* spare_ = &second_;  // guarded by mutex_
  bool closed_ = false;         // guarded by mutex_
  bool quit_ = false;           // guarded by mutex_
  std::exception_ptr error_;    // guarded by mutex_
};

// Reads `file` on a thread of its own into `pipe`; *read holds what it
// learnt once the thread is joined.
std::thread ReadInto(BatchPipe& pipe, const std::filesystem::path& file,
                     const ImportOptions& options, Progress& progress, Unstorable unstorable,
                     EmptyAnswer empty, DailyFileSummary* read) {
  return std::thread([&pipe, &file, &options, &progress, unstorable, empty, read] {
    std::exception_ptr error;
    try {
      *read = ReadDailyFile(
          file,
          [&](const DailyRow& row) {
            pipe.filling().Add(row);
            if (pipe.filling().full()) pipe.Send();
          },
          &progress, unstorable, [&options] { return Interrupted(options); }, empty);
    } catch (const BatchPipe::Quitted&) {
    } catch (...) {
      error = std::current_exception();
    }
    pipe.Close(error);
  });
}

// What an import learns of the daily files' bars, for the checks after them.
struct DailyFindings {
  TouchedMonths touched;  // the codes and months of the bars
  LeftOutCodes left_out;  // the lines the store cannot hold
};

// Puts the bars of every daily file into `archive`, the trading days with
// them; `found` takes what the checks need.
void ArchiveDailyFiles(MarketArchive& archive, const ImportOptions& options, ImportSummary& summary,
                       NewestRow& newest, DailyFindings& found, Progress& progress) {
  const Unstorable unstorable{options.lenient, &summary.warnings};
  DaysMet days;
  // An evening's file fits in one batch and goes straight into the archive;
  // larger imports are put aside in runs and written code by code at the end.
  std::optional<BarRuns> runs;
  BarBatch bars(options.batch_bars);
  // Puts `bars` into the archive, or aside when there are many.
  const auto archive_bars = [&](bool last) {
    if (runs || !last) {
      if (!runs) runs.emplace(archive.path().parent_path(), *options.file_system);
      runs->Add(bars);
    } else {
      summary.changed_bars += archive.Write(bars);
    }
  };
  for (const std::filesystem::path& file : options.daily_files) {
    archive.AddSource(file.string());
    BatchPipe pipe;
    DailyFileSummary read;
    FileDays file_days;
    // The data service's answer for a holiday adds nothing to an archive
    // (and makes no store of its own).
    std::thread reader =
        ReadInto(pipe, file, options, progress, unstorable,
                 summary.refreshed ? EmptyAnswer::kNoBars : EmptyAnswer::kFault, &read);
    try {
      while (RowBatch* batch = pipe.Next([&options] { return Interrupted(options); })) {
        StopIfInterrupted(options);
        for (const DailyRow& row : batch->rows) {
          if (!file_days.Insert(row.code, row.date)) {
            throw CsvError(file, row.line,
                           "a second bar of code " + std::to_string(row.code) + " on " +
                               IsoDate(row.date) + " in this file");
          }
          days.Add(row.date);
          found.touched.Add(row.code, row.date);
          if (options.end_date != 0 && row.date > options.end_date) {
            ++summary.rows_after_end;
          } else if (row.date > newest.date) {
            newest = {row.date, file, row.line};
          }
          bars.Add(row.code, {row.date, row.bar});
          if (bars.full()) archive_bars(false);
        }
        pipe.Written(batch);
      }
    } catch (...) {
      pipe.Quit();
      reader.join();
      throw;
    }
    reader.join();
    summary.rows += read.bars;
    found.left_out.Merge(read.left_out);
  }
  archive_bars(true);
  if (runs) {
    runs->ForEachCode([&](int code, std::vector<DatedBar>& code_bars) {
      progress.Update("archiving", static_cast<std::size_t>(code), kArchiveCodes - 1);
      StopIfInterrupted(options);
      summary.changed_bars += archive.WriteCode(code, code_bars);
    });
  }
  days.ForEach([&](std::int32_t date) { archive.PutTradingDay(date); });
}

// Puts the listing's instruments and the daily files' bars into `archive`;
// returns where the newest bar up to options.end_date stands.
NewestRow ArchiveInputs(MarketArchive& archive, const ImportOptions& options,
                        const std::vector<Listing>& listings, const LeftOutCodes& listing_left_out,
                        const std::vector<InstrumentDetail>& details, ImportSummary& summary,
                        Progress& progress) {
  for (const Listing& listing : listings) {
    archive.PutInstrument({listing.code, listing.name, listing.market});
  }
  for (const InstrumentDetail& detail : details) archive.PutInstrumentDetails(detail);
  // A code new to the archive is new to the listing and the daily files alike.
  const std::vector<std::string> warned = archive.WarnedCodes();
  WarnOfLeftOut(archive, options.listing_file.string(), listing_left_out, warned, summary.warnings,
                nullptr);
  NewestRow newest;
  DailyFindings found;
  ArchiveDailyFiles(archive, options, summary, newest, found, progress);
  WarnOfLeftOut(archive, "daily bars", found.left_out, warned, summary.warnings,
                &summary.left_out_note);
  WarnOfDataFaults(archive, found.touched, summary.warnings);
  return newest;
}

// Builds the store in `store` from the archive's bars up to options.end_date,
// of the store generation `generation`; returns the files it wrote, as paths
// relative to `store`.
std::unordered_set<std::string> BuildStore(const MarketArchive& archive,
                                           const std::filesystem::path& store,
                                           const ImportOptions& options, const NewestRow& newest,
                                           std::int64_t generation, ImportSummary& summary,
                                           Progress& progress) {
  FileSystem& file_system = *options.file_system;
  const std::vector<std::int32_t> data_days = archive.TradingDays(options.end_date);
  if (data_days.empty()) {
    throw Error::Plain(kInputPastEndOfFile, archive.path().string() + " has no bar on or before " +
                                                IsoDate(options.end_date));
  }
  CheckNewestDay(data_days.back(), newest);
  const StoreCalendar calendar = CalendarOfDays(data_days);
  const std::vector<std::int32_t>& days = calendar.trading_days;
  summary.newest_date = days[calendar.newest_day];
  for (const CalendarSlot& slot : calendar.frames[kDayFrame]) {
    if (slot.date >= data_days.front()) {
      summary.oldest_daily_date = slot.date;
      break;
    }
  }

  WriteStoreBase(store, file_system);
  WriteCalendarFiles(store, calendar, file_system);
  ListingBuilder listing(archive.Instruments());
  std::unordered_set<std::string> written = {"comtype.tbl", "date.day", "DATE.WEK", "DATE.MON"};
  const auto wrote_bar_files = [&written](int code) {
    for (int frame = kDaily; frame <= kMonthly; ++frame) {
      written.insert(StockBarPath(frame, static_cast<float>(code)));
    }
  };
  std::vector<int> unlisted;
  std::vector<BarRecord> day_bars(days.size());
  const bool has_reference = archive.HasBars(kReferenceCode, options.end_date);
  std::optional<EqualWeightIndex> index;
  if (!has_reference) index.emplace(days);
  archive.ForEachInstrument(options.end_date, [&](int code, std::span<const DatedBar> bars) {
    progress.Update("writing bar files", static_cast<std::size_t>(code), 9999);
    StopIfInterrupted(options);
    std::fill(day_bars.begin(), day_bars.end(), BarRecord{});
    auto day = days.begin();
    for (const DatedBar& dated : bars) {
      day = std::lower_bound(day, days.end(), dated.date);
      day_bars[static_cast<std::size_t>(day - days.begin())] = dated.bar;
    }
    WriteBarFiles(store, code, calendar, day_bars, file_system);
    wrote_bar_files(code);
    ++summary.instruments;
    if (listing.AddTraded(code)) unlisted.push_back(code);
    if (code == kReferenceCode && bars.back().date != summary.newest_date) {
      summary.warnings.push_back("code 1001 has no bar on the newest day " +
                                 IsoDate(summary.newest_date) +
                                 "; the date list will select its last bar");
    }
    if (index) index->Add(bars);
  });
  if (!unlisted.empty()) {
    summary.warnings.push_back(
        std::to_string(unlisted.size()) +
        " codes without a line in the listing, named by their code: " + NamedCodes(unlisted));
  }
  if (index) {
    WriteBarFiles(store, kReferenceCode, calendar, index->Bars(), file_system);
    wrote_bar_files(kReferenceCode);
    ++summary.instruments;
    summary.synthesized_reference = true;
    listing.AddReferenceStandIn();
  }
  const std::vector<Listing> listings = std::move(listing).Listings();
  for (const Listing& entry : listings) {
    if (Utf8ToSjis(entry.name).size() > kListingNameBytes) ++summary.names_cut;
  }
  WriteListingFiles(store, listings, written, file_system);
  WriteFile(store / kStoreGenerationFile, StoreGenerationText(generation), file_system);
  written.insert(kStoreGenerationFile);
  return written;
}

// The folder of a working folder in which the next store is built: the
// store before the last one, whose files are written over in place, which
// costs the disk far less than new files and removing the old ones.
constexpr const char* kSpareStoreName = ".store-spare";
// Where a first archive of a folder that has a store is made.
constexpr const char* kNewArchiveName = ".market.sqlite.new";

// Throws the error of `err`, a failed call on `path` that was to `what`.
[[noreturn]] void FailOn(int err, const std::filesystem::path& path, const std::string& what) {
  throw ErrorFromErrno(err, path, "cannot " + what + ": " + std::strerror(err));
}

// Swaps the folders `a` and `b` in one step; throws when they stay as they were.
void ExchangeFolders(FileSystem& file_system, const std::filesystem::path& a,
                     const std::filesystem::path& b) {
  if (const int err = file_system.Exchange(a, b); err != 0) {
    FailOn(err, b, "put " + a.string() + " in place of " + b.string());
  }
}

// Removes every file below `folder` that is not in `kept` (paths relative to
// it): what an earlier store there held and this one does not.
void RemoveOtherFiles(const std::filesystem::path& folder,
                      const std::unordered_set<std::string>& kept, FileSystem& file_system) {
  namespace fs = std::filesystem;
  std::vector<fs::path> others;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && !it->is_symlink()) continue;
    if (!kept.contains(it->path().lexically_relative(folder).generic_string())) {
      others.push_back(it->path());
    }
  }
  for (const fs::path& path : others) {
    if (const int err = file_system.Remove(path); err != 0)
      FailOn(err, path, "remove " + path.string());
  }
}

// Removes `folder` with everything in it, as far as it can: a failed import
// cleaning up after itself, whose own error is the one to report.
void RemoveFolderTree(const std::filesystem::path& folder, FileSystem& file_system) {
  namespace fs = std::filesystem;
  std::vector<fs::path> folders = {folder};
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      folders.push_back(it->path());
    } else {
      file_system.Remove(it->path());
    }
  }
  // A folder comes before what it holds: removed in the reverse order.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) file_system.RemoveFolder(*it);
}

// Where a refresh's stores stand, for what a failure has to undo.
struct StoreSwap {
  bool exchanged = false;  // the new store is in place, the old one in the spare
  bool committed = false;  // the archive holds the new store's generation
};

// Puts the store built in `spare` in place of the store of the working
// folder `dir`, keeping its user lists, runs `commit` (the archive's), and
// points "driver" at the store; the old store becomes the spare. A failed
// swap throws before `commit`; a failed `commit` puts the old store back
// before it throws. `swap` follows each step.
void ReplaceStore(const std::filesystem::path& dir, const std::filesystem::path& spare,
                  std::unordered_set<std::string> kept, FileSystem& file_system,
                  const std::function<void()>& commit, StoreSwap& swap) {
  namespace fs = std::filesystem;
  const fs::path live = dir / "store";
  std::error_code ec;
  const bool has_live = fs::is_directory(live, ec);
  // A window or dovar7-cli holds this lock while it reads the store.
  std::optional<StoreLock> lock;
  if (has_live) {
    lock.emplace(live.string() + "/");
    for (const fs::directory_entry& entry : fs::directory_iterator(live)) {
      std::string lower = entry.path().filename().string();
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string name = entry.path().filename().string();
      if (lower.starts_with("myfund") && lower.ends_with(".txt") && entry.is_regular_file() &&
          !kept.contains(name)) {
        fs::copy_file(entry.path(), spare / name, fs::copy_options::overwrite_existing);
        kept.insert(name);
      }
    }
  }
  RemoveOtherFiles(spare, kept, file_system);
  const std::string driver = DriverText("store");
  const fs::path driver_path = dir / "driver";
  if (has_live) {
    ExchangeFolders(file_system, spare, live);
  } else if (const int err = file_system.Rename(spare, live); err != 0) {
    FailOn(err, live, "rename " + spare.string() + " to " + live.string());
  }
  swap.exchanged = true;
  try {
    commit();
  } catch (...) {
    // The archive stays as it was: so does the store.
    const int err = has_live ? file_system.Exchange(spare, live) : file_system.Rename(live, spare);
    if (err == 0) swap.exchanged = false;
    throw;
  }
  swap.committed = true;
  std::string old_driver;
  try {
    old_driver = ReadWholeFile(driver_path);
  } catch (const CsvError&) {
  }
  if (old_driver != driver) {
    const fs::path next = dir / ".driver.new";
    WriteFile(next, driver, file_system);
    if (const int err = file_system.Rename(next, driver_path); err != 0) {
      FailOn(err, driver_path, "rename " + next.string() + " to " + driver_path.string());
    }
  }
}

// Puts back the store that the archive of `dir` gave (of `generation`) where
// a refresh was stopped after it swapped its store in and before the archive
// committed: the store it swapped out lies in `spare`. Where the spare holds
// another, the import's own rebuild of the store mends the folder. Returns
// true iff the two folders changed places.
bool PutBackArchivedStore(const std::filesystem::path& dir, const std::filesystem::path& spare,
                          std::int64_t generation, FileSystem& file_system) {
  const std::filesystem::path live = dir / "store";
  const std::optional<std::int64_t> live_generation = ReadStoreGeneration(live);
  if (!live_generation || *live_generation == generation) return false;
  if (ReadStoreGeneration(spare) != generation) return false;
  const StoreLock lock(live.string() + "/");
  ExchangeFolders(file_system, spare, live);
  return true;
}

}  // namespace

void WarnOfLeftOut(MarketArchive& archive, const std::string& what, const LeftOutCodes& left_out,
                   const std::vector<std::string>& warned, std::vector<std::string>& warnings,
                   std::string* note) {
  if (left_out.lines == 0) return;
  const std::vector<std::string> fresh = left_out.NewCodes(warned);
  for (const std::string& code : fresh) archive.PutWarnedCode(code);
  if (!fresh.empty()) {
    warnings.push_back(what + ": " + left_out.WarningOfNew(fresh));
  } else if (note != nullptr) {
    *note = what + ": " + left_out.WarningOfNew(fresh);
  }
}

void WarnOfDataFaults(MarketArchive& archive, const TouchedMonths& touched,
                      std::vector<std::string>& warnings) {
  const std::vector<DataWarning> found = CheckTouchedBars(archive, touched);
  constexpr std::size_t kTold = 20;
  for (std::size_t i = 0; i < found.size() && i < kTold; ++i) {
    warnings.push_back("code " + std::to_string(found[i].code) + " on " + IsoDate(found[i].date) +
                       ": " + found[i].text);
  }
  if (found.size() > kTold) {
    warnings.push_back(std::to_string(found.size() - kTold) +
                       " more faults of the data, kept in the archive with the others");
  }
}

ImportSummary ImportStore(const ImportOptions& options, Progress& progress) try {
  namespace fs = std::filesystem;
  const bool new_folder = StagingFolder::IsMissingOrEmptyFolder(options.out_dir);
  const fs::path archive_path = MarketArchive::PathIn(options.out_dir);
  // A folder or a link to nothing in the archive's place is named as such,
  // not taken for a store without an archive.
  if (!new_folder) CheckArchiveFile(archive_path);
  std::error_code ec;
  const bool has_archive = !new_folder && fs::is_regular_file(archive_path, ec);
  if (!new_folder && !has_archive) {
    if (!fs::is_directory(options.out_dir / "store", ec)) {
      throw Error::Plain(kPathFileAccessError,
                         options.out_dir.string() +
                             " holds no working folder to refresh; choose an empty or new folder",
                         options.out_dir);
    }
    if (!options.replace) {
      throw Error::Plain(kFileNotFound,
                         options.out_dir.string() + " holds a store without a market archive (" +
                             kArchiveFileName + "); --replace starts one from these files",
                         archive_path);
    }
  }
  if (options.daily_files.empty() && !has_archive) {
    throw Error::Plain(kFileNotFound,
                       "--daily is needed: " + options.out_dir.string() +
                           " has no market archive to build the store from",
                       archive_path);
  }
  ImportSummary summary;
  summary.removed_partials = StagingFolder::RemoveStale(options.out_dir);
  summary.refreshed = has_archive && !options.replace;
  std::vector<Listing> listings;
  LeftOutCodes listing_left_out;
  std::vector<InstrumentDetail> details;
  if (!options.listing_file.empty()) {
    progress.Show("reading " + options.listing_file.string());
    listings = ReadListingFile(options.listing_file, options.encoding, listing_left_out,
                               {options.lenient, &summary.warnings}, &details);
  }

  // Nothing is on disk before this point, so an interruption until here
  // needs no cleaning up.
  if (options.interruption != nullptr && !options.interruption->BeginWriting()) {
    throw ImportInterrupted();
  }
  if (new_folder) {
    StagingFolder staging(options.out_dir);
    {
      MarketArchive archive(staging.path() / kArchiveFileName, MarketArchive::Mode::kCreate);
      archive.Begin();
      const NewestRow newest =
          ArchiveInputs(archive, options, listings, listing_left_out, details, summary, progress);
      archive.SetStoreGeneration(1);
      BuildStore(archive, staging.path() / "store", options, newest, 1, summary, progress);
      WriteFile(staging.path() / "driver", DriverText("store"), *options.file_system);
      progress.Done();
      StopIfInterrupted(options);
      archive.Commit();
    }
    staging.Commit();
    return summary;
  }
  // One import at a time builds in the spare store.
  FileSystem& file_system = *options.file_system;
  const fs::path spare = options.out_dir / kSpareStoreName;
  const bool had_spare = fs::exists(fs::symlink_status(spare, ec));
  if (const int err = file_system.CreateFolders(spare); err != 0) {
    FailOn(err, spare, "create the folder " + spare.string());
  }
  const fs::path new_archive = options.out_dir / kNewArchiveName;
  std::optional<MarketArchive> archive;
  StoreSwap swap;
  try {
    std::optional<StoreLock> spare_lock;
    spare_lock.emplace(spare.string() + "/");
    if (!has_archive) fs::remove(new_archive);  // an interrupted first archive
    archive.emplace(has_archive ? archive_path : new_archive,
                    has_archive ? MarketArchive::Mode::kUpdate : MarketArchive::Mode::kCreate);
    if (has_archive &&
        PutBackArchivedStore(options.out_dir, spare, archive->StoreGeneration(), file_system)) {
      // The lock stayed with its folder, now the store in place: the import
      // builds in the folder that is the spare now, and the swap locks the other.
      StoreLock new_spare_lock(spare.string() + "/");
      spare_lock.reset();
      spare_lock.emplace(std::move(new_spare_lock));
    }
    archive->Begin();
    if (has_archive && options.replace) archive->Clear();
    const NewestRow newest =
        ArchiveInputs(*archive, options, listings, listing_left_out, details, summary, progress);
    if (summary.refreshed && summary.changed_bars == 0 && options.listing_file.empty() &&
        !options.daily_files.empty() && !archive->StoreBehind() &&
        ReadStoreGeneration(options.out_dir / "store") == archive->StoreGeneration()) {
      // Nothing to write: the transaction is rolled back, the spare left
      // as it was.
      const std::vector<std::int32_t> days = archive->TradingDays(options.end_date);
      summary.newest_date = days.empty() ? 0 : days.back();
      summary.nothing_new = true;
      archive.reset();
      if (!had_spare) RemoveFolderTree(spare, file_system);
      return summary;
    }
    const std::int64_t generation = archive->StoreGeneration() + 1;
    archive->SetStoreGeneration(generation);
    if (archive->StoreBehind()) archive->SetStoreBehind(false);
    std::unordered_set<std::string> kept =
        BuildStore(*archive, spare, options, newest, generation, summary, progress);
    progress.Done();
    StopIfInterrupted(options);
    ReplaceStore(
        options.out_dir, spare, std::move(kept), file_system,
        [&] {
          archive->Commit();
          archive.reset();
          if (has_archive) return;
          if (const int err = file_system.Rename(new_archive, archive_path); err != 0) {
            FailOn(err, archive_path,
                   "rename " + new_archive.string() + " to " + archive_path.string());
          }
        },
        swap);
  } catch (...) {
    archive.reset();  // rolls back what was not committed
    if (!has_archive && !swap.committed) file_system.Remove(new_archive);
    // A spare that holds the store the archive gave, the new one having
    // stayed in place, is what the next import puts back.
    if (!had_spare && (!swap.exchanged || swap.committed)) RemoveFolderTree(spare, file_system);
    throw;
  }
  return summary;
} catch (const std::filesystem::filesystem_error& e) {
  // The standard library's folder calls above report in a type of their own.
  throw ErrorFromFilesystem(e);
}

}  // namespace dovar7::tools
