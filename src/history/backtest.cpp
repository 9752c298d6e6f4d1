#include "history/backtest.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "run/calendar.h"
#include "run/run_universe.h"
#include "run/screening_run.h"
#include "run/startup.h"
#include "util/bar_number.h"
#include "util/civil_date.h"
#include "util/error.h"

namespace dovar7 {
namespace {

// Passes a day's run on to the backtest's observer, but for the universe's
// progress (the day's progress is the backtest's own).
class DayObserver : public RunObserver {
 public:
  explicit DayObserver(RunObserver& observer) : observer_(observer) {}
  void ShowStatus(StatusLine line, std::string_view text) override {
    if (line == StatusLine::kLatestHit) observer_.ShowStatus(line, text);
  }
  bool ShowsStatus(StatusLine line) const override {
    return line == StatusLine::kLatestHit && observer_.ShowsStatus(line);
  }
  void ShowMessage(std::string_view title, std::string_view text) override {
    observer_.ShowMessage(title, text);
  }
  bool Yield() override { return observer_.Yield(); }

 private:
  RunObserver& observer_;
};

// Lends the working folder's whole names and instrument details to a day's
// store while it lives, so that the day's run names its hits with them and
// filters them by the details, and takes them back even when the run throws.
class LentFullNames {
 public:
  LentFullNames(Session& day, Session& owner) : day_(day), owner_(owner) {
    day_.full_names.swap(owner_.full_names);
    day_.details.swap(owner_.details);
  }
  ~LentFullNames() {
    day_.full_names.swap(owner_.full_names);
    day_.details.swap(owner_.details);
  }
  LentFullNames(const LentFullNames&) = delete;
  LentFullNames& operator=(const LentFullNames&) = delete;

 private:
  Session& day_;
  Session& owner_;
};

// A day screened whose hits wait for the days that measure them.
struct WaitingDay {
  std::size_t day = 0;                        // into each result's days
  std::size_t timeline_day = 0;               // into the timeline's days
  std::vector<std::vector<HistoryHit>> hits;  // by variant
};

// Days passed on the way to the range between two yields: the years before
// the range pass in seconds, but Ctrl-C need not wait for them.
constexpr std::size_t kPassedDaysPerYield = 64;

// The daily slot of `date` in the store's calendar; 0 when it has none.
int SlotOfDate(const CalendarTables& calendar, std::int32_t date) {
  for (int k = 1; k <= kBarCount; ++k) {
    if (calendar.day_date[static_cast<std::size_t>(k)] == date) return k;
  }
  return 0;
}

// The store of the timeline's current day, opened as a run opens it: its
// calendar loaded.
void OpenDay(StoreTimeline& timeline, Session& session, Session& day) {
  day.data_path = session.data_path;
  day.files = &timeline;
  day.bars = {};
  day.store_names.Clear();
  LoadStartupCalendar(day);
}

// Moves the slots of a hit measured on a day's store on by `shift`, from
// that store's slots to the result's.
void ShiftSlots(HistoryHit& hit, int shift) {
  hit.bars_from += shift;
  Trade& trade = hit.trade;
  trade.signal_slot += shift;
  if (trade.entry_slot != 0) trade.entry_slot += shift;
  if (trade.exit_slot != 0) trade.exit_slot += shift;
  for (TradeDay& day : trade.days) day.slot += shift;
}

// The backtests of RunBacktestVariants: the timeline moved on day by day,
// each day of the range screened on its store for every variant at once, and
// the hits measured once the store of a later day holds what followed them.
class BacktestRun {
 public:
  BacktestRun(StoreTimeline& timeline, Session& session, const BacktestRequest& request,
              std::span<const RuleParameters> variants, BacktestObserver& observer);
  std::vector<HistoryResult> Run();

 private:
  // Screens timeline day `d` on the current day's store and keeps its hits
  // waiting. Returns false when the backtest ends there: stopped, or without
  // a universe.
  bool ScreenDay(std::size_t d);
  // Measures the hits of `w`, and the baseline of its day, on the current
  // day's store, and puts them into the result.
  void MeasureDay(WaitingDay& w);
  // Keeps the closes of the reference instrument from `index` (the current
  // store's, `store_slot` the measured day) where the results have none yet.
  void KeepIndexCloses(const BarSeries& index, int store_slot, int shift);
  // The same-day baseline of daily slot `store_slot` of the current store, over
  // the universe of that store.
  std::array<std::optional<double>, kEventOffsets> BaselineOn(int store_slot);

  // The result's slot of timeline day `d`.
  int ResultSlot(std::size_t d) const { return static_cast<int>(d - numbered_) + 1; }
  // Sets `stopped` or the universe error on every result and returns them.
  std::vector<HistoryResult> Ended();
  // Returns true iff day `d` is the day to measure the oldest waiting day.
  bool Measures(std::size_t d) const {
    return !waiting_.empty() && (waiting_.front().timeline_day + lookahead_ <= d || d == end_);
  }

