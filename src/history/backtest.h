#ifndef DOVAR7_HISTORY_BACKTEST_H_
#define DOVAR7_HISTORY_BACKTEST_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "history/history_run.h"
#include "store/session.h"
#include "store/store_timeline.h"

namespace dovar7 {

// A backtest screens each trading day of a range on the store that ended
// that day, as the importer would have built it from the market archive
// then: no bar, split or listing of a later day can decide a hit. What
// followed a hit is measured once the days it needs have come, on the store
// of the day that has them.

struct BacktestRequest {
  // The range, as indices into the timeline's days.
  std::size_t first_day = 0, last_day = 0;
  UniverseChoice universe;
  RuleParameters rules;  // REQUIRES: AreValidRules(rules)
  HitFilter filter;      // the hits each day's run keeps (RunRequest::filter)
  int episode_gap = 10;
  ShortSettings short_settings;
  BookSettings book_settings;
  BookCharges charges;
};

// Where a backtest reports besides the status lines of each day's run.
class BacktestObserver : public RunObserver {
 public:
  // Called after each day of the range: `done` of `total` days screened, the
  // last of them `date`.
  virtual void ShowDay(std::size_t done, std::size_t total, std::int32_t date) = 0;
};

// The trading days after a hit that its measures need: the longest horizon,
// the event study, the chart and the simulated short's holding days.
int BacktestLookahead(const ShortSettings& settings);

// Screens every day of the range on `timeline` (moved on from where it
// stands; it must not stand past the range's first day) and measures what
// followed each hit, as RunHistory does on one store, on the store
// BacktestLookahead days later (or the archive's last). The result's slots
// count the trading days of the archive from kHistoryDaysBefore days before
// the range (result.slot_dates). Each day's result is what RunScreening gives
// for it with `universe` on the store of that day, in the folder of
// session.data_path for the user lists; session.full_names name the hits.
// The baseline of a day takes the universe of the day it is measured on.
// Returns with `stopped` set when the observer asks to stop.
// Throws Error like RunScreening, and a plain Error for a range day the store's
// calendars cannot end on or a damaged archive.
// REQUIRES: first_day <= last_day < timeline.days().size().
HistoryResult RunBacktest(StoreTimeline& timeline, Session& session, const BacktestRequest& request,
                          BacktestObserver& observer);

// Runs the backtest of `request` once for each of `variants` (request.rules
// is not read) in one walk over the timeline: each day's store is opened and
// screened once for all of them (RunScreeningVariants), what followed a hit
// is measured once for every variant that found it, and the baseline once
// for all. Returns one result per variant, each what RunBacktest with its
// thresholds gives. The status lines name the first variant's hits.
// REQUIRES: !variants.empty(), AreValidRules of each, and RunBacktest's.
std::vector<HistoryResult> RunBacktestVariants(StoreTimeline& timeline, Session& session,
                                               const BacktestRequest& request,
                                               std::span<const RuleParameters> variants,
                                               BacktestObserver& observer);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_BACKTEST_H_
