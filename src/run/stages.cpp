#include "run/stages.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "indicators/high_low_deviation.h"
#include "indicators/smooth_deviation.h"
#include "indicators/volume_weighted_average.h"
#include "signal/signal_degree.h"
#include "util/bar_number.h"

namespace dovar7 {

std::string_view StageName(Stage stage) {
  switch (stage) {
    case Stage::kBelow1301:
      return "below-1301";
    case Stage::kMonthlyHistory:
      return "monthly-history";
    case Stage::kMonthly:
      return "monthly";
    case Stage::kWeeklyHistory:
      return "weekly-history";
    case Stage::kWeeklyPeak:
      return "weekly-peak";
    case Stage::kWeeklyDegree:
      return "weekly-degree";
    case Stage::kDaily:
      return "daily";
    case Stage::kFiltered:
      return "filtered";
    case Stage::kHit:
      return "hit";
  }
  return "";
}

bool AreValidRules(const RuleParameters& rules) {
  return rules.signal_line >= 0 && rules.signal_line <= 100 && std::isfinite(rules.s_line) &&
         rules.rising_months >= 1 && rules.rising_months <= kMostRisingMonths &&
         rules.weekly_history >= kLeastWeeklyHistory && rules.weekly_history <= kMostWeeklyHistory;
}

bool PassesPeakTest(float s_w3, float s_w2, float s_w1, float s_line) {
  return s_w1 >= s_line && s_w3 < s_w2 && s_w2 > s_w1;
}

bool PassesDegreeTest(float signal_degree, float signal_line) {
  return signal_degree >= signal_line;
}

void WeeklyWork::Reset(int first_degree_bar) {
  smoothed_ready_ = false;
  degree_bar_ = -1;
  series_bar_ = -1;
  first_degree_bar_ = first_degree_bar;
}

const SingleSeries& WeeklyWork::Smoothed(const BarSeries& weekly) {
  if (!smoothed_ready_) {
    average13_ = {};
    deviation13_ = {};
    smoothed13_ = {};
    VolumeWeightedAverage(weekly, 13, average13_);
    HighLowDeviation(weekly, 13, average13_, deviation13_);
    SmoothDeviation(weekly, 13, deviation13_, smoothed13_, 2, 12);
    smoothed_ready_ = true;
  }
  return smoothed13_;
}

const SingleSeries& WeeklyWork::SignalDegree(const BarSeries& weekly, float evaluation_bar,
                                             bool keep_series) {
  if (!(evaluation_bar <= degree_bar_) || (keep_series && !series_kept_)) {
    signal_degree_ = {};
    ComputeSignalDegree(weekly, signal_degree_, evaluation_bar,
                        keep_series ? &signal_series_ : nullptr);
    degree_bar_ = evaluation_bar;
    series_kept_ = keep_series;
  }
  return signal_degree_;
}

float WeeklyWork::SignalDegreeAt(const BarSeries& weekly, float evaluation_bar, int bar) {
  assert(bar >= first_degree_bar_);
  if (!(evaluation_bar <= series_bar_)) {
    series_last_scored_ =
        ComputeSignalSeries(weekly, evaluation_bar, signal_series_, first_degree_bar_)
            ? *BarNumber(evaluation_bar)
            : 0;
    series_bar_ = evaluation_bar;
    // The series now belong to this evaluation bar, not to signal_degree_'s.
    series_kept_ = false;
  }
  // A bar SignalDegree does not score keeps the zero it starts from.
  if (bar < kFirstSignalDegreeBar || bar > series_last_scored_) return 0;
  return dovar7::SignalDegreeAt(signal_series_, bar);
}

std::optional<Stage> MonthlyStage(const BarSeries& monthly, float month_slot,
                                  const RuleParameters& rules) {
  const int month = SlotIndex(month_slot);
  if (month_slot - monthly.first_bar < static_cast<float>(rules.months_of_history())) {
    return Stage::kMonthlyHistory;
  }
  for (int k = month - rules.rising_months; k <= month - 1; ++k) {
    if (!(monthly.adj_open[k] < monthly.adj_close[k])) return Stage::kMonthly;
  }
  return std::nullopt;
}

std::optional<Stage> WeeklyStage(const BarSeries& weekly, float week_slot, float evaluation_bar,
                                 const RuleParameters& rules, WeeklyWork& work, bool explain,
                                 Explanation& why) {
  const int week = SlotIndex(week_slot);
  if (week_slot - weekly.first_bar < static_cast<float>(rules.weekly_history)) {
    return Stage::kWeeklyHistory;
  }
  const SingleSeries& s = work.Smoothed(weekly);
  why.smoothed = {s[week - 3], s[week - 2], s[week - 1]};
  if (!PassesPeakTest(s[week - 3], s[week - 2], s[week - 1], rules.s_line)) {
    return Stage::kWeeklyPeak;
  }
  const float degree = explain ? work.SignalDegree(weekly, evaluation_bar, true)[week - 1]
                               : work.SignalDegreeAt(weekly, evaluation_bar, week - 1);
  why.signal_degree = degree;
  if (explain) {
    why.values = SignalValuesAt(work.signal_series(), week - 1);
    why.scores = BandScoresAt(work.signal_series(), week - 1);
  }
  if (!PassesDegreeTest(degree, rules.signal_line)) return Stage::kWeeklyDegree;
  why.weekly_close = weekly.adj_close[week - 1];
  return std::nullopt;
}

std::optional<Stage> DailyStage(const BarSeries& daily, float day_slot, float v, Explanation& why) {
  const int day = SlotIndex(day_slot);
  // A day without a close has nothing to compare. A day with a close is
  // compared even where it lies after last_bar (a partial newest bar with a
  // zero high or open).
  const bool has_close = HasClose(daily, day);
  if (has_close) why.daily_close = daily.adj_close[day];
  if (!(has_close && v > daily.adj_close[day])) return Stage::kDaily;
  return std::nullopt;
}

RuleChain::RuleChain(Session& load, BarPrefetch& read_ahead,
                     std::span<const std::int16_t> read_ahead_frames, ChainKeeps keeps,
                     const RuleParameters& rules)
    : load_(load),
      read_ahead_(read_ahead),
      read_ahead_frames_(read_ahead_frames.begin(), read_ahead_frames.end()),
      explain_(keeps.explanation),
      whole_daily_(keeps.whole_daily),
      rules_(rules) {
  assert(AreValidRules(rules));
}

std::optional<ReadAhead> RuleChain::TakeReadAhead(std::int16_t time_frame, bool needed) {
  if (std::find(read_ahead_frames_.begin(), read_ahead_frames_.end(), time_frame) ==
      read_ahead_frames_.end()) {
    return std::nullopt;
  }
  return read_ahead_.TakeNext(InstrumentBarPath(load_.code_text, time_frame), needed);
}

// Loads the instrument in `time_frame` once for `days` (indices into `all`)
// and calls judge(bars, days_judged) for the series each day would have
// loaded on its own. Days that carry one newest bar share one load. Otherwise
// a file with a bar with open and high gives one series for every day, and a
// file without one keeps each day's carried newest bar: it is loaded again
// for each carried value among the days (an empty or broken file, so this is
// rare). With `read_ahead`, every load of the file takes its bytes from there.
template <typename Judge>
int RuleChain::LoadForDays(std::span<ChainDay> all, std::int16_t time_frame, Volumes volumes,
                           const ReadAhead* read_ahead, const std::vector<std::size_t>& days,
                           Judge judge) {
  if (days.empty()) return 0;
  const float carried = all[days.front()].carried_last_bar;
  const bool one_carried = std::all_of(
      days.begin(), days.end(), [&](std::size_t d) { return all[d].carried_last_bar == carried; });
  load_.bars.last_bar = one_carried ? carried : 0;
  LoadInstrument(load_, time_frame, volumes, read_ahead);
  if (one_carried || load_.bars.last_bar != 0) {
    for (std::size_t d : days) all[d].carried_last_bar = load_.bars.last_bar;
    judge(load_.bars, days);
    return 1;
  }
  int loads = 1;
  std::vector<std::size_t> rest = days;
  while (!rest.empty()) {
    const float group_carried = all[rest.front()].carried_last_bar;
    group_.clear();
    other_.clear();
    for (std::size_t d : rest) {
      (all[d].carried_last_bar == group_carried ? group_ : other_).push_back(d);
    }
    load_.bars.last_bar = group_carried;
    LoadInstrument(load_, time_frame, volumes, read_ahead);
    ++loads;
    judge(load_.bars, group_);
    rest.swap(other_);
  }
  return loads;
}

void RuleChain::Walk(std::span<ChainDay> days, const OnHit& on_hit) {
  all_days_.clear();
  for (std::size_t d = 0; d < days.size(); ++d) {
    // What the stages fill, cleared field by field: a history clears it for
    // every day of every instrument.
    Explanation& why = days[d].why;
    why.stage = Stage::kBelow1301;
    why.smoothed.reset();
    why.signal_degree.reset();
    why.values.reset();
    why.scores.reset();
    why.weekly_close.reset();
    why.daily_close.reset();
    why.month_slot = days[d].at.month_slot;
    why.week_slot = days[d].at.week_slot;
    why.day_slot = days[d].at.day_slot;
    all_days_.push_back(d);
  }
  if (!IsScreenedCode(load_.code_text)) return;

  weekly_days_.clear();
  const std::optional<ReadAhead> monthly = TakeReadAhead(kMonthly, true);
  LoadForDays(days, kMonthly, kMonthlyVolumes, monthly ? &*monthly : nullptr, all_days_,
              [&](const BarSeries& bars, const std::vector<std::size_t>& group) {
                // The stage depends on the month and the thresholds alone,
                // and the days of a month come one after another.
                std::optional<float> month;
                const RuleParameters* rules = nullptr;
                std::optional<Stage> out;
                bool passed = false;
                for (std::size_t d : group) {
                  const float month_slot = days[d].at.month_slot;
                  if (month != month_slot || rules != &RulesOf(days[d])) {
                    month = month_slot;
                    rules = &RulesOf(days[d]);
                    out = MonthlyStage(bars, month_slot, *rules);
                  }
                  if (out) {
                    days[d].why.stage = *out;
                  } else {
                    weekly_days_.push_back(d);
                    passed = true;
                  }
                }
                if (explain_ && passed) monthly_ = bars;
              });
  std::sort(weekly_days_.begin(), weekly_days_.end());

  daily_days_.clear();
  const std::optional<ReadAhead> weekly = TakeReadAhead(kWeekly, !weekly_days_.empty());
  LoadForDays(days, kWeekly, Volumes::kRead, weekly ? &*weekly : nullptr, weekly_days_,
              [&](const BarSeries& bars, const std::vector<std::size_t>& group) {
                // The degree is asked for at w - 1 of the days' weeks alone.
                int first_week = kBarSlots;
                for (std::size_t d : group) {
                  first_week = std::min(first_week, SlotIndex(days[d].at.week_slot));
                }
                work_.Reset(first_week - 1);
                bool passed = false;
                // Latest week first: the signal degree computed for the first
                // day that needs it serves every earlier week.
                for (auto at = group.rbegin(); at != group.rend(); ++at) {
                  ChainDay& day = days[*at];
                  if (auto out = WeeklyStage(bars, day.at.week_slot, day.at.week_slot, RulesOf(day),
                                             work_, explain_, day.why)) {
                    day.why.stage = *out;
                    continue;
                  }
                  daily_days_.push_back(*at);
                  passed = true;
                }
                if (explain_ && passed) weekly_ = bars;
              });
  std::sort(daily_days_.begin(), daily_days_.end());

  const std::optional<ReadAhead> daily =
      TakeReadAhead(kDaily, !daily_days_.empty() || whole_daily_);
  const int daily_loads = LoadForDays(
      days, kDaily, Volumes::kRead, daily ? &*daily : nullptr, daily_days_,
      [&](const BarSeries& bars, const std::vector<std::size_t>& group) {
        for (std::size_t d : group) {
          ChainDay& day = days[d];
          if (auto out = DailyStage(bars, day.at.day_slot, *day.why.weekly_close, day.why)) {
            day.why.stage = *out;
            continue;
          }
          day.why.stage = Stage::kHit;
          on_hit(bars, d);
        }
      });
  // The daily bars as a load of their own gives them: those of a single load
  // whose newest bar the file gave are.
  if (whole_daily_ && !(daily_loads == 1 && NewestBarFromFile(load_.bars))) {
    load_.bars.last_bar = 0;
    LoadInstrument(load_, kDaily, Volumes::kRead, daily ? &*daily : nullptr);
  }
}

}  // namespace dovar7