  StoreTimeline& timeline_;
  Session& session_;
  const BacktestRequest& request_;
  std::span<const RuleParameters> variants_;
  BacktestObserver& observer_;
  const std::vector<std::int32_t>& dates_;
  std::size_t lookahead_ = 0;
  std::size_t numbered_ = 0;            // the first timeline day a slot of the result counts
  std::size_t end_ = 0;                 // the last timeline day the backtest moves to
  std::vector<HistoryResult> results_;  // by variant
  CloseSeries index_closes_;            // shared by the results
  bool stopped_ = false;
  std::optional<Error> universe_error_;
  Session day_;   // the store of the current day
  Session load_;  // an instrument's daily bars there
  DayObserver day_observer_;
  DiscardingObserver discarding_;
  std::deque<WaitingDay> waiting_;
};

BacktestRun::BacktestRun(StoreTimeline& timeline, Session& session, const BacktestRequest& request,
                         std::span<const RuleParameters> variants, BacktestObserver& observer)
    : timeline_(timeline),
      session_(session),
      request_(request),
      variants_(variants),
      observer_(observer),
      dates_(timeline.days()),
      day_observer_(observer) {
  const std::size_t first = request.first_day, last = request.last_day;
  assert(first <= last && last < dates_.size());
  assert(!variants.empty());
  lookahead_ = static_cast<std::size_t>(BacktestLookahead(request.short_settings));
  numbered_ = first - std::min<std::size_t>(first, kHistoryDaysBefore);
  end_ = std::min(last + lookahead_, dates_.size() - 1);
  HistoryResult result;
  result.point_in_time = true;
  result.episode_gap = request.episode_gap;
  result.short_settings = request.short_settings;
  result.book_settings = request.book_settings;
  result.charges = request.charges;
  result.slot_dates.assign(dates_.begin() + static_cast<std::ptrdiff_t>(numbered_),
                           dates_.begin() + static_cast<std::ptrdiff_t>(end_ + 1));
  results_.assign(variants.size(), result);
  for (std::size_t v = 0; v < variants.size(); ++v) results_[v].rules = variants[v];
  index_closes_.assign(result.slot_dates.size(), std::nullopt);
  load_.data_path = session.data_path;
  load_.files = &timeline;
}

std::vector<HistoryResult> BacktestRun::Ended() {
  for (HistoryResult& result : results_) {
    result.stopped = stopped_;
    result.universe_error = universe_error_;
  }
  return std::move(results_);
}

std::vector<HistoryResult> BacktestRun::Run() {
  for (std::size_t d = 0; d <= end_; ++d) {
    const bool screened = d >= request_.first_day && d <= request_.last_day;
    if (!screened && !Measures(d)) {
      timeline_.PassTo(d);
      if (d % kPassedDaysPerYield == 0 && !observer_.Yield()) {
        stopped_ = true;
        return Ended();
      }
      continue;
    }
    timeline_.MoveTo(d);
    OpenDay(timeline_, session_, day_);
    if (screened && !ScreenDay(d)) return Ended();
    while (Measures(d)) {
      MeasureDay(waiting_.front());
      waiting_.pop_front();
    }
  }
  for (HistoryResult& result : results_) {
    result.index_closes = index_closes_;
    FinishHistory(result);
  }
  return std::move(results_);
}

bool BacktestRun::ScreenDay(std::size_t d) {
  RunRequest run;
  run.selected_index = SlotOfDate(day_.calendar, dates_[d]) - 1;
  assert(run.selected_index >= 0);  // the day's store ends on the day
  run.universe = request_.universe;
  run.filter = request_.filter;
  // What the weekly stage found for each hit.
  struct WeeklyFound {
    float signal_degree, smoothed, weekly_close;  // at w-1, S(w-1), v
  };
  std::vector<std::vector<WeeklyFound>> weekly(variants_.size());
  std::vector<RunResult> ran;
  {
    const LentFullNames names(day_, session_);
    ran = RunScreeningVariants(
        day_, run, variants_, day_observer_,
        [&](std::size_t v, const Hit&, const Explanation& why) {
          weekly[v].push_back({*why.signal_degree, (*why.smoothed)[2], *why.weekly_close});
        });
  }
  if (ran.front().stopped) {
    stopped_ = true;
    return false;
  }
  if (ran.front().universe_error) {
    universe_error_ = std::move(ran.front().universe_error);
    return false;
  }
  WaitingDay& w = waiting_.emplace_back();
  w.day = results_.front().days.size();
  w.timeline_day = d;
  w.hits.resize(variants_.size());
  for (std::size_t v = 0; v < variants_.size(); ++v) {
    HistoryResult& result = results_[v];
    RunResult& day = ran[v];
    for (std::size_t h = 0; h < day.hits.size(); ++h) {
      HistoryHit& hit = w.hits[v].emplace_back();
      hit.day = w.day;
      hit.hit = day.hits[h];
      const WeeklyFound& found = weekly[v][h];
      hit.signal_degree = found.signal_degree;
      hit.smoothed = found.smoothed;
      hit.weekly_close = found.weekly_close;
    }
    result.record_count = std::max(result.record_count, day.record_count);
    day.day_slot = static_cast<float>(ResultSlot(d));
    day.hits.clear();  // put back as they are measured, with the others of the day
    // The day stores' calendars run back before the archive's first day,
    // their bars do not.
    result.warm_up.push_back(
        IsWarmUpDay(day_.calendar, day.week_slot, variants_[v].weekly_history, dates_.front()) ? 1
                                                                                               : 0);
    result.days.push_back(std::move(day));
  }
  const std::size_t first = request_.first_day, last = request_.last_day;
  observer_.ShowDay(d - first + 1, last - first + 1, dates_[d]);
  return true;
}

void BacktestRun::MeasureDay(WaitingDay& w) {
  const CalendarTables& calendar = day_.calendar;
  const int store_slot = SlotOfDate(calendar, dates_[w.timeline_day]);
  const int shift =
      ResultSlot(w.timeline_day) - store_slot;  // from this store's slots to the result's
  const BarSeries index = LoadReferenceIndex(session_.data_path, &timeline_);
  KeepIndexCloses(index, store_slot, shift);
  // What followed a code's hit is the same for every variant that found it.
  std::map<std::string, const HistoryHit*> measured;
  for (std::vector<HistoryHit>& hits : w.hits) {
    for (HistoryHit& hit : hits) {
      if (const auto found = measured.find(hit.hit.code); found != measured.end()) {
        HistoryHit copy = *found->second;
        copy.hit = std::move(hit.hit);
        hit = std::move(copy);
        continue;
      }
      LoadDailyBars(load_, hit.hit.code);
      MeasureWhatFollowed(load_.bars, index, calendar, store_slot, request_.short_settings, hit);
      ShiftSlots(hit, shift);
      measured.emplace(hit.hit.code, &hit);
    }
  }
  const std::array<std::optional<double>, kEventOffsets> baseline = BaselineOn(store_slot);
  for (std::size_t v = 0; v < variants_.size(); ++v) {
    HistoryResult& result = results_[v];
    result.baseline.push_back(baseline);
    for (HistoryHit& hit : w.hits[v]) {
      result.days[hit.day].hits.push_back(hit.hit);
      result.hits.push_back(std::move(hit));
    }
  }
}

void BacktestRun::KeepIndexCloses(const BarSeries& index, int store_slot, int shift) {
  const int from = std::max(1, store_slot - kHistoryDaysBefore);
  const CloseSeries closes = DailyCloses(index, from, kBarCount);
  for (std::size_t k = 0; k < closes.size(); ++k) {
    const int at = from + static_cast<int>(k) + shift;
    if (at >= 1 && at <= static_cast<int>(index_closes_.size()) &&
        !index_closes_[static_cast<std::size_t>(at - 1)]) {
      index_closes_[static_cast<std::size_t>(at - 1)] = closes[k];
    }
  }
}

std::array<std::optional<double>, kEventOffsets> BacktestRun::BaselineOn(int store_slot) {
  std::optional<Error> error;
  const RecordFile universe =
      LoadRunUniverse(session_.data_path, request_.universe, discarding_, error, &timeline_);
  if (error) throw *error;
  SameDayBaseline baseline({store_slot}, universe.record_count());
  SjisConverter sjis;
  for (std::size_t i = 1; i <= universe.record_count(); ++i) {
    const std::string code = ReadUniverseCode(universe, i, sjis);
    if (!IsScreenedCode(code)) continue;
    LoadDailyBars(load_, code);
    baseline.Add(load_.bars);
  }
  baseline.Sum();
  return baseline.Means(0);
}

}  // namespace

int BacktestLookahead(const ShortSettings& settings) {
  return std::max(
      {kHorizons.back(), kMaxRiseDays, kEventDaysAfter, kHistoryDaysAfter, settings.hold});
}

HistoryResult RunBacktest(StoreTimeline& timeline, Session& session, const BacktestRequest& request,
                          BacktestObserver& observer) {
  return std::move(BacktestRun(timeline, session, request, std::span(&request.rules, 1), observer)
                       .Run()
                       .front());
}

std::vector<HistoryResult> RunBacktestVariants(StoreTimeline& timeline, Session& session,
                                               const BacktestRequest& request,
                                               std::span<const RuleParameters> variants,
                                               BacktestObserver& observer) {
  return BacktestRun(timeline, session, request, variants, observer).Run();
}

}  // namespace dovar7
