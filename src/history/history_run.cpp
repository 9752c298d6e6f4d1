#include "history/history_run.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "history/history_files.h"
#include "run/calendar.h"
#include "run/status_lines.h"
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

std::optional<double> ReturnAfter(const BarSeries& bars, int day, int days_ahead) {
  const std::optional<float> base = BaseClose(bars, day);
  if (!base || !HasCloseToLastBar(bars, day + days_ahead)) return std::nullopt;
  return PercentChange(bars.adj_close[static_cast<std::size_t>(day + days_ahead)], *base);
}

// The highest adjusted high of the 20 days after `day` against its close;
// empty unless the 20th day ahead has a close.
std::optional<double> MaxRiseAfter(const BarSeries& bars, int day) {
  const std::optional<float> base = BaseClose(bars, day);
  if (!base || !HasCloseToLastBar(bars, day + kMaxRiseDays)) return std::nullopt;
  float highest = bars.adj_high[day + 1];
  for (int k = day + 2; k <= day + kMaxRiseDays; ++k) highest = std::max(highest, bars.adj_high[k]);
  return PercentChange(highest, *base);
}

// The closes of daily slots from..to of `bars` as a load of their file on its
// own gives them: one that carries no newest bar ends before slot 1 where the
// file has no bar with open and high.
CloseSeries ClosesOf(const BarSeries& bars, int from, int to) {
  CloseSeries closes;
  const bool from_file = NewestBarFromFile(bars);
  for (int k = from; k <= to; ++k) {
    closes.push_back(from_file && HasCloseToLastBar(bars, k)
                         ? std::optional<float>(bars.adj_close[static_cast<std::size_t>(k)])
                         : std::nullopt);
  }
  return closes;
}

}  // namespace

void MeasureWhatFollowed(const BarSeries& bars, const BarSeries& index,
                         const CalendarTables& calendar, int slot, const ShortSettings& settings,
                         HistoryHit& outcome) {
  for (std::size_t h = 0; h < kHorizons.size(); ++h) {
    outcome.ret[h] = ReturnAfter(bars, slot, kHorizons[h]);
    outcome.index_ret[h] = ReturnAfter(index, slot, kHorizons[h]);
  }
  outcome.max_rise = MaxRiseAfter(bars, slot);
  outcome.path = EventPathOf(bars, slot);
  outcome.trade = SimulateShort(bars, calendar, slot, settings);
  outcome.closes_from = std::max(1, slot - kHistoryDaysBefore);
  outcome.closes =
      ClosesOf(bars, outcome.closes_from, std::min(kBarCount, slot + kHistoryDaysAfter));
}

CloseSeries DailyCloses(const BarSeries& bars, int from, int to) {
  return ClosesOf(bars, from, to);
}

