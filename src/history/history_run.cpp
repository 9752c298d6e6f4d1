#include "history/history_run.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "run/calendar.h"
#include "util/number_text.h"
#include "util/numeric_value.h"
#include "util/round_to_single.h"
#include "util/utf8.h"

namespace dovar7 {
namespace {

// Where one day of the history stands.
struct DayState {
  RunSlots slots;
  // The newest bar of the day's latest load: a load whose file has no bar
  // with open and high keeps it (LoadStockBars), so it is the one state that
  // passes from one instrument to the next, and it differs from day to day.
  float carried_last_bar = 0;
  IndexEntryFields index_fields;  // the run's one variable for index hits
  std::vector<HistoryHit> hits;
  // What the weekly stage of the current instrument left for the daily stage.
  float v = 0, smoothed = 0, signal_degree = 0;
};

// Loads the instrument of `load` in `time_frame` once for the days `days` and
// calls judge(bars, days_judged) for the series each day would have loaded.
// A file with a bar with open and high gives one series for every day. A file
// without one keeps each day's carried newest bar: it is loaded again for
// each carried value among the days (an empty or broken file, so this is rare).
// With `read_ahead`, every load of the file takes its bytes from there.
template <typename Judge>
void LoadForDays(Session& load, std::int16_t time_frame, Volumes volumes,
                 const ReadAhead* read_ahead, const std::vector<int>& days,
                 std::vector<DayState>& state, Judge judge) {
  if (days.empty()) return;
  load.bars.last_bar = 0;
  LoadInstrument(load, time_frame, volumes, read_ahead);
  if (load.bars.last_bar != 0) {
    for (int d : days) state[static_cast<std::size_t>(d)].carried_last_bar = load.bars.last_bar;
    judge(load.bars, days);
    return;
  }
  std::vector<int> rest = days;
  while (!rest.empty()) {
    const float carried = state[static_cast<std::size_t>(rest.front())].carried_last_bar;
    std::vector<int> group, other;
    for (int d : rest) {
      (state[static_cast<std::size_t>(d)].carried_last_bar == carried ? group : other).push_back(d);
    }
    load.bars.last_bar = carried;
    LoadInstrument(load, time_frame, volumes, read_ahead);
    judge(load.bars, group);
    rest.swap(other);
  }
}

// The change in per cent from `from` to `to`; empty where it is not a number.
std::optional<double> PercentChange(double to, float from) {
  if (from == 0) return std::nullopt;
  const double change = (to / static_cast<double>(from) - 1) * 100;
  if (!std::isfinite(change)) return std::nullopt;
  return change;
}

// Returns true iff slot `slot` lies in the bars loaded (up to the newest bar)
// and has a close.
bool HasCloseAhead(const BarSeries& bars, int slot) {
  return slot <= kBarCount && static_cast<float>(slot) <= bars.last_bar &&
         bars.raw_close[slot] != 0;
}

// The adjusted close of `day` that returns are measured from; empty where the
// day has no close.
std::optional<float> BaseClose(const BarSeries& bars, int day) {
  if (day < 1 || day > kBarCount || bars.raw_close[day] == 0) return std::nullopt;
  return bars.adj_close[day];
}

std::optional<double> ReturnAfter(const BarSeries& bars, int day, int days_ahead) {
  const std::optional<float> base = BaseClose(bars, day);
  if (!base || !HasCloseAhead(bars, day + days_ahead)) return std::nullopt;
  return PercentChange(bars.adj_close[day + days_ahead], *base);
}

// The highest adjusted high of the 20 days after `day` against its close;
// empty unless the 20th day ahead has a close.
std::optional<double> MaxRiseAfter(const BarSeries& bars, int day) {
  const std::optional<float> base = BaseClose(bars, day);
  if (!base || !HasCloseAhead(bars, day + kMaxRiseDays)) return std::nullopt;
  float highest = bars.adj_high[day + 1];
  for (int k = day + 2; k <= day + kMaxRiseDays; ++k) highest = std::max(highest, bars.adj_high[k]);
  return PercentChange(highest, *base);
}

int Slot(float slot) { return static_cast<int>(std::lround(slot)); }

}  // namespace

HistoryResult RunHistory(Session& session, const HistoryRequest& request,
                         HistoryObserver& observer) {
  HistoryResult result;
  const CalendarTables& calendar = session.calendar;
  const int first = std::clamp(request.first_index, 0, kBarCount - 1);
  const int last = std::clamp(request.last_index, first, kBarCount - 1);
  std::vector<DayState> state;
  std::map<std::int32_t, int> slot_of_date;
  for (int index = first; index <= last; ++index) {
    DayState day;
    day.slots = SlotsOfDay(calendar, index);
    day.carried_last_bar = session.bars.last_bar;
    const auto [at, added] = slot_of_date.emplace(day.slots.search_date, index + 1);
    if (!added) {
      throw std::runtime_error("the calendar lists the day " +
                               std::to_string(day.slots.search_date) + " at daily slots " +
                               std::to_string(at->second) + " and " + std::to_string(index + 1));
    }
    RunResult run;
    run.day_slot = day.slots.day_slot;
    run.week_slot = day.slots.week_slot;
    run.month_slot = day.slots.month_slot;
    run.search_date = day.slots.search_date;
    result.days.push_back(std::move(run));
    state.push_back(std::move(day));
  }
  observer.ShowStatus(0, "  検索日付：" + FormatShortDate(calendar.day_date_short[first + 1]) +
                             "〜" + FormatShortDate(calendar.day_date_short[last + 1]) + "  ﾎﾟｲﾝﾄ" +
                             NumberText(first + 1) + "〜" + NumberText(last + 1));

  // The run sees the store's folders as they are when it starts.
  session.store_names.Clear();
  const RecordFile universe =
      LoadRunUniverse(session.data_path, request.universe, observer, result.universe_error);
  if (result.universe_error) return result;
  const double n = static_cast<double>(universe.size_in_bytes()) / kUniverseRecordSize;
  result.record_count = n;
  for (RunResult& run : result.days) run.record_count = n;

  // The reference instrument's daily bars, for the returns of the market.
  Session index;
  index.data_path = session.data_path;
  index.code_text = "1001";
  index.code_value = 1001;
  LoadInstrument(index, kDaily);

  std::vector<int> all_days(state.size());
  for (std::size_t d = 0; d < state.size(); ++d) all_days[d] = static_cast<int>(d);
  Session load;
  load.data_path = session.data_path;
  // Nearly every instrument passes the monthly stage on some day, so its
  // weekly file is read ahead too.
  constexpr std::int16_t kLoads[] = {kMonthly, kWeekly};
  BarPrefetch bar_files(session.data_path, BarFilesOfRun(universe, kLoads));
  WeeklyWork work;
  SjisConverter sjis;
  MarketListing listing(session.data_path);  // "GYOSEKI.DAT", read once
  std::vector<int> weekly_days, daily_days;
  std::size_t hit_count = 0;
  RecordStatus status(observer, n);
  for (std::size_t i = 1; static_cast<double>(i) <= n; ++i) {
    if (!observer.Yield()) {
      result.stopped = true;
      return result;
    }
    UniverseRecord record{ReadUniverseCode(universe, i, sjis), {}};
    bool named = status.shows_name();  // converted only where shown or kept
    if (named) record.name = ReadUniverseName(universe, i, sjis);
    status.Show(i, record);
    if (IsScreenedCode(record.code)) {
      load.code_text = record.code;
      load.code_value = RoundToSingle(NumericValue(record.code));
      const std::optional<ReadAhead> monthly =
          bar_files.TakeNext(InstrumentBarPath(record.code, kMonthly));

      weekly_days.clear();
      LoadForDays(load, kMonthly, kMonthlyVolumes, monthly ? &*monthly : nullptr, all_days, state,
                  [&](const BarSeries& bars, const std::vector<int>& days) {
                    // The stage depends on the month alone, and the days of a
                    // month come one after another.
                    std::optional<float> month;
                    bool passes = false;
                    for (int d : days) {
                      const float month_slot = state[static_cast<std::size_t>(d)].slots.month_slot;
                      if (month != month_slot) {
                        month = month_slot;
                        passes = !MonthlyStage(bars, month_slot);
                      }
                      if (passes) weekly_days.push_back(d);
                    }
                  });
      std::sort(weekly_days.begin(), weekly_days.end());

      daily_days.clear();
      const std::optional<ReadAhead> weekly =
          bar_files.TakeNext(InstrumentBarPath(record.code, kWeekly), !weekly_days.empty());
      LoadForDays(
          load, kWeekly, Volumes::kRead, weekly ? &*weekly : nullptr, weekly_days, state,
          [&](const BarSeries& bars, const std::vector<int>& days) {
            work.Reset();
            // Latest week first: the signal degree computed for the first day
            // that needs it serves every earlier week.
            for (auto at = days.rbegin(); at != days.rend(); ++at) {
              const int d = *at;
              DayState& day = state[static_cast<std::size_t>(d)];
              Explanation why;
              if (WeeklyStage(bars, day.slots.week_slot, day.slots.week_slot, work, false, why)) {
                continue;
              }
              day.v = *why.weekly_close;
              day.smoothed = (*why.smoothed)[2];
              day.signal_degree = *why.signal_degree;
              daily_days.push_back(d);
            }
          });
      std::sort(daily_days.begin(), daily_days.end());

      std::optional<std::string> stock_market;  // the same for every day
      LoadForDays(load, kDaily, Volumes::kRead, nullptr, daily_days, state,
                  [&](const BarSeries& bars, const std::vector<int>& days) {
                    for (int d : days) {
                      DayState& day = state[static_cast<std::size_t>(d)];
                      Explanation why;
                      if (DailyStage(bars, day.slots.day_slot, day.v, why)) continue;
                      std::string market;
                      if (IsNumericText(record.code)) {
                        if (!stock_market) {
                          IndexEntryFields unused;
                          stock_market = HitMarket(session.data_path, record.code, unused, listing);
                        }
                        market = *stock_market;
                      } else {
                        market =
                            HitMarket(session.data_path, record.code, day.index_fields, listing);
                      }
                      if (!named) {
                        record.name = ReadUniverseName(universe, i, sjis);
                        named = true;
                      }
                      HistoryHit outcome;
                      outcome.day = static_cast<std::size_t>(d);
                      outcome.hit = MakeHit(record, std::move(market), bars, day.slots.day_slot);
                      outcome.signal_degree = day.signal_degree;
                      outcome.smoothed = day.smoothed;
                      const int slot = Slot(day.slots.day_slot);
                      for (std::size_t h = 0; h < kHorizons.size(); ++h) {
                        outcome.ret[h] = ReturnAfter(bars, slot, kHorizons[h]);
                        outcome.index_ret[h] = ReturnAfter(index.bars, slot, kHorizons[h]);
                      }
                      outcome.max_rise = MaxRiseAfter(bars, slot);
                      result.days[static_cast<std::size_t>(d)].hits.push_back(outcome.hit);
                      day.hits.push_back(std::move(outcome));
                      ++hit_count;
                    }
                  });
      if (!daily_days.empty()) {
        observer.ShowStatus(3, "合格銘柄数:" + NumberText(static_cast<double>(hit_count)));
      }
    }
    observer.ShowProgress(static_cast<double>(i), n);
  }
  for (DayState& day : state) {
    for (HistoryHit& hit : day.hits) result.hits.push_back(std::move(hit));
  }
  return result;
}

}  // namespace dovar7
