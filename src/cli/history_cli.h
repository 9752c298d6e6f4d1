#ifndef DOVAR7_CLI_HISTORY_CLI_H_
#define DOVAR7_CLI_HISTORY_CLI_H_

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/backtest.h"
#include "history/history_run.h"
#include "history/rule_study.h"
#include "report/market_notes.h"
#include "store/session.h"
#include "util/file_system.h"

namespace dovar7 {

// The exit status of a history stopped by SIGINT or SIGTERM (128 + SIGINT).
inline constexpr int kInterruptedStatus = 130;

// `dovar7-cli --history DIR`: runs the history of `request` on the session
// (start-up and calendar done), writes its files and its report page
// "report.html" (naming the index and marking the hits near a data warning
// as `notes` say) into `dir` and, unless
// `quiet`, a short summary to `err`; on a terminal also a progress line with
// an estimate of the time left. SIGINT and SIGTERM are held while it runs and
// end it at the next record or file, so no file is left half written.
// Returns 0, or kInterruptedStatus when stopped. Before the run, with the
// folder locked, the files a history killed while renaming left in `dir` are
// put into place (CompleteFileBatch) and its other temporaries removed.
// Writes through `file_system`. Throws the errors of CompleteFileBatch,
// RunHistory and WriteHistoryFiles.
int RunHistoryCommand(Session& session, const HistoryRequest& request,
                      const std::filesystem::path& dir, const MarketNotes& notes, bool quiet,
                      std::ostream& err, bool err_is_terminal,
                      FileSystem& file_system = DefaultFileSystem());

// The summary that the command prints: the range and the hits, the verdict
// on the screen (VerdictSentence), per horizon the hits with a return, their
// mean and median, the share that fell and the mean excess over the same-day
// baseline and the index, the simulated short's trades, and the short book:
// its settings, its figures beside the index short's, its margin calls and
// ruin, and the charges no file was given for.
// `what` names the work: "history", "backtest".
std::string HistorySummaryText(const HistoryResult& result, const std::filesystem::path& dir,
                               std::string_view what = "history");

// `dovar7-cli --backtest DIR`: runs the backtest of `request` on `timeline`
// (the working folder's archive) and writes what RunHistoryCommand writes,
// with its progress: on a terminal a line with the day and an estimate of the
// time left, elsewhere a line a year. SIGINT and SIGTERM are held and end it
// at the next record, so no file is left half written. Returns 0, or
// kInterruptedStatus when stopped. Completes and clears `dir` first, as
// RunHistoryCommand does. Throws the errors of CompleteFileBatch,
// RunBacktest and WriteHistoryFiles.
int RunBacktestCommand(Session& session, StoreTimeline& timeline, const BacktestRequest& request,
                       const std::filesystem::path& dir, const MarketNotes& notes, bool quiet,
                       std::ostream& err, bool err_is_terminal,
                       FileSystem& file_system = DefaultFileSystem());

// The variants of a rule study and its walk forward.
struct StudyRequest {
  std::vector<Variation> variations;
  std::vector<RuleParameters> variants;           // VariantGrid of the variations
  std::optional<std::pair<int, int>> walk_years;  // in, out
  WalkCriterion criterion = WalkCriterion::kSharpe;
};

// The folder of a rule study's folder that holds each variant's own.
inline constexpr const char* kVariantsFolder = "variants";

// `dovar7-cli --backtest DIR --vary ...`: runs the backtest of `request` for
// every variant of `study` in one walk (RunBacktestVariants), finishes the
// study (FinishStudy) and writes into `dir`: each variant's files, as
// RunBacktestCommand writes them, in "variants/FOLDER" (VariantFolder),
// "variants.csv", with a walk forward "walk_forward.csv" and
// "walk_equity.csv", and the study's page "report.html", all in one batch
// (all or none), and, unless `quiet`, a summary to `err`. Progress, signals
// and the folder's lock and completion as RunBacktestCommand.
int RunStudyCommand(Session& session, StoreTimeline& timeline, const BacktestRequest& request,
                    const StudyRequest& study, const std::filesystem::path& dir,
                    const MarketNotes& notes, bool quiet, std::ostream& err, bool err_is_terminal,
                    FileSystem& file_system = DefaultFileSystem());

// The summary RunStudyCommand prints: the variants and the range, the classic
// variant's verdict (or the first's) with the probability of overfitting,
// a line per variant, and the walk forward's figures beside the in-sample
// best's.
std::string StudySummaryText(const RuleStudy& study, const std::filesystem::path& dir);

}  // namespace dovar7

#endif  // DOVAR7_CLI_HISTORY_CLI_H_
