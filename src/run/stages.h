#ifndef DOVAR7_RUN_STAGES_H_
#define DOVAR7_RUN_STAGES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/calendar.h"
#include "run/hit_facts.h"
#include "run/run_universe.h"
#include "signal/signal_scoring.h"
#include "store/bar_loader.h"
#include "store/bar_prefetch.h"
#include "store/session.h"

namespace dovar7 {

// The rule chain: the stage tests of each time frame, and the one walk that
// takes an instrument through them in their order. Every driver of a screen
// (the single-date run, the history) goes through RuleChain.

// The stage at which an instrument left the rule chain.
enum class Stage {
  kBelow1301,       // code below 1301: never screened
  kMonthlyHistory,  // fewer monthly bars before the month examined than required
  kMonthly,         // the months before did not all close above their open
  kWeeklyHistory,   // fewer weekly bars before the week examined than required
  kWeeklyPeak,      // the smoothed deviation did not peak at the S line or above
  kWeeklyDegree,    // the signal degree stood below the signal line
  kDaily,           // the day's close was not below the week's close
  kFiltered,        // a hit the run's HitFilter left out (borrowability, sector, turnover)
  kHit,
};
std::string_view StageName(Stage stage);  // "below-1301", "monthly-history", ...

// Why one universe record passed or failed; a field is empty where its stage
// was not reached.
struct Explanation {
  int record = 0;
  std::string code, name;  // as stored (name: all 20 characters)
  std::string full_name;   // the whole name from the market archive; empty without one
  Stage stage = Stage::kBelow1301;
  float month_slot = 0, week_slot = 0, day_slot = 0;
  std::optional<std::array<float, 3>> smoothed;                         // S(w-3), S(w-2), S(w-1)
  std::optional<float> signal_degree;                                   // at w-1
  std::optional<std::array<float, kSignalSeriesCount>> values, scores;  // at w-1
  std::optional<float> weekly_close;  // v, the adjusted weekly close at w-1
  std::optional<float> daily_close;   // adjusted daily close of the search day
  // What a short seller asks of the instrument, where a driver that shows it
  // filled it in: borrowability and sector always, the turnover from the
  // daily stage on.
  HitFacts facts;
};

// The classic thresholds of the stages: the defaults of RuleParameters.
constexpr int kLeastMonthsOfHistory = 4;  // monthly bars before the search month
constexpr int kRuleMonths = 3;            // months before the search month that must close up
constexpr int kLeastWeeksOfHistory = 50;  // weekly bars before the search week
constexpr float kLeastPeakS = 10;         // S(w-1) of the peak test
constexpr float kLeastSignalDegree = 90;  // signal degree at w-1 of the degree test

// The thresholds the stages apply, which the report pages state too; the
// defaults are the classic screen's, and a run with them writes what the
// classic program wrote.
struct RuleParameters {
  float signal_line = kLeastSignalDegree;     // the degree test's least signal degree (0-100)
  float s_line = kLeastPeakS;                 // the peak test's least S(w-1)
  int rising_months = kRuleMonths;            // months before the search month that close up
  int weekly_history = kLeastWeeksOfHistory;  // weekly bars before the search week

  // The monthly bars required before the search month: one more than the
  // months the rule reads, as the classic 4 for its 3.
  constexpr int months_of_history() const { return rising_months + 1; }

