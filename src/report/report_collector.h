#ifndef DOVAR7_REPORT_REPORT_COLLECTOR_H_
#define DOVAR7_REPORT_REPORT_COLLECTOR_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/market_notes.h"
#include "run/screening_run.h"
#include "store/calendar_tables.h"
#include "store/search_universe.h"
#include "util/civil_date.h"
#include "util/json_writer.h"

namespace dovar7 {

// Weeks of weekly bars a hit's chart shows, the search week included (two years).
constexpr int kReportWeeks = 104;
// Trading days of daily bars a hit's chart shows, the search day included.
constexpr int kReportDays = 60;
// Months of monthly bars a hit's chart shows, the search month included.
constexpr int kReportMonths = 24;
// How far below the signal line (RuleParameters::signal_line) the signal
// degree of an instrument that failed only the degree test makes it worth
// watching: from 85 under the classic line of 90.
constexpr float kWatchBelowSignalLine = 5;

// The least signal degree of the watch list under `signal_line`: the line less
// kWatchBelowSignalLine, and never below 0.
float WatchDegree(float signal_line);

// Gathers, during a run, what the report page shows: the number of records
// that stopped at each stage, for every hit its values at w-1 and the chart
// series around the search day, taken from the run's own series, and the
// watch list: the records that missed only the daily rule, or the degree
// test with a signal degree of WatchDegree(rules.signal_line) or more.
// Pass it to RunScreening as both the explain and the hit-series sink.
class ReportCollector : public ExplainSink, public HitSeriesSink {
 public:
  // `calendar` dates the bars and must outlive the collector; every
  // explanation is passed on to `next` when given. `notes` name the index
  // and mark the hits near a data warning. `rules` are those of the run the
  // collector is given to, which the page states.
  explicit ReportCollector(const CalendarTables& calendar, ExplainSink* next = nullptr,
                           MarketNotes notes = {}, const RuleParameters& rules = {});

  void Explain(const Explanation& explanation) override;
  void Collect(const Hit& hit, const Explanation& why, const HitSeries& series) override;

  // Returns the report's data document (JSON, safe inside a script element)
  // for `result` of the run over `universe`:
  //   searchDate "YYYY-MM-DD" (empty without a date), daySlot, weekSlot,
  //   monthSlot, universe {category, caption, userList}, screened, hitCount,
  //   instruments (the records screened less those of the index
  //   kReferenceCode: the instruments the page counts),
  //   stages [{name, count}] in rule-chain order, indicators [9 names],
  //   thresholds {leastCode (kLeastScreenedCode), the rules in force:
  //               monthsOfHistory (months_of_history()), ruleMonths
  //               (rising_months), weeksOfHistory (weekly_history), peakS
  //               (s_line), signalDegree (signal_line), watchDegree
  //               (WatchDegree(signal_line))},
  //   chart {weeks (kReportWeeks), days (kReportDays), months (kReportMonths)},
  //   reference {code, name, kind}, warningReachDays (MarketNotesJson),
  //   hits [{number, code, name, market, close, volume, the facts (HitFactsJson),
  //          signalDegree,
  //          s [w-3, w-2, w-1], values [9], scores [9], weeklyClose, dailyClose,
  //          searchWeek, peakWeek, searchDay,
  //          decidingWeek (w-1, the week of signalDegree, s[2] and weeklyClose),
  //          searchMonth, ruleMonths [rising_months dates: the months before the
  //          search month, each closed above its open],
  //          months [[date, open, high, low, close]] (kReportMonths, ending at
  //          the search month),
  //          weeks [[date, open, high, low, close, average13, s, degree]],
  //          days [[date, open, high, low, close, volume]] (kReportDays
  //          trading days ending at the search day: the prices split-adjusted
  //          as the daily stage read them, the volume as traded, 0 on a day
  //          the instrument did not trade),
  //          warnings [{date, text}] (the data warnings of its code within
  //          kWarningReachDays trading days of the search day)}],
  //   watch [{number, code, name, rule ("daily" or "weekly-degree": the
  //           stage it stopped at), the facts (HitFactsJson: turnover20 null
  //           before the daily stage), signalDegree, s [w-3, w-2, w-1],
  //           weeklyClose, dailyClose}] in record order
  // A value the series do not hold for a week or month is null, as are the
  // closes of a watch entry that never reached the daily stage.
  std::string Json(const RunResult& result, const UniverseChoice& universe) const;

  int stage_count(Stage stage) const { return stage_counts_[static_cast<std::size_t>(stage)]; }

 private:
  const CalendarTables& calendar_;
  ExplainSink* next_;
  MarketNotes notes_;
  RuleParameters rules_;
  std::array<int, static_cast<std::size_t>(Stage::kHit) + 1> stage_counts_{};
  int index_records_ = 0;           // the records of kReferenceCode explained
  std::vector<std::string> hits_;   // the JSON object of each hit, in the order found
  std::vector<std::string> watch_;  // the JSON object of each watch entry, in record order
};

// Writes the members both report pages give a hit of what a short seller asks:
// borrow (BorrowabilityLabel), sector33 (the code, "" unknown), sector (its
// name, "" unknown) and turnover20 (AverageTurnover in yen, null unmeasured).
void HitFactsJson(JsonWriter& json, const HitFacts& facts);

// True iff the instrument of `e` missed a sell signal narrowly: it passed the
// weekly stage and failed only the daily rule, or passed the peak test and
// stopped at the degree test with `watch_degree` or more. The watch list.
bool IsWatched(const Explanation& e, float watch_degree);

// Writes the members both report pages state of what a run screened:
// universe {category, caption of the category, userList (the user list
// number)}, screened (`screened` records) and hitCount (`hit_count`).
void ScreenedJson(JsonWriter& json, const UniverseChoice& universe, double screened,
                  std::size_t hit_count);

}  // namespace dovar7

#endif  // DOVAR7_REPORT_REPORT_COLLECTOR_H_
