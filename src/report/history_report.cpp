#include "report/history_report.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "history/history_files.h"
#include "report/report_collector.h"
#include "util/bar_number.h"
#include "util/json_writer.h"

namespace dovar7 {
namespace {

void Closes(JsonWriter& json, const CloseSeries& closes) {
  json.BeginArray();
  for (const std::optional<float>& close : closes) close ? json.Number(*close) : json.Null();
  json.EndArray();
}

void OptionalInterval(JsonWriter& json, const char* mean, const char* low, const char* high,
                      const std::optional<MeanInterval>& x) {
  json.Key(mean);
  x ? json.Number(x->mean) : json.Null();
  json.Key(low);
  x ? json.Number(x->low) : json.Null();
  json.Key(high);
  x ? json.Number(x->high) : json.Null();
}

void SummaryJson(JsonWriter& json, const HorizonSummary& s) {
  json.BeginObject();
  json.Key("horizon");
  json.Number(s.horizon);
  json.Key("count");
  json.Number(s.count);
  json.Key("mean");
  json.Number(s.mean);
  json.Key("median");
  json.Number(s.median);
  json.Key("fellPercent");
  json.Number(s.fell_percent);
  json.Key("baseCount");
  json.Number(s.base_count);
  json.Key("meanBase");
  json.Number(s.mean_base);
  OptionalInterval(json, "meanExcessBase", "baseLow", "baseHigh", s.excess_base);
  json.Key("excessCount");
  json.Number(s.excess_count);
  OptionalInterval(json, "meanExcess", "indexLow", "indexHigh", s.excess_index);
  json.EndObject();
}

void ShortJson(JsonWriter& json, const HistoryResult& result, const ShortRecord& shorts) {
  const ShortSettings& settings = result.short_settings;
  json.Key("short");
  json.BeginObject();
  json.Key("hold");
  json.Number(settings.hold);
  json.Key("stop");
  json.Number(settings.stop);
  json.Key("costBps");
  json.Number(settings.cost_bps);
  json.Key("borrowRate");
  json.Number(settings.borrow_rate);
  json.EndObject();

  json.Key("trades");
  json.BeginArray();
  for (std::size_t i = 0; i < shorts.trades.size(); ++i) {
    const Trade& t = shorts.trades[i];
    const HistoryHit& hit = result.hits[shorts.hits[i]];
    const bool done = t.ret.has_value();
    json.BeginObject();
    json.Key("number");
    json.Number(static_cast<std::int64_t>(shorts.hits[i]) + 1);
    json.Key("code");
    json.String(hit.hit.code);
    json.Key("name");
    json.String(ShownName(hit.hit));
    json.Key("signalDate");
    json.String(IsoDateOfSlot(result, t.signal_slot));
    json.Key("entryDate");
    json.String(t.entry_slot != 0 ? IsoDateOfSlot(result, t.entry_slot) : "");
    json.Key("entryPrice");
    t.entry_slot != 0 ? json.Number(t.entry) : json.Null();
    json.Key("exitDate");
    json.String(done ? IsoDateOfSlot(result, t.exit_slot) : "");
    json.Key("exitPrice");
    done ? json.Number(t.exit) : json.Null();
    json.Key("reason");
    json.String(ExitReasonName(t.reason));
    json.Key("days");
    done ? json.Number(t.days_held) : json.Null();
    json.Key("ret");
    json.Number(t.ret);
    json.EndObject();
  }
  json.EndArray();

  const TradeSummary& s = shorts.summary;
  json.Key("tradeSummary");
  json.BeginObject();
  json.Key("trades");
  json.Number(s.trades);
  json.Key("open");
  json.Number(s.open);
  const std::pair<const char*, const std::optional<double>*> figures[] = {
      {"winRate", &s.win_rate},           {"mean", &s.mean},   {"median", &s.median},
      {"profitFactor", &s.profit_factor}, {"worst", &s.worst}, {"meanDays", &s.mean_days},
      {"maxDrawdown", &s.max_drawdown}};
  for (const auto& [key, value] : figures) {
    json.Key(key);
    json.Number(*value);
  }
  json.EndObject();

  json.Key("equity");
  json.BeginArray();
  for (const EquityPoint& p : shorts.equity) {
    json.BeginArray();
    json.Number(p.slot);
    json.Number(p.equity);
    json.EndArray();
  }
  json.EndArray();
}

void YearsJson(JsonWriter& json, const std::vector<YearSummary>& years) {
  json.Key("years");
  json.BeginArray();
  for (const YearSummary& y : years) {
    json.BeginObject();
    json.Key("year");
    json.Number(y.year);
    json.Key("days");
    json.Number(y.days);
    json.Key("hits");
    json.Number(y.hits);
    json.Key("signals");
    json.Number(y.signals);
    json.Key("horizons");
    json.BeginArray();
    for (const HorizonSummary& s : y.horizons) SummaryJson(json, s);
    json.EndArray();
    json.Key("trades");
    json.Number(y.shorts.trades);
    json.Key("openTrades");
    json.Number(y.shorts.open);
    json.Key("tradeMean");
    json.Number(y.shorts.mean);
    json.Key("winRate");
    json.Number(y.shorts.win_rate);
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

std::string HistoryReportJson(const HistoryResult& result, const UniverseChoice& universe) {
  JsonWriter json;
  json.BeginObject();
  json.Key("from");
  json.String(result.days.empty() ? "" : IsoDate(result.days.front().search_date));
  json.Key("to");
  json.String(result.days.empty() ? "" : IsoDate(result.days.back().search_date));
  json.Key("pointInTime");
  json.Bool(result.point_in_time);
  json.Key("universe");
  UniverseJson(json, universe);
  json.Key("screened");
  json.Number(result.record_count);
  json.Key("hitCount");
  json.Number(static_cast<std::int64_t>(result.hits.size()));
  json.Key("horizons");
  json.BeginArray();
  for (int h : kHorizons) json.Number(h);
  json.EndArray();

  json.Key("dates");
  json.BeginArray();
  for (const std::int32_t date : result.slot_dates) json.String(IsoDate(date));
  json.EndArray();
  json.Key("index");
  Closes(json, result.index_closes);

  json.Key("days");
  json.BeginArray();
  for (const RunResult& day : result.days) {
    json.BeginArray();
    json.Number(SlotIndex(day.day_slot));
    json.Number(static_cast<std::int64_t>(day.hits.size()));
    json.EndArray();
  }
  json.EndArray();

  json.Key("episodeGap");
  json.Number(result.episode_gap);
  json.Key("signalCount");
  json.Number(result.signal_count);
  json.Key("tooFew");
  json.Bool(result.signal_count < kFewestSignalsToJudge);
  json.Key("bootstrap");
  json.BeginObject();
  json.Key("resamples");
  json.Number(kBootstrapResamples);
  json.Key("method");
  json.String("days");
  json.EndObject();

  json.Key("summary");
  json.BeginObject();
  for (const HitView view : {HitView::kSignals, HitView::kAll}) {
    json.Key(HitViewName(view));
    json.BeginArray();
    for (const HorizonSummary& s : result.track.of(view)) SummaryJson(json, s);
    json.EndArray();
  }
  json.EndObject();
  YearsJson(json, result.track.years);

  json.Key("events");
  json.BeginObject();
  json.Key("from");
  json.Number(-kEventDaysBefore);
  json.Key("to");
  json.Number(kEventDaysAfter);
  const EventStudy& events = result.track.events;
  for (const char* key : {"mean", "low", "high", "count"}) {
    json.Key(key);
    json.BeginArray();
    for (const std::optional<MeanInterval>& e : events) {
      const std::string_view k = key;
      if (k == "count") {
        json.Number(e ? e->count : 0);
      } else if (!e) {
        json.Null();
      } else {
        json.Number(k == "mean" ? e->mean : k == "low" ? e->low : e->high);
      }
    }
    json.EndArray();
  }
  json.EndObject();

  ShortJson(json, result, result.track.shorts);

  json.Key("hits");
  json.BeginArray();
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    const HistoryHit& h = result.hits[i];
    const int day = SlotIndex(result.days[h.day].day_slot);
    json.BeginObject();
    json.Key("number");
    json.Number(static_cast<std::int64_t>(i) + 1);
    json.Key("daySlot");
    json.Number(day);
    json.Key("code");
    json.String(h.hit.code);
    json.Key("name");
    json.String(ShownName(h.hit));
    json.Key("market");
    json.String(h.hit.market);
    json.Key("close");
    json.Number(h.hit.close);
    json.Key("volume");
    json.Number(h.hit.volume);
    json.Key("signalDegree");
    json.Number(h.signal_degree);
    json.Key("s");
    json.Number(h.smoothed);
    json.Key("ret");
    json.BeginArray();
    for (const auto& r : h.ret) json.Number(r);
    json.EndArray();
    json.Key("indexRet");
    json.BeginArray();
    for (const auto& r : h.index_ret) json.Number(r);
    json.EndArray();
    json.Key("maxRise");
    json.Number(h.max_rise);
    json.Key("from");
    json.Number(h.closes_from);
    json.Key("closes");
    Closes(json, h.closes);
    json.Key("episode");
    json.Number(h.episode);
    json.Key("first");
    json.Bool(h.is_signal);
    json.Key("base");
    json.BeginArray();
    for (const auto& r : h.base) json.Number(r);
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.text();
}

}  // namespace dovar7
