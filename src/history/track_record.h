#ifndef DOVAR7_HISTORY_TRACK_RECORD_H_
#define DOVAR7_HISTORY_TRACK_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/short_book.h"
#include "history/short_simulation.h"
#include "store/bar_series.h"

namespace dovar7 {

struct HistoryResult;

// The yardsticks a history measures its hits against, and how sure a figure
// is: episodes of repeated hits, the same-day baseline of the universe, and
// intervals from a bootstrap that resamples whole days.

// The trading days after a hit at which the history measures what followed.
inline constexpr std::array<int, 4> kHorizons = {1, 5, 10, 20};

// Trading days around a signal that the event study follows.
inline constexpr int kEventDaysBefore = 20;
inline constexpr int kEventDaysAfter = 20;
inline constexpr int kEventOffsets = kEventDaysBefore + kEventDaysAfter + 1;
// Resamples of the day bootstrap, and the share of them outside an interval.
inline constexpr int kBootstrapResamples = 2000;
// Fewer signals than this are too few to judge the screen by.
inline constexpr int kFewestSignalsToJudge = 30;

// A percentage path around day slot `day`: entry t (0..40) is the change from
// the adjusted close of `day` to that of day + t - 20, in per cent; empty
// where either has no close (the later one counted up to the newest bar).
using EventPath = std::array<std::optional<double>, kEventOffsets>;
EventPath EventPathOf(const BarSeries& bars, int day);

// The change in per cent from `from` to `to`; empty where it is not a number.
std::optional<double> PercentChange(double to, double from);

// The offsets of a day at which a history needs the same-day baseline.
enum class BaselineNeed : std::uint8_t {
  kNone,         // a day without a hit
  kAtHorizons,   // a day with hits but no signal: their returns' horizons
  kEveryOffset,  // a day with a signal: every offset of the event study too
};

// Sums, for every day of a history, the changes of every instrument the
// history screened that have a close on the day and at the offset: the
// same-day baseline at each event offset (the horizons among them). The
// instruments' closes are kept as they are added and summed once the days
// that need a baseline are known.
class SameDayBaseline {
 public:
  // `day_slots`: the daily slot of each day of the history; room is made at
  // once for the closes of `instruments` instruments, so that adding as many
  // never moves the ones kept.
  explicit SameDayBaseline(std::vector<int> day_slots, std::size_t instruments = 0);
  // Keeps one instrument's daily bars, as a load of its file on its own
  // gives them, for Sum.
  void Add(const BarSeries& daily);
  // Sums the changes of the instruments added, in the order added: on day d
  // at the offsets needs[d] names (a day beyond `needs` at none), or on every
  // day at every offset. The kept closes are let go; Add starts over.
  void Sum(std::span<const BaselineNeed> needs);
  void Sum();
  // The mean change in per cent at offset `t` (-20..20) after day `day`
  // (an index into day_slots); empty where no instrument had one or the
  // offset was not summed.
  std::optional<double> Mean(std::size_t day, int t) const;
  // Mean(day, t) at every offset, -20 first.
  std::array<std::optional<double>, kEventOffsets> Means(std::size_t day) const;

 private:
  // The offsets summed, one more than the event study's so that the loop
  // over them runs in whole pairs; counts as doubles (exact far beyond any
  // universe), so that both sums take the same steps.
  static constexpr std::size_t kSummed = kEventOffsets + 1;
  std::vector<int> day_slots_;
  // Each instrument's row of closes over the slots the days reach, from
  // first_slot_ (the earliest day's slot - 20), width_ slots: the close
  // where the slot has a finite non-zero one (0 elsewhere), and 1 where it
  // counts at an offset (up to the newest bar).
  int first_slot_ = 0;
  std::size_t width_ = 0;
  std::vector<float> closes_;
  std::vector<std::uint8_t> counted_;
  std::vector<std::array<double, kSummed>> sums_, counts_;
};

// One value of one day, for a mean whose interval allows for the values of a
// day moving together.
struct DayValue {
  std::size_t day = 0;
  double value = 0;
};

// The mean of `values` and its 95 % interval from kBootstrapResamples
// resamples of whole days: each resample draws as many days as the values
// cover, with replacement, and takes the mean of all values of the days
// drawn; the interval runs from the 2.5th to the 97.5th percentile of those
// means. The draws come from a fixed seed, so the same values give the same
// interval. Empty without values.
struct MeanInterval {
  double mean = 0, low = 0, high = 0;
  int count = 0;
};
std::optional<MeanInterval> DayBootstrapMean(std::span<const DayValue> values);

// The days each resample of DayBootstrapMean draws, which depend on the
// number of days alone: kept for the latest number, so that the intervals of
// one set of days at several horizons or offsets draw them once.
class BootstrapDraws {
 public:
  // The draws of `days` days (> 0): those of resample r at r * days ..
  // r * days + days - 1, each an index into the days in day order.
  std::span<const std::uint32_t> For(std::size_t days);