  bool operator==(const RuleParameters&) const = default;
};

static_assert(RuleParameters{}.months_of_history() == kLeastMonthsOfHistory);

// The bounds a RuleParameters must keep, so that every bar a stage reads lies
// in a series of 300 bars: the monthly rule reads `rising_months` months and
// the peak test three weeks before the search month or week.
constexpr int kMostRisingMonths = 12;
constexpr int kLeastWeeklyHistory = 3;
constexpr int kMostWeeklyHistory = kBarCount - 1;

// True iff every field of `rules` lies within its bounds (signal_line 0-100,
// s_line finite, rising_months 1-kMostRisingMonths, weekly_history
// kLeastWeeklyHistory-kMostWeeklyHistory).
bool AreValidRules(const RuleParameters& rules);

// The weekly peak test on the smoothed deviation S at weeks w-3, w-2, w-1:
// S peaked at w-2 and fell at w-1 while staying at `s_line` or more.
bool PassesPeakTest(float s_w3, float s_w2, float s_w1, float s_line);

// The weekly signal-degree test at w-1: `signal_line` or more.
bool PassesDegreeTest(float signal_degree, float signal_line);

// The monthly stage reads no volume, so the monthly bars are loaded without.
constexpr Volumes kMonthlyVolumes = Volumes::kSkip;

// The series that the weekly stage derives from one instrument's weekly bars:
// the smoothed deviation and the signal degree, each computed on first use
// and kept until Reset. Every series starts at zero for each instrument, so
// that no value of an earlier instrument can decide about a later one.
class WeeklyWork {
 public:
  // Forgets the series; call it whenever other weekly bars are loaded.
  // SignalDegreeAt is asked for no bar before `first_degree_bar` until the
  // next Reset.
  void Reset(int first_degree_bar = 0);
  // ScreenSmoothed13 of `weekly`: VolumeWeightedAverage, HighLowDeviation and
  // SmoothDeviation over 13 weeks.
  const SingleSeries& Smoothed(const BarSeries& weekly);
  // The signal degree of `weekly` computed at `evaluation_bar`, or at the
  // later bar of an earlier call since Reset (each bar's degree reads only the
  // bars up to it, so it is the same); with `keep_series` the nine series too
  // (signal_series()).
  const SingleSeries& SignalDegree(const BarSeries& weekly, float evaluation_bar, bool keep_series);
  // SignalDegree(weekly, evaluation_bar, false)[bar], with the nine series
  // computed once (ComputeSignalSeries, from the first bar Reset named) and
  // only `bar` scored: a history asks for a few weeks of each instrument.
  // Leaves signal_degree() as it was and signal_series() holding the series
  // of the latest such evaluation bar.
  // REQUIRES: `bar` is not before the first bar Reset named.
  float SignalDegreeAt(const BarSeries& weekly, float evaluation_bar, int bar);
  const SignalSeries& signal_series() const { return signal_series_; }
  const SingleSeries& average13() const { return average13_; }
  const SingleSeries& smoothed13() const { return smoothed13_; }
  const SingleSeries& signal_degree() const { return signal_degree_; }

 private:
  bool smoothed_ready_ = false;
  float degree_bar_ = -1;  // the evaluation bar of signal_degree_; -1 none
  bool series_kept_ = false;
  // The evaluation bar of signal_series_ as SignalDegreeAt computed it (-1
  // none), and the last bar it scores there (0: none).
  float series_bar_ = -1;
  int series_last_scored_ = 0;
  int first_degree_bar_ = 0;
  SingleSeries average13_{};    // ScreenAverage13
  SingleSeries deviation13_{};  // ScreenDeviation13
  SingleSeries smoothed13_{};   // ScreenSmoothed13
  SingleSeries signal_degree_{};
  SignalSeries signal_series_{};
};

// The monthly stage on the monthly bars: at least rules.months_of_history()
// bars before month_slot, and the rules.rising_months months before it each
// closed above their open.
std::optional<Stage> MonthlyStage(const BarSeries& monthly, float month_slot,
                                  const RuleParameters& rules);

// The weekly stage on the weekly bars: at least rules.weekly_history bars
// before week_slot, the peak test at w = week_slot against rules.s_line, and
// the degree test at w - 1 against rules.signal_line, with the signal
// degree computed at `evaluation_bar` (WeeklyWork::SignalDegree). Every series
// of the engine at a bar reads only the bars up to it, so any evaluation bar
// from week_slot on gives the same degree at w - 1: a driver screening many
// weeks of one instrument, latest first, computes it once. With `explain` the
// nine values and scores at w - 1 go into `why` too and the whole series of
// the degree is kept (WeeklyWork::signal_degree()); without, only w - 1 is
// scored. Sets why.weekly_close (v) when the stage passes.
std::optional<Stage> WeeklyStage(const BarSeries& weekly, float week_slot, float evaluation_bar,
                                 const RuleParameters& rules, WeeklyWork& work, bool explain,
                                 Explanation& why);

// The daily stage on the daily bars: the day has a close, below the weekly
// close `v`.
std::optional<Stage> DailyStage(const BarSeries& daily, float day_slot, float v, Explanation& why);

// One day on which the rule chain judges instruments.
struct ChainDay {
  RunSlots at;  // the slots of the day
  // The newest bar of the latest load made for this day: a load whose file
  // has no bar with open and high keeps it (LoadStockBars), so it is the one
  // state that passes from one instrument to the next, and it can differ from
  // day to day.
  float carried_last_bar = 0;
  // The stage at which the instrument last walked left the chain, and what
  // the stages examined (record, code and name are the driver's to fill).
  Explanation why;
  // The thresholds the day is judged by; none: the chain's own. Days of one
  // walk that differ only here are the variants of a rule study: they share
  // every load and series, and each keeps its own carried newest bar, so
  // each is judged as a walk of its own would judge it.
  const RuleParameters* rules = nullptr;
};

// Takes instruments through the rule chain: below 1301 never screened, then
// the monthly stage, the weekly stage on series started afresh for each
// weekly load, and the daily stage against the weekly close v that the weekly
// stage handed over. Each time frame of an instrument is loaded into `load`
// once for all the days that reach its stage (again only for days whose
// carried newest bar gives other bars, where a file has no bar with open and
// high), so one day or three hundred are judged alike.
// What a RuleChain keeps beyond the stages' verdicts.
struct ChainKeeps {
  // The weekly stage's nine indicator values and band scores at w-1
  // (Explanation::values, scores), and the monthly and weekly bars of the
  // latest loads that passed their stage (RuleChain::monthly(), weekly()).
  bool explanation = false;
  // Every screened instrument's daily bars, as a load of their file on its
  // own gives them (RuleChain::daily()), whatever stage it reached.
  bool whole_daily = false;
};

class RuleChain {
 public:
  // Called for each day that reached a hit, with the daily bars it was
  // judged on and the day's index in the days walked.
  using OnHit = std::function<void(const BarSeries& daily, std::size_t day)>;

