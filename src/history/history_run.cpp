#include "history/history_run.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "run/calendar.h"
#include "run/status_lines.h"
#include "store/store_layout.h"
#include "util/bar_number.h"
#include "util/error.h"
#include "util/number_text.h"
#include "util/numeric_value.h"

namespace dovar7 {
namespace {

// The adjusted close of `day` that returns are measured from; empty where the
// day has no close.
std::optional<float> BaseClose(const BarSeries& bars, int day) {
  if (!HasClose(bars, day)) return std::nullopt;
  return bars.adj_close[static_cast<std::size_t>(day)];
}

// The change from the close of `day` to that of `days_ahead` trading days
// later; empty where the later day has no close or the instrument did not
// trade that day (a filled bar carries an earlier close).
std::optional<double> ReturnAfter(const BarSeries& bars, int day, int days_ahead) {
  const std::optional<float> base = BaseClose(bars, day);
  if (!base || !Traded(bars, day + days_ahead)) return std::nullopt;
  return PercentChange(bars.adj_close[static_cast<std::size_t>(day + days_ahead)], *base);
}

// The highest adjusted high of the days the instrument traded among the 20
// after `day`, against its close; empty unless it traded on the 20th.
std::optional<double> MaxRiseAfter(const BarSeries& bars, int day) {
  const std::optional<float> base = BaseClose(bars, day);
  if (!base || !Traded(bars, day + kMaxRiseDays)) return std::nullopt;
  float highest = bars.adj_high[day + kMaxRiseDays];
  for (int k = day + 1; k < day + kMaxRiseDays; ++k) {
    if (Traded(bars, k)) highest = std::max(highest, bars.adj_high[k]);
  }
  return PercentChange(highest, *base);
}

// The closes of daily slots from..to of `bars` as a load of their file on its
// own gives them: one that carries no newest bar ends before slot 1 where the
// file has no bar with open and high. A day the instrument did not trade has
// no close.
CloseSeries ClosesOf(const BarSeries& bars, int from, int to) {
  CloseSeries closes;
  const bool from_file = NewestBarFromFile(bars);
  for (int k = from; k <= to; ++k) {
    closes.push_back(from_file && Traded(bars, k)
                         ? std::optional<float>(bars.adj_close[static_cast<std::size_t>(k)])
                         : std::nullopt);
  }
  return closes;
}

// The chart bars of daily slots from..to of `bars`, one for each close
// ClosesOf gives.
ChartBars ChartBarsOf(const BarSeries& bars, int from, int to) {
  const CloseSeries closes = ClosesOf(bars, from, to);
  ChartBars out;
  out.reserve(closes.size());
  for (int k = from; k <= to; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (!closes[static_cast<std::size_t>(k - from)]) {
      out.emplace_back();
      continue;
    }
    out.push_back(ChartBar{bars.adj_open[i], bars.adj_high[i], bars.adj_low[i], bars.adj_close[i],
                           static_cast<float>(bars.volume[i])});
  }
  return out;
}

// The chain days of date list entries first..last, and for each a day of
// `result` with its slots and whether it is a warm-up day (the store's bars
// beginning on `first_day`, 0: as far back as its calendar). Throws a plain
// Error when two days share a date.
std::vector<ChainDay> StartDays(const Session& session, int first, int last, int weekly_history,
                                std::int32_t first_day, HistoryResult& result) {
  std::vector<ChainDay> days;
  std::map<std::int32_t, int> slot_of_date;
  for (int index = first; index <= last; ++index) {
    ChainDay day{SlotsOfDay(session.calendar, index), session.bars.last_bar, {}};
    const auto [at, added] = slot_of_date.emplace(day.at.search_date, index + 1);
    if (!added) {
      throw Error::Plain(kBadFileName, "the calendar lists the day " +
                                           std::to_string(day.at.search_date) + " at daily slots " +
                                           std::to_string(at->second) + " and " +
                                           std::to_string(index + 1));
    }
    RunResult run;
    run.day_slot = day.at.day_slot;
    run.week_slot = day.at.week_slot;
    run.month_slot = day.at.month_slot;
    run.search_date = day.at.search_date;
    result.days.push_back(std::move(run));
    result.warm_up.push_back(
        IsWarmUpDay(session.calendar, day.at.week_slot, weekly_history, first_day) ? 1 : 0);
    days.push_back(std::move(day));
  }
  return days;
}

// The market each hit of a history shows, as a run of the hit's day finds it.
class HitMarkets {
 public:
  HitMarkets(const std::string& data_path, std::size_t days)
      : data_path_(data_path), listing_(data_path), index_fields_of_day_(days) {}