 private:
  std::size_t days_ = 0;
  std::vector<std::uint32_t> drawn_;
};

// DayBootstrapMean, drawing through `draws`.
std::optional<MeanInterval> DayBootstrapMean(std::span<const DayValue> values,
                                             BootstrapDraws& draws);

// Numbers every episode: hits of one code less than `gap` trading days after
// the code's previous hit continue its episode; any other hit starts one and
// is its signal. `codes` and `day_slots` describe the hits in history order
// (date, then order found); returns each hit's episode, numbered from 1 in
// the order the episodes start, and sets `is_signal` for the signals.
std::vector<int> NumberEpisodes(std::span<const std::string> codes, std::span<const int> day_slots,
                                int gap, std::vector<bool>& is_signal);

// What a history's hits show, measured once for its files, page and summary.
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
// The event study: at each offset -20..20 from the signal day, the mean
// cumulative excess of the signals over the same-day baseline, with its
// interval; empty where no signal has a value.
using EventStudy = std::array<std::optional<MeanInterval>, kEventOffsets>;
// The simulated shorts of the signals, in the order of the hits, with their
// figures and the book that runs them as one account.
struct ShortRecord {
  std::vector<std::size_t> hits;  // index into result.hits of each trade
  std::vector<Trade> trades;
  TradeSummary summary;
  ShortBook book;  // the same trades run as one account
};
// One calendar year of a history, so that a screen that works in one regime
// and fails in another shows it: the days of the year and the hits on them.
struct YearSummary {
  int year = 0;
  int days = 0;          // days of the history in the year
  int hits = 0;          // hits on those days
  int signals = 0;       // of them, the first hits of their episodes
  int warm_up_days = 0;  // of the days, those before the weekly stage could first fire
  // The signals' returns at each horizon, as HorizonSummary measures them
  // for the whole history.
  std::array<HorizonSummary, kHorizons.size()> horizons;
  // The shorts of the year's signals: the completed ones counted, the open
  // ones apart.
  TradeSummary shorts;
};
struct TrackRecord {
  std::array<HorizonSummary, kHorizons.size()> signals, all;  // per horizon
  EventStudy events;
  ShortRecord shorts;
  std::vector<YearSummary> years;  // every year with a day of the history, oldest first
  const std::array<HorizonSummary, kHorizons.size()>& of(HitView view) const {
    return view == HitView::kSignals ? signals : all;
  }
};

std::array<HorizonSummary, kHorizons.size()> SummarizeHorizons(const HistoryResult& result,
                                                               HitView view = HitView::kAll);

EventStudy StudyEvents(const HistoryResult& result);

ShortRecord RecordShorts(const HistoryResult& result);

// One summary per calendar year of result.days (the year of a hit is that of
// its day), oldest first; a year without hits has zero counts and no means.
// `shorts` is RecordShorts(result): a trade counts in the year of its signal.
std::vector<YearSummary> SummarizeYears(const HistoryResult& result, const ShortRecord& shorts);

// All of the above, measured once.
TrackRecord MeasureTrackRecord(const HistoryResult& result);

// The offsets at which each day of `result` needs the same-day baseline, its
// hits numbered into episodes as FinishHistory numbers them: a day with a
// signal at every offset (the event study), one with other hits at the
// horizons, one without hits at none.
std::vector<BaselineNeed> BaselineNeeds(const HistoryResult& result);

// The finishing step of a history and of a backtest, once every day is
// screened and every hit measured: gives each hit the same-day baseline of
// its day at each horizon, numbers the episodes (hits dated by the day_slot
// of their day) with result.episode_gap, counts the signals and measures the
// track record.
// REQUIRES: result.baseline holds, for every day of result.days, the means
// at the offsets BaselineNeeds(result) names.
void FinishHistory(HistoryResult& result);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_TRACK_RECORD_H_
