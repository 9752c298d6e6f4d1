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

void OptionalNumber(JsonWriter& json, const std::optional<double>& x) {
  x ? json.Number(*x) : json.Null();
}

void Closes(JsonWriter& json, const CloseSeries& closes) {
  json.BeginArray();
  for (const std::optional<float>& close : closes) close ? json.Number(*close) : json.Null();
  json.EndArray();
}

}  // namespace

std::string HistoryReportJson(const HistoryResult& result, const CalendarTables& calendar,
                              const UniverseChoice& universe) {
  JsonWriter json;
  json.BeginObject();
  json.Key("from");
  json.String(result.days.empty() ? "" : IsoDate(result.days.front().search_date));
  json.Key("to");
  json.String(result.days.empty() ? "" : IsoDate(result.days.back().search_date));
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
  for (int k = 1; k <= kBarCount; ++k)
    json.String(IsoDate(calendar.day_date[static_cast<std::size_t>(k)]));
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

  json.Key("summary");
  json.BeginArray();
  for (const HorizonSummary& s : SummarizeHorizons(result)) {
    json.BeginObject();
    json.Key("horizon");
    json.Number(s.horizon);
    json.Key("count");
    json.Number(s.count);
    json.Key("mean");
    OptionalNumber(json, s.mean);
    json.Key("median");
    OptionalNumber(json, s.median);
    json.Key("fellPercent");
    OptionalNumber(json, s.fell_percent);
    json.Key("excessCount");
    json.Number(s.excess_count);
    json.Key("meanExcess");
    OptionalNumber(json, s.mean_excess);
    json.EndObject();
  }
  json.EndArray();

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
    json.String(h.hit.name);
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
    for (const auto& r : h.ret) OptionalNumber(json, r);
    json.EndArray();
    json.Key("indexRet");
    json.BeginArray();
    for (const auto& r : h.index_ret) OptionalNumber(json, r);
    json.EndArray();
    json.Key("maxRise");
    OptionalNumber(json, h.max_rise);
    json.Key("from");
    json.Number(h.closes_from);
    json.Key("closes");
    Closes(json, h.closes);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.text();
}

}  // namespace dovar7