  // The next instrument of the universe begins.
  void Start() { stock_market_.reset(); }

  // The market of `code` on day `d` of the history.
  std::string Of(const std::string& code, std::size_t d) {
    if (!IsNumericText(code)) return HitMarket(data_path_, code, index_fields_of_day_[d], listing_);
    // A stock's market is the same on every day: it is read once.
    if (!stock_market_) {
      IndexEntryFields unused;
      stock_market_ = HitMarket(data_path_, code, unused, listing_);
    }
    return *stock_market_;
  }

 private:
  const std::string& data_path_;
  MarketListing listing_;  // "GYOSEKI.DAT", read once
  // Each day keeps its own index variable, as a run of that day would.
  std::vector<IndexEntryFields> index_fields_of_day_;
  std::optional<std::string> stock_market_;
};

// Walks every record of `universe` through the rule chain on all `days`:
// each hit goes to its day of `result` and, with what followed it on its own
// and `index`'s daily bars, to result.hits; every screened instrument's daily
// bars go to `baseline`. Returns false when the observer asked to stop.
bool ScreenEveryDay(Session& session, const HistoryRequest& request, RunUniverse& universe,
                    std::vector<ChainDay>& days, const BarSeries& index, SameDayBaseline& baseline,
                    HistoryResult& result, HistoryObserver& observer) {
  Session load;
  load.data_path = session.data_path;
  // Nearly every instrument passes the monthly stage on some day, so its
  // weekly file is read ahead too.
  // Every screened instrument's daily file feeds the same-day baseline.
  constexpr std::int16_t kReadAhead[] = {kMonthly, kWeekly, kDaily};
  BarPrefetch read_ahead(session.data_path, BarFilesOfRun(universe.records(), kReadAhead));
  RuleChain chain(load, read_ahead, kReadAhead, {.whole_daily = true}, request.rules);
  HitMarkets markets(session.data_path, days.size());
  std::vector<std::vector<HistoryHit>> hits_of_day(days.size());
  std::size_t hit_count = 0;
  UniverseRecord record;
  const double n = universe.count();
  for (std::size_t i = 1; static_cast<double>(i) <= n; ++i) {
    if (!universe.Start(i, false, record)) return false;
    SetInstrument(load, record.code);
    markets.Start();
    chain.Walk(days, [&](const BarSeries& bars, std::size_t d) {
      const int slot = SlotIndex(days[d].at.day_slot);
      HitFacts facts = FactsOfHit(session, record.code, bars, slot);
      if (const std::optional<FilterReason> reason = LeftOutBy(request.filter, facts)) {
        days[d].why.stage = Stage::kFiltered;
        RunResult& run = result.days[d];
        ++run.left_out;
        if (*reason == FilterReason::kUnknownBorrowability) ++run.left_out_unknown_borrowability;
        return;
      }
      std::string market = markets.Of(record.code, d);
      universe.ReadName(record);
      const ChainDay& day = days[d];
      HistoryHit outcome;
      outcome.day = d;
      outcome.hit = MakeHit(record, std::move(market), bars, day.at.day_slot);
      outcome.hit.full_name = FullName(session, record.code);
      outcome.hit.facts = std::move(facts);
      outcome.signal_degree = *day.why.signal_degree;
      outcome.smoothed = (*day.why.smoothed)[2];
      outcome.weekly_close = *day.why.weekly_close;
      MeasureWhatFollowed(bars, index, session.calendar, slot, request.short_settings, outcome);
      result.days[d].hits.push_back(outcome.hit);
      hits_of_day[d].push_back(std::move(outcome));
      ++hit_count;
    });
    if (IsScreenedCode(record.code)) baseline.Add(chain.daily());
    const bool reached_daily = std::any_of(days.begin(), days.end(), [](const ChainDay& day) {
      return day.why.stage >= Stage::kDaily;
    });
    if (reached_daily)
      observer.ShowStatus(StatusLine::kHitCount, HitCountText(static_cast<double>(hit_count)));
    observer.ShowProgress(static_cast<double>(i), n);
  }
  result.hits.reserve(hit_count);
  for (std::vector<HistoryHit>& hits : hits_of_day) {
    for (HistoryHit& hit : hits) result.hits.push_back(std::move(hit));
  }
  return true;
}

}  // namespace

bool IsWarmUpDay(const CalendarTables& calendar, float week_slot, int weekly_history,
                 std::int32_t first_day) {
  if (!(week_slot >= 1)) return true;
  int weeks = 0;  // the dated weeks with bars before the day's week
  for (int k = 1; static_cast<float>(k) < week_slot && k <= kBarCount; ++k) {
    const std::int32_t date = calendar.week_date_exact[static_cast<std::size_t>(k)];
    if (date > 0 && date >= first_day) ++weeks;
  }
  return weeks < weekly_history;
}

void MeasureWhatFollowed(const BarSeries& bars, const BarSeries& index,
                         const CalendarTables& calendar, int slot, const ShortSettings& settings,
                         HistoryHit& outcome) {
  for (std::size_t h = 0; h < kHorizons.size(); ++h) {
    outcome.ret[h] = ReturnAfter(bars, slot, kHorizons[h]);
    outcome.index_ret[h] = ReturnAfter(index, slot, kHorizons[h]);
  }
  outcome.max_rise = MaxRiseAfter(bars, slot);
  outcome.path = std::make_shared<const EventPath>(EventPathOf(bars, slot));
  outcome.trade = SimulateShort(bars, calendar, slot, settings);
  outcome.bars_from = std::max(1, slot - kHistoryDaysBefore);
  outcome.bars = std::make_shared<const ChartBars>(
      ChartBarsOf(bars, outcome.bars_from, std::min(kBarCount, slot + kHistoryDaysAfter)));
}

CloseSeries DailyCloses(const BarSeries& bars, int from, int to) {
  return ClosesOf(bars, from, to);
}

ChartBars DailyChartBars(const BarSeries& bars, int from, int to) {
  return ChartBarsOf(bars, from, to);
}

void LoadDailyBars(Session& load, const std::string& code) {
  SetInstrument(load, code);
  load.bars.last_bar = 0;
  LoadInstrument(load, kDaily);
}

BarSeries LoadReferenceIndex(const std::string& data_path, const StoreFiles* files) {
  Session index;
  index.data_path = data_path;
  index.files = files;
  LoadDailyBars(index, std::to_string(kReferenceCode));
  return std::move(index.bars);
}

HistoryResult RunHistory(Session& session, const HistoryRequest& request,
                         HistoryObserver& observer) {
  HistoryResult result;
  const CalendarTables& calendar = session.calendar;
  result.slot_dates.assign(calendar.day_date.begin() + 1,
                           calendar.day_date.begin() + 1 + kBarCount);
  const int first = std::clamp(request.first_index, 0, kBarCount - 1);
  const int last = std::clamp(request.last_index, first, kBarCount - 1);
  result.rules = request.rules;
  std::vector<ChainDay> days =
      StartDays(session, first, last, request.rules.weekly_history, request.first_bar_day, result);
  observer.ShowStatus(StatusLine::kSearchDate,
                      "  検索日付：" + FormatShortDate(calendar.day_date_short[first + 1]) + "〜" +
                          FormatShortDate(calendar.day_date_short[last + 1]) + "  ﾎﾟｲﾝﾄ" +
                          NumberText(first + 1) + "〜" + NumberText(last + 1));

  RunUniverse universe(session, request.universe, observer);
  if (universe.error()) {
    result.universe_error = std::move(universe.error());
    return result;
  }
  result.record_count = universe.count();
  for (RunResult& run : result.days) run.record_count = universe.count();

  // The reference instrument's daily bars, for the returns of the market.
  const BarSeries index = LoadReferenceIndex(session.data_path, nullptr);
  result.index_closes = ClosesOf(index, 1, kBarCount);
  std::vector<int> day_slots;
  for (const ChainDay& day : days) day_slots.push_back(SlotIndex(day.at.day_slot));
  SameDayBaseline baseline(day_slots, static_cast<std::size_t>(universe.count()));
  if (!ScreenEveryDay(session, request, universe, days, index, baseline, result, observer)) {
    result.stopped = true;
    return result;
  }

  result.episode_gap = request.episode_gap;
  result.short_settings = request.short_settings;
  result.book_settings = request.book_settings;
  result.charges = request.charges;
  baseline.Sum(BaselineNeeds(result));
  for (std::size_t d = 0; d < days.size(); ++d) result.baseline.push_back(baseline.Means(d));
  FinishHistory(result);
  return result;
}

}  // namespace dovar7
