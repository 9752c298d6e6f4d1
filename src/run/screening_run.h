#ifndef DOVAR7_RUN_SCREENING_RUN_H_
#define DOVAR7_RUN_SCREENING_RUN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "run/calendar.h"
#include "run/hit.h"
#include "run/hit_filter.h"
#include "run/run_observer.h"
#include "run/stages.h"
#include "store/search_universe.h"
#include "store/session.h"
#include "util/error.h"

namespace dovar7 {

struct RunRequest {
  int selected_index = -1;  // the selected date list entry; -1: no date selected
  UniverseChoice universe;
  RuleParameters rules;  // REQUIRES: AreValidRules(rules)
  // The hits kept; a filter that reads borrowability or sector needs the
  // session's details (HitFilter::NeedsDetails), else it leaves out every hit.
  HitFilter filter;
};

struct RunResult {
  bool stopped = false;  // the observer asked to stop: no result file
  // The universe could not be built (reported by the builder): nothing was
  // screened and no result file may be written.
  std::optional<Error> universe_error;
  float day_slot = 0;            // daySlot: selected index + 1
  float week_slot = 0;           // WeekBarOfDay of day_slot, 0 when none
  float month_slot = 0;          // MonthBarOfDay of day_slot, 0 when none
  std::int32_t search_date = 0;  // DayDate of day_slot (0 for slot 0)
  double record_count = 0;       // universe records screened
  std::vector<Hit> hits;         // in the order found
  // Instruments that passed the daily stage and the request's filter left
  // out (Stage::kFiltered), and of them those whose borrowability the
  // archive does not say.
  int left_out = 0;
  int left_out_unknown_borrowability = 0;
};

// Receives why every universe record passed or failed.
class ExplainSink {
 public:
  virtual ~ExplainSink() = default;
  virtual void Explain(const Explanation& explanation) = 0;
};

// The series one hit was screened on, as the run computed them. The
// references are valid only during HitSeriesSink::Collect.
struct HitSeries {
  const BarSeries& monthly;           // the monthly bars of the monthly stage, split-adjusted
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
  // False for a sink that reads only `why` and the daily bars: the run then
  // keeps no monthly or weekly series for it (those of `series` are stale).
  virtual bool KeepsSeries() const { return true; }
};

// Screens the universe at the date list entry `request.selected_index`:
// shows the search date, builds the universe, and runs every record through
// the rule chain (RuleChain), reporting to `observer` (status lines 0-4, the
// yield point once per record) and, when given, to `explain` and
// `hit_series` (which costs a copy of the weekly bars per daily stage). The
// session must hold the store's data_path and calendar (ReadStartupFiles,
// LoadStartupCalendar). File errors of the loaders and lookups are thrown
// (Error). Those of the universe builder are reported by it: when only
// "KENKUBUN.TBL" could not be written the run screens the universe built;
// otherwise it ends at once with universe_error set.
RunResult RunScreening(Session& session, const RunRequest& request, RunObserver& observer,
                       ExplainSink* explain = nullptr, HitSeriesSink* hit_series = nullptr);

// Receives each hit of a screening of variants.
// `variant` indexes the variants given; `why` holds what the stages examined
// (the signal degree and S at w-1; no indicator values).
using VariantHitCallback =
    std::function<void(std::size_t variant, const Hit& hit, const Explanation& why)>;

// Screens the universe at `request.selected_index` as RunScreening does, once
// for each of `variants` (request.rules is not read), in one pass: every
// record is loaded once for all of them (RuleChain). Returns one result per
// variant, each what RunScreening with those thresholds gives: the same
// hits in the same order, with the same slots and counts (stopped and
// universe_error alike on every one). The status lines count and name the
// hits of the first variant; `on_hit`, when given, is called for every hit
// after it was added to its result.
// REQUIRES: !variants.empty(), AreValidRules of each.
std::vector<RunResult> RunScreeningVariants(Session& session, const RunRequest& request,
                                            std::span<const RuleParameters> variants,
                                            RunObserver& observer,
                                            const VariantHitCallback& on_hit = {});

}  // namespace dovar7

#endif  // DOVAR7_RUN_SCREENING_RUN_H_
