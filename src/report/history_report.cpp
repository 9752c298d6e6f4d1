#include "report/history_report.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "history/history_files.h"
#include "report/report_collector.h"
#include "util/bar_number.h"
#include "util/json_writer.h"

namespace dovar7 {
namespace {

// Writes the member `key`: a string, a bool, or a number (null where an
// optional number is empty).
template <typename T>
void Member(JsonWriter& json, std::string_view key, const T& value) {
  json.Key(key);
  if constexpr (std::is_same_v<T, bool>) {
    json.Bool(value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    json.String(value);
  } else {
    json.Number(value);
  }
}

// Writes the member `key` as an array of the numbers of `values`.
template <typename Values>
void NumbersMember(JsonWriter& json, std::string_view key, const Values& values) {
  json.Key(key);
  json.BeginArray();
  for (const auto& value : values) json.Number(value);
  json.EndArray();
}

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
  Member(json, "horizon", s.horizon);
  Member(json, "count", s.count);
  Member(json, "mean", s.mean);
  Member(json, "median", s.median);
  Member(json, "fellPercent", s.fell_percent);
  Member(json, "baseCount", s.base_count);
  Member(json, "meanBase", s.mean_base);
  OptionalInterval(json, "meanExcessBase", "baseLow", "baseHigh", s.excess_base);
  Member(json, "excessCount", s.excess_count);
  OptionalInterval(json, "meanExcess", "indexLow", "indexHigh", s.excess_index);
  json.EndObject();
}

// The stretch of `curve` the page shades as its deepest fall: from the
// latest point at the running peak (the first point starts it) to the point
// that lies furthest below that peak, relative to it. Points whose equity is
// not a number are passed over, as the document writes them as null. Empty
// where no point lies below an earlier one.
struct Fall {
  int from_slot = 0, to_slot = 0;
};
std::optional<Fall> DeepestFall(std::span<const EquityPoint> curve) {
  const EquityPoint* peak = nullptr;
  double deepest = 0;
  std::optional<Fall> fall;
  for (const EquityPoint& p : curve) {
    if (!std::isfinite(p.equity)) continue;
    if (peak == nullptr || p.equity >= peak->equity) peak = &p;
    const double below = (peak->equity - p.equity) / peak->equity;
    if (below > deepest) {
      deepest = below;
      fall = Fall{peak->slot, p.slot};
    }
  }
  return fall;
}

void ShortJson(JsonWriter& json, const HistoryResult& result, const ShortRecord& shorts) {
  const ShortSettings& settings = result.short_settings;
  json.Key("short");
  json.BeginObject();
  Member(json, "hold", settings.hold);
  Member(json, "stop", settings.stop);
  Member(json, "costBps", settings.cost_bps);
  Member(json, "borrowRate", settings.borrow_rate);
  json.EndObject();

  json.Key("trades");
  json.BeginArray();
  for (std::size_t i = 0; i < shorts.trades.size(); ++i) {
    const Trade& t = shorts.trades[i];
    const HistoryHit& hit = result.hits[shorts.hits[i]];
    const bool done = t.ret.has_value();
    json.BeginObject();
    Member(json, "number", static_cast<std::int64_t>(shorts.hits[i]) + 1);
    Member(json, "code", hit.hit.code);
    Member(json, "name", ShownName(hit.hit));
    Member(json, "signalDate", IsoDateOfSlot(result, t.signal_slot));
    Member(json, "entryDate", t.entry_slot != 0 ? IsoDateOfSlot(result, t.entry_slot) : "");
    json.Key("entryPrice");
    t.entry_slot != 0 ? json.Number(t.entry) : json.Null();
    Member(json, "exitDate", done ? IsoDateOfSlot(result, t.exit_slot) : "");
    json.Key("exitPrice");
    done ? json.Number(t.exit) : json.Null();
    Member(json, "reason", ExitReasonName(t.reason));
    json.Key("days");
    done ? json.Number(t.days_held) : json.Null();
    Member(json, "ret", t.ret);
    json.EndObject();
  }
  json.EndArray();

  const TradeSummary& s = shorts.summary;
  json.Key("tradeSummary");
  json.BeginObject();
  Member(json, "trades", s.trades);
  Member(json, "open", s.open);
  const std::pair<const char*, const std::optional<double>*> figures[] = {
      {"winRate", &s.win_rate},           {"mean", &s.mean},   {"median", &s.median},
      {"profitFactor", &s.profit_factor}, {"worst", &s.worst}, {"meanDays", &s.mean_days},
      {"maxDrawdown", &s.max_drawdown}};
  for (const auto& [key, value] : figures) Member(json, key, *value);
  const std::optional<Fall> fall = DeepestFall(shorts.equity);
  json.Key("drawdownFrom");
  fall ? json.Number(fall->from_slot) : json.Null();
  json.Key("drawdownTo");
  fall ? json.Number(fall->to_slot) : json.Null();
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
    Member(json, "year", y.year);
    Member(json, "days", y.days);
    Member(json, "hits", y.hits);
    Member(json, "signals", y.signals);
    json.Key("horizons");
    json.BeginArray();
    for (const HorizonSummary& s : y.horizons) SummaryJson(json, s);
    json.EndArray();
    Member(json, "trades", y.shorts.trades);
    Member(json, "openTrades", y.shorts.open);
    Member(json, "tradeMean", y.shorts.mean);
    Member(json, "winRate", y.shorts.win_rate);
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

std::string HistoryReportJson(const HistoryResult& result, const UniverseChoice& universe,
                              const MarketNotes& notes) {
  JsonWriter json;
  json.BeginObject();
  Member(json, "from", result.days.empty() ? "" : IsoDate(result.days.front().search_date));
  Member(json, "to", result.days.empty() ? "" : IsoDate(result.days.back().search_date));
  Member(json, "pointInTime", result.point_in_time);
  ScreenedJson(json, universe, result.record_count, result.hits.size());
  NumbersMember(json, "horizons", kHorizons);

  json.Key("dates");
  json.BeginArray();
  for (const std::int32_t date : result.slot_dates) json.String(IsoDate(date));
  json.EndArray();
  json.Key("index");
  Closes(json, result.index_closes);
  MarketNotesJson(json, notes);

  json.Key("days");
  json.BeginArray();
  for (const RunResult& day : result.days) {
    json.BeginArray();
    json.Number(SlotIndex(day.day_slot));
    json.Number(static_cast<std::int64_t>(day.hits.size()));
    json.EndArray();
  }
  json.EndArray();

  Member(json, "episodeGap", result.episode_gap);
  Member(json, "signalCount", result.signal_count);
  Member(json, "tooFew", result.signal_count < kFewestSignalsToJudge);
  Member(json, "fewestSignals", kFewestSignalsToJudge);
  json.Key("bootstrap");
  json.BeginObject();
  Member(json, "resamples", kBootstrapResamples);
  Member(json, "method", "days");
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

  Member(json, "maxRiseDays", kMaxRiseDays);
  json.Key("hits");
  json.BeginArray();
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    const HistoryHit& h = result.hits[i];
    const int day = SlotIndex(result.days[h.day].day_slot);
    json.BeginObject();
    Member(json, "number", static_cast<std::int64_t>(i) + 1);
    Member(json, "daySlot", day);
    Member(json, "code", h.hit.code);
    Member(json, "name", ShownName(h.hit));
    Member(json, "market", h.hit.market);
    Member(json, "close", h.hit.close);
    Member(json, "volume", h.hit.volume);
    Member(json, "signalDegree", h.signal_degree);
    Member(json, "s", h.smoothed);
    NumbersMember(json, "ret", h.ret);
    NumbersMember(json, "indexRet", h.index_ret);
    Member(json, "maxRise", h.max_rise);
    Member(json, "from", h.closes_from);
    json.Key("closes");
    Closes(json, h.closes);
    Member(json, "episode", h.episode);
    Member(json, "first", h.is_signal);
    NumbersMember(json, "base", h.base);
    WarningsJson(json, WarningsNear(notes.warnings, h.hit.code_number, result.slot_dates, day));
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.text();
}

}  // namespace dovar7
