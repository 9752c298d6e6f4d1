#ifndef DOVAR7_HISTORY_HISTORY_FILES_H_
#define DOVAR7_HISTORY_HISTORY_FILES_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/history_run.h"
#include "history/rule_study.h"
#include "history/short_book.h"
#include "history/short_simulation.h"
#include "history/track_record.h"
#include "run/run_observer.h"
#include "util/file_system.h"
#include "util/folder_lock.h"

namespace dovar7 {

// The result file of one day of a history: "DOVar7.20261211.TXT".
std::string HistoryResultFileName(std::int32_t date);

// The text of "history.csv": UTF-8 with a byte-order mark, CR LF, a header
// row, then one row per hit in the order of result.hits.
std::string FormatHistoryCsv(const HistoryResult& result);

// The text of "summary.csv": UTF-8 with a byte-order mark, CR LF; one row per
// view and horizon, signals first.
std::string FormatSummaryCsv(const TrackRecord& track);

// The texts of "days.csv" (the hits and signals of each day), "events.csv"
// (StudyEvents), "trades.csv" (the simulated shorts, with their prices in yen),
// "equity.csv" (the short book's days), "book.csv" (its positions in the
// order opened), "skipped.csv" (the signals it did not take, and why) and
// "book_figures.csv" (its figures and the index short's, of the whole history
// and then of each year), each as "summary.csv" is written. Slots are dated
// by result.slot_dates; yen have two decimals.
std::string FormatDaysCsv(const HistoryResult& result);
std::string FormatEventsCsv(const EventStudy& events);
std::string FormatTradesCsv(const HistoryResult& result, const ShortRecord& shorts);
std::string FormatEquityCsv(const ShortBook& book);
std::string FormatBookCsv(const HistoryResult& result, const ShortRecord& shorts);
std::string FormatSkippedCsv(const HistoryResult& result, const ShortRecord& shorts);
std::string FormatBookFiguresCsv(const ShortBook& book);

// The texts of a rule study's "variants.csv" (a row per variant in the
// grid's order: its thresholds, its signals and the verdict's 20-day excess
// with its interval, its book's figures), "walk_forward.csv" (a row per step
// of `walk`) and "walk_equity.csv" (its chained equity beside the in-sample
// best's, by date), each as "summary.csv" is written.
std::string FormatVariantsCsv(const RuleStudy& study);
std::string FormatWalkForwardCsv(const RuleStudy& study, const WalkForward& walk);
std::string FormatWalkEquityCsv(const WalkForward& walk);

// The date of daily slot `slot` of `result` as "YYYY-MM-DD" (result.slot_dates);
// "" for a slot outside them or without a date.
std::string IsoDateOfSlot(const HistoryResult& result, int slot);

// The page of a history in its folder.
constexpr const char* kHistoryPageName = "report.html";

// Creates the folder `dir` of a history when it is missing. Throws Error
// naming the part of the path that is a file, not a folder, or naming `dir`
// when it cannot be created otherwise.
void CreateHistoryFolder(const std::filesystem::path& dir);

// An advisory lock on the folder of a history, held while it lives, so that
// two histories never write one folder at once: their files would mix.
// Nothing is written to the folder for it.
class HistoryFolderLock {
 public:
  // Locks the folder `dir`, which must exist. The folder of the store at
  // `data_path` is locked already by the store's own lock and is not locked
  // twice. Throws Error 70 naming `dir` when another program holds it, and
  // the errors of opening the folder.
  HistoryFolderLock(const std::filesystem::path& dir, const std::string& data_path,
                    FileSystem& file_system = DefaultFileSystem());
  HistoryFolderLock(const HistoryFolderLock&) = delete;
  HistoryFolderLock& operator=(const HistoryFolderLock&) = delete;

 private:
  std::optional<FolderLock> lock_;  // none on the store's own folder
};

// Removes from `dir` the temporary files of the names a history or a rule
// study writes whose process is gone (left by one that was killed); returns
// how many.
int RemoveStaleHistoryTemporaries(const std::filesystem::path& dir);

// Writes the files of `result` into `dir` (created when missing): every day's
// result file, "history.csv", "summary.csv", "days.csv", "events.csv",
// "trades.csv", "equity.csv", "book.csv", "skipped.csv" and "book_figures.csv"
// (of result.track), then `page` as
// kHistoryPageName when it is not empty. All change together or none does:
// each is written to a temporary file in `dir`, and only when all are written
// and on disk are they renamed into place, the page last (a batch whose
// renames a kill cut short is completed by CompleteFileBatch of `dir`). A
// link at one of these names is replaced by a regular file, never written
// through. A file that already holds its bytes is not written again; other
// files in `dir` are left alone. Yields to `observer` before the writing and before the
// renames, and stops when it says so: returns false then, with `dir` as it
// was. Throws Error naming the file that cannot be written, with `dir` as it
// was and no temporary left. Writes through `file_system`.
bool WriteHistoryFiles(const std::filesystem::path& dir, const HistoryResult& result,
                       RunObserver& observer, std::string_view page = {},
                       FileSystem& file_system = DefaultFileSystem());

// Files by their paths relative to a folder, and their bytes.
using HistoryFileSet = std::vector<std::pair<std::string, std::string>>;

// The files WriteHistoryFiles writes for `result` and `page`, in its order.
HistoryFileSet HistoryFiles(const HistoryResult& result, std::string_view page);

// Writes `files` (paths relative to `dir`, whose folders exist) as
// WriteHistoryFiles writes its own: all or none, each renamed into place in
// the order given once all are on disk, a file that already holds its bytes
// left alone, the batch's list in `dir`.
bool WriteFileSet(const std::filesystem::path& dir, HistoryFileSet files, RunObserver& observer,
                  FileSystem& file_system = DefaultFileSystem());

// WriteFileSet of the sets `next` gives one after another until it gives
// none, as one batch, so that only one set's bytes are held at a time (the
// temporaries hold the others'). Yields to `observer` after each set.
bool WriteFileSets(const std::filesystem::path& dir,
                   const std::function<std::optional<HistoryFileSet>()>& next,
                   RunObserver& observer, FileSystem& file_system = DefaultFileSystem());

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_HISTORY_FILES_H_