  // `read_ahead` holds the bar files of the screened records in the time
  // frames `read_ahead_frames`, in that order per record (BarFilesOfRun); a
  // time frame not among them is read where it is loaded. `keeps` says what
  // is kept beside the verdicts; `rules` are the thresholds every stage applies.
  // REQUIRES: AreValidRules(rules).
  RuleChain(Session& load, BarPrefetch& read_ahead, std::span<const std::int16_t> read_ahead_frames,
            ChainKeeps keeps, const RuleParameters& rules);

  // Walks the instrument load.code_text through the chain on each of `days`:
  // sets every day's why (its slots, the stage reached and what the stages
  // examined; record, code and name are left as they were) and
  // carried_last_bar, and calls on_hit for the days that hit.
  // Throws the loaders' errors (Error).
  void Walk(std::span<ChainDay> days, const OnHit& on_hit);

  // The monthly and weekly bars (split-adjusted) of the latest loads that
  // passed their stage, and the series the weekly stage derived from the
  // weekly ones; kept only with ChainKeeps::explanation.
  const BarSeries& monthly() const { return monthly_; }
  const BarSeries& weekly() const { return weekly_; }
  const WeeklyWork& work() const { return work_; }
  // With ChainKeeps::whole_daily: the daily bars of the screened instrument last
  // walked, loaded from a newest bar of 0. Valid until the next Walk.
  const BarSeries& daily() const { return load_.bars; }

 private:
  // Returns the number of loads made.
  template <typename Judge>
  int LoadForDays(std::span<ChainDay> all, std::int16_t time_frame, Volumes volumes,
                  const ReadAhead* read_ahead, const std::vector<std::size_t>& days, Judge judge);
  std::optional<ReadAhead> TakeReadAhead(std::int16_t time_frame, bool needed);
  const RuleParameters& RulesOf(const ChainDay& day) const {
    return day.rules != nullptr ? *day.rules : rules_;
  }

  Session& load_;
  BarPrefetch& read_ahead_;
  std::vector<std::int16_t> read_ahead_frames_;
  bool explain_;
  bool whole_daily_;
  RuleParameters rules_;
  WeeklyWork work_;
  BarSeries monthly_, weekly_;
  std::vector<std::size_t> all_days_, weekly_days_, daily_days_, group_, other_;
};

}  // namespace dovar7

#endif  // DOVAR7_RUN_STAGES_H_
