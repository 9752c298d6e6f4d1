#ifndef DOVAR7_APP_SCREENING_RUN_H_
#define DOVAR7_APP_SCREENING_RUN_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_observer.h"
#include "signal/signal_scoring.h"
#include "store/search_universe.h"
#include "store/session.h"

namespace dovar7 {

// One sell candidate, as the result file lists it.
struct Hit {
  std::string code;              // the universe record's four code characters, as stored
  std::int16_t code_number = 0;  // numeric value of the code, rounded
  std::string name;              // first 10 characters of the name, blanks trimmed
  std::string market;            // market name (stocks) or market text (indices)
  float close = 0;               // unadjusted daily close of the search day
  double volume = 0;             // daily volume of the search day, rounded to tenths
  std::int16_t reserved = 0;     // the last field of a hit line; no step fills it
};

struct RunRequest {
  int selected_index = -1;  // the selected date list entry; -1: no date selected
  UniverseChoice universe;
};

struct RunResult {
  bool stopped = false;          // the observer asked to stop: no result file
  float day_slot = 0;            // daySlot: selected index + 1
  float week_slot = 0;           // WeekBarOfDay of day_slot, 0 when none
  float month_slot = 0;          // MonthBarOfDay of day_slot, 0 when none
  std::int32_t search_date = 0;  // DayDate of day_slot (0 for slot 0)
  double record_count = 0;       // universe records screened
  std::vector<Hit> hits;         // in the order found
};

// The stage at which an instrument left the rule chain.
enum class Stage {
  kBelow1301,       // code below 1301: never screened
  kMonthlyHistory,  // fewer than 4 monthly bars before the month examined
  kMonthly,         // the three months before did not all close above their open
  kWeeklyHistory,   // fewer than 50 weekly bars before the week examined
  kWeeklyPeak,      // the smoothed deviation did not peak at 10 or more
  kWeeklyDegree,    // the signal degree stood below 90
  kDaily,           // the day's close was not below the week's close
  kHit,
};
std::string_view StageName(Stage stage);  // "below-1301", "monthly-history", ...

// Why one universe record passed or failed; a field is empty where its stage
// was not reached.
struct Explanation {
  int record = 0;
  std::string code, name;  // as stored (name: all 20 characters)
  Stage stage = Stage::kBelow1301;
  float month_slot = 0, week_slot = 0, day_slot = 0;
  std::optional<std::array<float, 3>> smoothed;                         // S(w-3), S(w-2), S(w-1)
  std::optional<float> signal_degree;                                   // at w-1
  std::optional<std::array<float, kSignalSeriesCount>> values, scores;  // at w-1
  std::optional<float> weekly_close;  // v, the adjusted weekly close at w-1
  std::optional<float> daily_close;   // adjusted daily close of the search day
};

class ExplainSink {
 public:
  virtual ~ExplainSink() = default;
  virtual void Explain(const Explanation& explanation) = 0;
};

// The series one hit was screened on, as the run computed them. The
// references are valid only during HitSeriesSink::Collect.
struct HitSeries {
  const BarSeries& weekly;            // the weekly bars of the weekly stage, split-adjusted
  const SingleSeries& average13;      // ScreenAverage13
  const SingleSeries& smoothed13;     // ScreenSmoothed13, the smoothed deviation S
  const SingleSeries& signal_degree;  // written at bars 31..weekSlot
  const BarSeries& daily;             // the daily bars of the daily stage, split-adjusted
};

// Receives the series behind every hit, for a caller that shows them.
class HitSeriesSink {
 public:
  virtual ~HitSeriesSink() = default;
  // Called once per hit, after `hit` was added to the result; `why` holds the
  // values at w-1 (indicator values and band scores included).
  virtual void Collect(const Hit& hit, const Explanation& why, const HitSeries& series) = 0;
};

// The weekly peak test on the smoothed deviation S at weeks w-3, w-2, w-1:
// S peaked at w-2 and fell at w-1 while staying at 10 or more.
bool PassesPeakTest(float s_w3, float s_w2, float s_w1);

// The weekly signal-degree test at w-1: 90 or more.
bool PassesDegreeTest(float signal_degree);

// Screens the universe at the date list entry `request.selected_index`:
// shows the search date, builds the universe, and runs every record through
// the monthly, weekly and daily stages, reporting to `observer` (status lines
// 0-4, the yield point once per record) and, when given, to `explain` and
// `hit_series` (which costs a copy of the weekly bars per daily stage). The
// session must hold the store's data_path and calendar (ReadStartupFiles,
// LoadStartupCalendar). File errors of the loaders and lookups are thrown
// (Error); those of the universe builder are reported and the run goes on.
RunResult RunScreening(Session& session, const RunRequest& request, RunObserver& observer,
                       ExplainSink* explain = nullptr, HitSeriesSink* hit_series = nullptr);

}  // namespace dovar7

#endif  // DOVAR7_APP_SCREENING_RUN_H_