HistoryResult RunHistory(Session& session, const HistoryRequest& request,
                         HistoryObserver& observer) {
  HistoryResult result;
  const CalendarTables& calendar = session.calendar;
  result.slot_dates.assign(calendar.day_date.begin() + 1,
                           calendar.day_date.begin() + 1 + kBarCount);
  const int first = std::clamp(request.first_index, 0, kBarCount - 1);
  const int last = std::clamp(request.last_index, first, kBarCount - 1);
  std::vector<ChainDay> days;
  std::map<std::int32_t, int> slot_of_date;
  for (int index = first; index <= last; ++index) {
    ChainDay day{SlotsOfDay(calendar, index), session.bars.last_bar, {}};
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
    days.push_back(std::move(day));
  }
  observer.ShowStatus(StatusLine::kSearchDate,
                      "  検索日付：" + FormatShortDate(calendar.day_date_short[first + 1]) + "〜" +
                          FormatShortDate(calendar.day_date_short[last + 1]) + "  ﾎﾟｲﾝﾄ" +
                          NumberText(first + 1) + "〜" + NumberText(last + 1));

  RunUniverse universe(session, request.universe, observer);
  if (universe.error()) {
    result.universe_error = std::move(universe.error());
    return result;
  }
  const double n = universe.count();
  result.record_count = n;
  for (RunResult& run : result.days) run.record_count = n;

  // The reference instrument's daily bars, for the returns of the market.
  Session index;
  index.data_path = session.data_path;
  SetInstrument(index, "1001");
  LoadInstrument(index, kDaily);
  result.index_closes = ClosesOf(index.bars, 1, kBarCount);

  Session load;
  load.data_path = session.data_path;
  // Nearly every instrument passes the monthly stage on some day, so its
  // weekly file is read ahead too.
  // Every screened instrument's daily file feeds the same-day baseline.
  constexpr std::int16_t kReadAhead[] = {kMonthly, kWeekly, kDaily};
  BarPrefetch read_ahead(session.data_path, BarFilesOfRun(universe.records(), kReadAhead));
  RuleChain chain(load, read_ahead, kReadAhead, false, true);
  std::vector<int> day_slots;
  for (const ChainDay& day : days) day_slots.push_back(SlotIndex(day.at.day_slot));
  SameDayBaseline baseline(day_slots);
  MarketListing listing(session.data_path);  // "GYOSEKI.DAT", read once
  std::vector<std::vector<HistoryHit>> hits_of_day(days.size());
  // Each day keeps its own index variable, as a run of that day would.
  std::vector<IndexEntryFields> index_fields_of_day(days.size());
  std::size_t hit_count = 0;
  UniverseRecord record;
  for (std::size_t i = 1; static_cast<double>(i) <= n; ++i) {
    if (!universe.Start(i, false, record)) {
      result.stopped = true;
      return result;
    }
    SetInstrument(load, record.code);
    std::optional<std::string> stock_market;  // the same for every day
    bool reached_daily = false;
    chain.Walk(days, [&](const BarSeries& bars, std::size_t d) {
      std::string market;
      if (IsNumericText(record.code)) {
        if (!stock_market) {
          IndexEntryFields unused;
          stock_market = HitMarket(session.data_path, record.code, unused, listing);
        }
        market = *stock_market;
      } else {
        market = HitMarket(session.data_path, record.code, index_fields_of_day[d], listing);
      }
      universe.ReadName(record);
      const ChainDay& day = days[d];
      HistoryHit outcome;
      outcome.day = d;
      outcome.hit = MakeHit(record, std::move(market), bars, day.at.day_slot);
      outcome.hit.full_name = FullName(session, record.code);
      outcome.signal_degree = *day.why.signal_degree;
      outcome.smoothed = (*day.why.smoothed)[2];
      MeasureWhatFollowed(bars, index.bars, calendar, SlotIndex(day.at.day_slot),
                          request.short_settings, outcome);
      result.days[d].hits.push_back(outcome.hit);
      hits_of_day[d].push_back(std::move(outcome));
      ++hit_count;
    });
    if (IsScreenedCode(record.code)) baseline.Add(chain.daily());
    for (const ChainDay& day : days) {
      if (day.why.stage == Stage::kDaily || day.why.stage == Stage::kHit) reached_daily = true;
    }
    if (reached_daily)
      observer.ShowStatus(StatusLine::kHitCount, HitCountText(static_cast<double>(hit_count)));
    observer.ShowProgress(static_cast<double>(i), n);
  }
  for (std::vector<HistoryHit>& hits : hits_of_day) {
    for (HistoryHit& hit : hits) result.hits.push_back(std::move(hit));
  }

  result.episode_gap = request.episode_gap;
  result.short_settings = request.short_settings;
  for (std::size_t d = 0; d < days.size(); ++d) {
    auto& means = result.baseline.emplace_back();
    for (int t = 0; t < kEventOffsets; ++t) {
      means[static_cast<std::size_t>(t)] = baseline.Mean(d, t - kEventDaysBefore);
    }
  }
  std::vector<std::string> codes;
  std::vector<int> hit_slots;
  for (const HistoryHit& hit : result.hits) {
    codes.push_back(hit.hit.code);
    hit_slots.push_back(day_slots[hit.day]);
  }
  std::vector<bool> signals;
  const std::vector<int> episodes = NumberEpisodes(codes, hit_slots, request.episode_gap, signals);
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    HistoryHit& hit = result.hits[i];
    hit.episode = episodes[i];
    hit.first = signals[i];
    if (hit.first) ++result.signal_count;
    for (std::size_t h = 0; h < kHorizons.size(); ++h) {
      hit.base[h] =
          result.baseline[hit.day][static_cast<std::size_t>(kEventDaysBefore + kHorizons[h])];
    }
  }
  result.track = MeasureTrackRecord(result);
  return result;
}

}  // namespace dovar7
