#ifndef DOVAR7_HISTORY_HISTORY_RUN_H_
#define DOVAR7_HISTORY_HISTORY_RUN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/short_simulation.h"
#include "history/track_record.h"
#include "run/run_observer.h"
#include "run/screening_run.h"
#include "run/stages.h"
#include "store/session.h"

namespace dovar7 {

inline constexpr int kMaxRiseDays = 20;
// Trading days of daily bars the history keeps around each hit, before and
// after the hit day, for its chart.
inline constexpr int kHistoryDaysBefore = 60;
inline constexpr int kHistoryDaysAfter = 20;

// The adjusted daily close of each slot of a range, empty where the slot has
// no close up to the newest bar.
using CloseSeries = std::vector<std::optional<float>>;

// One day of a hit's chart: the split-adjusted prices and the volume of a day
// the instrument traded. Floats, as the store keeps prices: a backtest of
// years keeps thousands of hits.
struct ChartBar {
  float open = 0, high = 0, low = 0, close = 0;
  float volume = 0;
  bool operator==(const ChartBar&) const = default;
};
// The chart bars of consecutive daily slots, empty where the slot has no
// close (ClosesOf's days: a day without a trade has none).
using ChartBars = std::vector<std::optional<ChartBar>>;

// One hit of a history with what followed it. Returns and rises are in per
// cent, unrounded; each is empty where the day it needs has no close.
struct HistoryHit {
  std::size_t day = 0;      // index into HistoryResult::days
  Hit hit;                  // as days[day].hits holds it
  float signal_degree = 0;  // at w-1
  float smoothed = 0;       // S(w-1)
  float weekly_close = 0;   // v, the adjusted weekly close at w-1 the daily stage fell below
  std::array<std::optional<double>, kHorizons.size()> ret;  // AdjClose(d+h) / AdjClose(d) - 1
  std::optional<double> max_rise;  // highest AdjHigh of d+1..d+20 / AdjClose(d) - 1
  std::array<std::optional<double>, kHorizons.size()> index_ret;  // the same of 1001
  // The instrument's daily bars of slots bars_from..bars_from + n - 1:
  // kHistoryDaysBefore days before the hit day to kHistoryDaysAfter after it,
  // within 1..300, as a load of its daily file on its own gives them. Copies
  // of the hit share them: a rule study puts one measured hit into every
  // variant that found it. Never null once measured.
  int bars_from = 1;
  std::shared_ptr<const ChartBars> bars;
  // Hits of one code less than the episode gap apart are one episode; its
  // first hit is the signal.
  int episode = 0;  // from 1, in the order the episodes start
  bool is_signal = false;
  // The same-day baseline of the hit's day at each horizon.
  std::array<std::optional<double>, kHorizons.size()> base;
  // The instrument's own changes around the hit day; shared by the copies of
  // a hit (a rule study's variants that found it), never null once measured.
  std::shared_ptr<const EventPath> path;
  Trade trade;  // the simulated short, traded on signals only
};

struct HistoryRequest {
  // Date list entries first_index..last_index; entry i is daily slot i + 1.
  int first_index = 0;
  int last_index = -1;
  UniverseChoice universe;
  RuleParameters rules;  // REQUIRES: AreValidRules(rules)
  // The hits kept, as a run of each day keeps them (RunRequest::filter).
  HitFilter filter;
  int episode_gap = 10;  // trading days
  // The first day of the store's bars where it is known (the first trading
  // day of the archive an imported store comes from), for the warm-up days;
  // 0: as far back as the store's calendar.
  std::int32_t first_bar_day = 0;
  ShortSettings short_settings;
  BookSettings book_settings;
  BookCharges charges;
};

struct HistoryResult {
  // A backtest: each day was screened on the store that ended that day
  // (RunBacktest), not on one store.
  bool point_in_time = false;
  bool stopped = false;  // the observer asked to stop: nothing to write
  // The universe could not be built (reported by the builder): nothing was
  // screened and nothing may be written.
  std::optional<Error> universe_error;
  double record_count = 0;  // universe records screened on every day
  // One per day, oldest first: each what RunScreening gives for that day.
  std::vector<RunResult> days;
  std::vector<HistoryHit> hits;  // in date order, then in the order found
  CloseSeries index_closes;      // of 1001, by daily slot from 1
  // The date YYYYMMDD of each of the result's own daily slots, slot k at
  // index k - 1; 0 for a slot without a date. Every slot the result holds
  // (days' day_slot, bars_from, the trades' and the equity's slots) counts
  // these: in a history the store's daily slots, in a backtest the trading
  // days of the archive from kHistoryDaysBefore days before the range.
  std::vector<std::int32_t> slot_dates;
  RuleParameters rules;  // the thresholds the days were screened with
  int episode_gap = 10;
  int signal_count = 0;  // hits that start an episode
  ShortSettings short_settings;
  BookSettings book_settings;
  BookCharges charges;
  // 1 for each day of `days` before the weekly stage could first fire: its
  // store held fewer than rules.weekly_history weekly bars before the day's
  // week, so no instrument could reach the weekly tests.
  std::vector<std::uint8_t> warm_up;
  // The same-day baseline of each day at each event offset (-20..20): the
  // mean change of every instrument screened with a close on the day. A
  // history sums it only where BaselineNeeds asks (every offset of a day
  // with a signal, the horizons of one with other hits); elsewhere it may be
  // empty.
  std::vector<std::array<std::optional<double>, kEventOffsets>> baseline;
  TrackRecord track;  // measured from the above once the history is done
};

// True iff no instrument could reach the weekly tests on a day of weekly slot
// `week_slot` of a store dated by `calendar`: fewer than `weekly_history`
// (RuleParameters::weekly_history) weekly slots before it are dated on or
// after `first_day` (YYYYMMDD: the first day with bars, where the store's
// calendar runs further back than its bars, as an imported store's and a
// backtest's day stores do ahead of the archive's first day), or the day has
// no week.
bool IsWarmUpDay(const CalendarTables& calendar, float week_slot, int weekly_history,
                 std::int32_t first_day = 0);

// Measures what followed the hit `outcome` on daily slot `slot` of `bars`
// (the instrument's split-adjusted daily bars) and `index` (those of 1001),
// dated by `calendar`: the returns and rise, the event path, the simulated
// short and the bars of its chart.
void MeasureWhatFollowed(const BarSeries& bars, const BarSeries& index,
                         const CalendarTables& calendar, int slot, const ShortSettings& settings,
                         HistoryHit& outcome);

// The adjusted closes of daily slots from..to of `bars` as a load of their
// file on its own gives them.
CloseSeries DailyCloses(const BarSeries& bars, int from, int to);

// The chart bars of daily slots from..to of `bars`, of the same days as
// DailyCloses: the adjusted open, high, low and close and the volume of each
// day with a close there.
ChartBars DailyChartBars(const BarSeries& bars, int from, int to);

// Loads the daily bars of `code` in `load` (its data_path and files set) as
// a load of their file on its own gives them, whatever bars it held.
void LoadDailyBars(Session& load, const std::string& code);

// The daily bars of the reference instrument (kReferenceCode), the market
// that hits are measured against, in the store at `data_path` read through
// `files` (nullptr: the folder's files).
BarSeries LoadReferenceIndex(const std::string& data_path, const StoreFiles* files);

// Where a history reports besides the status lines of a run.
class HistoryObserver : public RunObserver {
 public:
  // Called after each universe record: `done` of `total` records screened on
  // every day of the history.
  virtual void ShowProgress(double done, double total) = 0;
};

// Screens every day of the request in one pass over the universe: each
// instrument's files are loaded once per time frame, and every day is judged
// on them by the stages of the rule chain, with the same outcome as a
// separate RunScreening of that day (the state a run carries from one load to
// the next, the newest bar of a file without one, is carried for each day:
// RuleChain).
// Then measures what followed each hit on the instrument's and the reference
// instrument 1001's adjusted daily bars. The session must hold the store's
// data_path and calendar, and the bars of the calendar load. Shows the range
// in status line 0, then progress as a run does; yields once per record.
// Throws Error like RunScreening, and a plain Error 52 when two days of the
// range share a date (their result files would share a name).
// REQUIRES: 0 <= first_index <= last_index < 300.
HistoryResult RunHistory(Session& session, const HistoryRequest& request,
                         HistoryObserver& observer);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_HISTORY_RUN_H_
