// Building a store from comma-separated daily bars and a listing.
#ifndef DOVAR7_TOOLS_IMPORT_CSV_IMPORT_H_
#define DOVAR7_TOOLS_IMPORT_CSV_IMPORT_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "import/csv_rows.h"
#include "import/csv_text.h"
#include "import/daily_file.h"
#include "import/data_checks.h"
#include "store/market_archive.h"
#include "storegen/progress.h"
#include "storegen/store_writer.h"

namespace dovar7::tools {

// Lets a signal stop an import so that nothing is left behind. The thread
// that receives the signal calls Request; the import asks before it creates
// its first folder and between its steps after that.
class Interruption {
 public:
  // Any thread; `signal` is the signal that asked. Returns true iff the
  // import has not created anything yet and never will: the process may then
  // end at once.
  bool Request(int signal = 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    requested_ = true;
    signal_ = signal;
    return !writing_;
  }
  // The import, before it creates its first folder: false once Request was
  // called, and then nothing may be created.
  bool BeginWriting() {
    const std::lock_guard<std::mutex> lock(mutex_);
    writing_ = !requested_;
    return writing_;
  }
  bool requested() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
  }
  int signal() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return signal_;
  }

 private:
  mutable std::mutex mutex_;
  bool requested_ = false;  // guarded by mutex_
  bool writing_ = false;    // guarded by mutex_
  int signal_ = 0;          // guarded by mutex_
};

// Thrown by ImportStore when an Interruption was requested; nothing is left.
class ImportInterrupted : public Error {
 public:
  ImportInterrupted()
      : Error(kUserInterrupt, {}, "interrupted; nothing was written", Wording::kPlain) {}
  // One that kept something, and says what.
  explicit ImportInterrupted(const std::string& message)
      : Error(kUserInterrupt, {}, message, Wording::kPlain) {}
};

struct ImportOptions {
  // The daily files, in the order given: a later file's bar of a code and day
  // replaces an earlier one's.
  std::vector<std::filesystem::path> daily_files;
  // The instrument list; none keeps the instruments the archive knows.
  std::filesystem::path listing_file;
  std::filesystem::path out_dir;
  TextEncoding encoding = TextEncoding::kAuto;
  // The newest day of the store (YYYYMMDD): bars after it stay in the archive
  // but not in the store. 0: the newest day of the archive.
  std::int32_t end_date = 0;
  // Start over from these files: the archive and store of out_dir are
  // replaced by ones made from them alone (its user lists "Myfund*.txt" and
  // everything else in the folder kept). Without it, a folder with an
  // archive is refreshed: the files' bars are added to it.
  bool replace = false;
  // Values the store cannot hold are warnings instead of errors (Unstorable).
  bool lenient = false;
  Interruption* interruption = nullptr;  // none when null
  // Bars gathered before they go into the archive or are put aside.
  std::size_t batch_bars = BarBatch::kCapacity;
  // What the import changes the working folder through: the store's files,
  // the spare store, the swap of the stores and "driver".
  FileSystem* file_system = &DefaultFileSystem();
};

struct ImportSummary {
  std::size_t rows = 0;                // bars read from the daily files
  bool refreshed = false;              // an existing archive was added to
  int instruments = 0;                 // instruments with bar files, 1001 included
  std::int32_t newest_date = 0;        // the newest trading day
  std::int32_t oldest_daily_date = 0;  // the oldest day of the date list with bars
  std::size_t rows_after_end = 0;      // bars of the files after options.end_date
  std::size_t names_cut = 0;           // names longer than the store's name field
  bool synthesized_reference = false;  // 1001 made from the other closes
  int removed_partials = 0;            // folders left beside out_dir by a killed import
  // Bars of the daily files that the archive did not hold as they are (new
  // days, or corrections).
  std::size_t changed_bars = 0;
  // A refresh that brought nothing: every bar of the files was archived as
  // it is, no listing was given, and the store is the one the archive gave.
  // Nothing was written; newest_date is the archive's newest day.
  bool nothing_new = false;
  std::vector<std::string> warnings;  // things worth telling the user
  // What the daily files left out, counted, when no code of it is new: the
  // codes were warned of by an earlier import ("daily bars: 12 lines of 3
  // codes the store cannot hold were left out (none new)").
  std::string left_out_note;
};

// Imports the daily files and the listing into the market archive of the
// working folder options.out_dir ("market.sqlite"; started when the folder
// has none) and builds the folder's store from the archive: "driver" naming
// out_dir/store/, and in the store "comtype.tbl", the three calendars (the
// trading days of the archive, padded with earlier weekdays, and running past
// the newest day over the following weekdays), the daily, weekly and monthly
// bar files, the master lists, "GYOSEKI.DAT", "INDEXA.csv" and the code
// tables that the market codes decide ("T0Code.Tbl" for every "T" market,
// "T1Code.Tbl", "T2Code.Tbl", "M0Code.Tbl", "TENCode.Tbl" for "J",
// "ETCCode.Tbl" for the regional markets). When the archive has no bars of
// the reference instrument 1001, it is made as an equal-weight index of all
// closes. The listing is read and checked before the daily files.
//
// All or nothing: the archive takes the files' bars in one transaction; the
// new store, which carries the archive's new store generation
// (store/store_generation.h), is built beside the folder's store and
// swapped in, and only then is the transaction committed (a failed commit
// swaps the old store back), so that an error or an interruption leaves the
// archive and the store as they were (a new folder: nothing at all, not
// even the parent folders of out_dir it created; a refresh: no spare store
// that was not there before). A refresh killed between the swap and the
// commit leaves a store its archive did not give: the next import first puts
// the archive's store back from the spare, or builds it again. The same
// files imported twice give the same store. A store in use by a screening
// run is not replaced (Error 70). A refresh whose files bring no bar the
// archive lacks (nor a listing) and whose store is the archive's own changes
// nothing at all (ImportSummary::nothing_new).
// Throws CsvError for a malformed input line or a file without a bar (a
// newest day outside the years the calendars can hold included),
// ImportInterrupted, and a plain Error for other faults (a damaged archive,
// a folder that cannot be written).
ImportSummary ImportStore(const ImportOptions& options, Progress& progress);

// Warns (onto `warnings`) of the codes in `left_out` (what `what` left out)
// that are not among `warned` (those the archive had warned of before this
// import), and has the archive remember them; `note`, when given, counts
// what was left out where nothing is new. Inside the import's transaction.
void WarnOfLeftOut(MarketArchive& archive, const std::string& what, const LeftOutCodes& left_out,
                   const std::vector<std::string>& warned, std::vector<std::string>& warnings,
                   std::string* note);

// Puts the faults the checks find in the bars `touched` into the archive,
// and those it did not keep yet onto `warnings` (the first 20, then a count).
// Inside the import's transaction.
void WarnOfDataFaults(MarketArchive& archive, const TouchedMonths& touched,
                      std::vector<std::string>& warnings);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_CSV_IMPORT_H_
