#ifndef DOVAR7_HISTORY_HISTORY_FILES_H_
#define DOVAR7_HISTORY_HISTORY_FILES_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/history_run.h"
#include "run/run_observer.h"

namespace dovar7 {

// The result file of one day of a history: "DOVar7.20261211.TXT".
std::string HistoryResultFileName(std::int32_t date);

// The returns of all hits at one horizon, from the unrounded values.
struct HorizonSummary {
  int horizon = 0;                     // trading days after the hit
  int count = 0;                       // hits with a return
  std::optional<double> mean, median;  // per cent; empty without a return
  std::optional<double> fell_percent;  // share of those hits whose return is below 0
  int excess_count = 0;                // hits with a return and an index return
  std::optional<double> mean_excess;   // mean of return minus index return
};
std::array<HorizonSummary, kHorizons.size()> SummarizeHorizons(const HistoryResult& result);

// The text of "history.csv": UTF-8 with a byte-order mark, CR LF, a header
// row, then one row per hit in the order of result.hits.
std::string FormatHistoryCsv(const HistoryResult& result);

// The text of "summary.csv": UTF-8 with a byte-order mark, CR LF; a table of
// the horizons (SummarizeHorizons), an empty line, and a table of the hits
// per day.
std::string FormatSummaryCsv(const HistoryResult& result);

// Writes the files of `result` into `dir` (created when missing): every day's
// result file, "history.csv" and "summary.csv". Each is written to a
// temporary file beside its place, all are flushed to disk together, and each
// is renamed into place; a file that already holds its bytes is not written
// again. Other files in `dir` are left alone. Yields to
// `observer` before the writing and before each rename but the first, and
// stops when it says so: returns false then, with whole files only (the
// temporaries are removed). Throws Error when a file cannot be written,
// std::filesystem::filesystem_error when `dir` cannot be created.
bool WriteHistoryFiles(const std::filesystem::path& dir, const HistoryResult& result,
                       RunObserver& observer);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_HISTORY_FILES_H_
