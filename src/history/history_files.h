#ifndef DOVAR7_HISTORY_HISTORY_FILES_H_
#define DOVAR7_HISTORY_HISTORY_FILES_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_run.h"
#include "history/short_simulation.h"
#include "history/track_record.h"
#include "run/run_observer.h"
#include "store/calendar_tables.h"

namespace dovar7 {

// The result file of one day of a history: "DOVar7.20261211.TXT".
std::string HistoryResultFileName(std::int32_t date);

// Which hits a summary counts: the signals (the first hit of each episode)
// or every hit.
enum class HitView { kSignals, kAll };
std::string_view HitViewName(HitView view);  // "signals", "all"

// The returns of the hits of a view at one horizon, from the unrounded
// values; the intervals come from DayBootstrapMean.
struct HorizonSummary {
  int horizon = 0;                           // trading days after the hit
  int count = 0;                             // hits with a return
  std::optional<double> mean, median;        // per cent; empty without a return
  std::optional<double> fell_percent;        // share of those hits whose return is below 0
  int base_count = 0;                        // hits with a return and a same-day baseline
  std::optional<double> mean_base;           // mean of the baseline
  std::optional<MeanInterval> excess_base;   // of return minus same-day baseline
  int excess_count = 0;                      // hits with a return and an index return
  std::optional<double> mean_excess;         // mean of return minus index return
  std::optional<MeanInterval> excess_index;  // the same with its interval
};
std::array<HorizonSummary, kHorizons.size()> SummarizeHorizons(const HistoryResult& result,
                                                               HitView view = HitView::kAll);

// The event study: at each offset -20..20 from the signal day, the mean
// cumulative excess of the signals over the same-day baseline, with its
// interval; empty where no signal has a value.
using EventStudy = std::array<std::optional<MeanInterval>, kEventOffsets>;
EventStudy StudyEvents(const HistoryResult& result);

// The simulated shorts of the signals, in the order of the hits, with the
// equity curve over the history and their figures.
struct ShortRecord {
  std::vector<std::size_t> hits;  // index into result.hits of each trade
  std::vector<Trade> trades;
  std::vector<EquityPoint> equity;
  TradeSummary summary;
};
ShortRecord RecordShorts(const HistoryResult& result);

// The text of "history.csv": UTF-8 with a byte-order mark, CR LF, a header
// row, then one row per hit in the order of result.hits.
std::string FormatHistoryCsv(const HistoryResult& result);

// The text of "summary.csv": UTF-8 with a byte-order mark, CR LF; one row per
// view and horizon (SummarizeHorizons), signals first.
std::string FormatSummaryCsv(const HistoryResult& result);

// The texts of "days.csv" (the hits and signals of each day), "events.csv"
// (StudyEvents), "trades.csv" (the simulated shorts) and "equity.csv" (their
// equity curve), each as "summary.csv" is written.
std::string FormatDaysCsv(const HistoryResult& result);
std::string FormatEventsCsv(const EventStudy& events);
std::string FormatTradesCsv(const HistoryResult& result, const ShortRecord& shorts,
                            const CalendarTables& calendar);
std::string FormatEquityCsv(const ShortRecord& shorts, const CalendarTables& calendar);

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
                       const CalendarTables& calendar, RunObserver& observer);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_HISTORY_FILES_H_
