/*
 * Gathers the report's data while a screening run passes records through it, and later writes it
 * out as one JSON document. Explain counts each explanation at its stage, counts the records of
 * the reference index, builds a watch entry for each narrowly missed record, and then passes the
 * explanation on. Collect builds one object per hit: its values, the dates of the weeks, day and
 * months its rules looked at, and the monthly, weekly and daily chart rows. Both keep finished
 * JSON text, which Json inserts verbatim beside the counts, thresholds and market notes, so Json
 * shows only what was collected before it is called. The chart helpers walk calendar slots from
 * the start of a window up to the search slot and skip any slot whose date is missing or does not
 * ascend.
 */
#include "report/report_collector.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "run/run_universe.h"
#include "run/stages.h"
#include "signal/signal_scoring.h"
#include "store/store_layout.h"
#include "util/bar_number.h"
#include "util/civil_date.h"
#include "util/json_writer.h"
#include "util/numeric_value.h"
#include "util/utf8.h"

namespace dovar7 {
namespace {

// Bars before an instrument's first bar enter the signal series as zeros;
// from the 30th bar on, the longest window (the 30-week range) holds only
// the instrument's own bars.
constexpr int kDegreeWarmUp = 29;
// Counted from the instrument's first bar: with first_bar 40, the 13-week average and s are
// written from slot 52 on.
constexpr int kAverageWarmUp = 12;  // the 13-week average starts at the 13th bar

// Writes kSignalSeriesCount numbers in series order, the same order as the names Json writes under
// "indicators".
void Floats(JsonWriter& json, const std::array<float, kSignalSeriesCount>& values) {
  json.BeginArray();
  for (float v : values) json.Number(v);
  json.EndArray();
}

// The adjusted open, high, low and close of bar k, or four nulls where the
// bars hold no close there.
void Candle(JsonWriter& json, const BarSeries& bars, int k) {
  // Four nulls rather than nothing, so that every row keeps its columns at fixed positions.
  if (!HasCloseToLastBar(bars, k)) {
    for (int i = 0; i < 4; ++i) json.Null();
    return;
  }
  const auto at = static_cast<std::size_t>(k);
  json.Number(bars.adj_open[at]);
  json.Number(bars.adj_high[at]);
  json.Number(bars.adj_low[at]);
  json.Number(bars.adj_close[at]);
}

// Rows [date, open, high, low, close, average13, s, degree] for at most kReportWeeks slots ending
// at w, clamped to 1..kBarCount: w 200 gives slots 97..200, w 50 gives slots 1..50.
void Weeks(JsonWriter& json, const CalendarTables& calendar, const HitSeries& series, int w) {
  const BarSeries& bars = series.weekly;
  const int first_bar = SlotIndex(bars.first_bar);
  json.BeginArray();
  std::int32_t previous = 0;
  for (int k = std::max(1, w - kReportWeeks + 1); k <= std::min(w, kBarCount); ++k) {
    // A chart's time axis must ascend: a calendar slot without a later date is left out.
    const std::int32_t date = calendar.week_date_exact[static_cast<std::size_t>(k)];
    if (IsoDate(date).empty() || date <= previous) continue;
    previous = date;
    const auto at = static_cast<std::size_t>(k);
    json.BeginArray();
    json.String(IsoDate(date));
    Candle(json, bars, k);
    // The average and s are written only from kAverageWarmUp bars after the first bar up to the
    // last bar; an average of exactly 0 is also written as null, while s is written as it stands.
    const bool averaged = k <= SlotIndex(bars.last_bar) && k >= first_bar + kAverageWarmUp;
    if (averaged && series.average13[at] != 0) {
      json.Number(series.average13[at]);
    } else {
      json.Null();
    }
    if (averaged) {
      json.Number(series.smoothed13[at]);
    } else {
      json.Null();
    }
    // Both bounds hold: with first_bar 1 the degree starts at slot 31, with first_bar 10 at slot
    // 39.
    if (k >= 31 && k >= first_bar + kDegreeWarmUp) {
      json.Number(series.signal_degree[at]);
    } else {
      json.Null();
    }
    json.EndArray();
  }
  json.EndArray();
}

// The daily bars up to the search day `day` with their volumes, for the
// chart that shows the daily rule.
void Days(JsonWriter& json, const CalendarTables& calendar, const BarSeries& bars, int day) {
  // Unlike Weeks and Months, a day without a close is skipped here rather than written with null
  // prices.
  json.BeginArray();
  std::int32_t previous = 0;
  for (int k = std::max(1, day - kReportDays + 1); k <= std::min(day, kBarCount); ++k) {
    const auto at = static_cast<std::size_t>(k);
    const std::int32_t date = calendar.day_date[at];
    if (!HasCloseToLastBar(bars, k) || IsoDate(date).empty() || date <= previous) continue;
    previous = date;
    json.BeginArray();
    json.String(IsoDate(date));
    Candle(json, bars, k);
    // A filled bar repeats the day before it; the load gave its empty volume
    // the 1 the rules need, but nothing was traded that day.
    json.Number(bars.filled[at] ? 0.0 : bars.volume[at]);
    json.EndArray();
  }
  json.EndArray();
}

// The monthly bars up to the search month `m`, for the chart that shows the
// monthly rule; the volumes are not read (the monthly stage loads none).
void Months(JsonWriter& json, const CalendarTables& calendar, const BarSeries& bars, int m) {
  json.BeginArray();
  std::int32_t previous = 0;
  for (int k = std::max(1, m - kReportMonths + 1); k <= std::min(m, kBarCount); ++k) {
    const std::int32_t date = calendar.month_date_exact[static_cast<std::size_t>(k)];
    if (IsoDate(date).empty() || date <= previous) continue;
    previous = date;
    json.BeginArray();
    json.String(IsoDate(date));
    Candle(json, bars, k);
    json.EndArray();
  }
  json.EndArray();
}

// Empty for a slot outside 1..kBarCount, so the w-2 and w-1 dates of an early search week come out
// as "" rather than reading outside the table.
std::string WeekDate(const CalendarTables& calendar, int slot) {
  return slot >= 1 && slot <= kBarCount
             ? IsoDate(calendar.week_date_exact[static_cast<std::size_t>(slot)])
             : "";
}

std::string MonthDate(const CalendarTables& calendar, int slot) {
  return slot >= 1 && slot <= kBarCount
             ? IsoDate(calendar.month_date_exact[static_cast<std::size_t>(slot)])
             : "";
}

void OptionalNumber(JsonWriter& json, const std::optional<float>& value) {
  value ? json.Number(*value) : json.Null();
}

// An empty array, not null, when the explanation holds no smoothed values.
void Smoothed(JsonWriter& json, const Explanation& why) {
  json.BeginArray();
  if (why.smoothed)
    for (float s : *why.smoothed) json.Number(s);
  json.EndArray();
}

}  // namespace

// A daily-stage record without a weekly close, or a degree-stage record without a signal degree,
// is never watched.
bool IsWatched(const Explanation& e, float watch_degree) {
  return (e.stage == Stage::kDaily && e.weekly_close) ||
         (e.stage == Stage::kWeeklyDegree && e.signal_degree && *e.signal_degree >= watch_degree);
}

void HitFactsJson(JsonWriter& json, const HitFacts& facts) {
  json.Key("borrow");
  json.String(BorrowabilityLabel(facts.borrow));
  json.Key("sector33");
  json.String(facts.sector33);
  json.Key("sector");
  json.String(Sector33Name(facts.sector33));
  json.Key("turnover20");
  facts.turnover20 ? json.Number(*facts.turnover20) : json.Null();
}

void ScreenedJson(JsonWriter& json, const UniverseChoice& universe, double screened,
                  std::size_t hit_count) {
  json.Key("universe");
  json.BeginObject();
  json.Key("category");
  json.Number(universe.category);
  json.Key("caption");
  // A category outside 0..kCategoryCount-1 gets an empty caption while its number is still
  // written.
  json.String(universe.category >= 0 && universe.category < kCategoryCount
                  ? kCategoryCaptions[static_cast<std::size_t>(universe.category)]
                  : "");
  json.Key("userList");
  json.String(universe.user_list_number);
  json.EndObject();
  json.Key("screened");
  json.Number(screened);
  json.Key("hitCount");
  json.Number(static_cast<std::int64_t>(hit_count));
}

float WatchDegree(float signal_line) { return std::max(0.0f, signal_line - kWatchBelowSignalLine); }

ReportCollector::ReportCollector(const CalendarTables& calendar, ExplainSink* next,
                                 MarketNotes notes, const RuleParameters& rules)
    : calendar_(calendar), next_(next), notes_(std::move(notes)), rules_(rules) {}

// Every explanation is counted at its own stage, hits included. A watch entry's number is its
// 1-based position in watch_, so entries are numbered in record order.
void ReportCollector::Explain(const Explanation& explanation) {
  ++stage_counts_[static_cast<std::size_t>(explanation.stage)];
  // These records are subtracted from record_count in Json, which gives the "instruments" figure.
  if (NumericValue(explanation.code) == kReferenceCode) ++index_records_;
  if (IsWatched(explanation, WatchDegree(rules_.signal_line))) {
    JsonWriter json;
    json.BeginObject();
    json.Key("number");
    json.Number(static_cast<int>(watch_.size()) + 1);
    json.Key("code");
    json.String(explanation.code);
    json.Key("name");
    json.String(ShownName(explanation));
    json.Key("rule");
    json.String(StageName(explanation.stage));
    HitFactsJson(json, explanation.facts);
    json.Key("signalDegree");
    OptionalNumber(json, explanation.signal_degree);
    json.Key("s");
    Smoothed(json, explanation);
    json.Key("weeklyClose");
    OptionalNumber(json, explanation.weekly_close);
    json.Key("dailyClose");
    OptionalNumber(json, explanation.daily_close);
    json.EndObject();
    watch_.push_back(json.text());
  }
  // Forwarded after the collector's own handling, so a chained sink still sees every explanation
  // whether or not it was watched.
  if (next_ != nullptr) next_->Explain(explanation);
}

// w, day and month are the search slots of the hit's explanation; the week dates are written
// relative to w (w-2 peak, w-1 deciding), and each chart window ends at its search slot.
void ReportCollector::Collect(const Hit& hit, const Explanation& why, const HitSeries& series) {
  const int w = SlotIndex(why.week_slot);
  const int day = SlotIndex(why.day_slot);
  const int month = SlotIndex(why.month_slot);
  JsonWriter json;
  json.BeginObject();
  json.Key("number");
  json.Number(static_cast<int>(hits_.size()) + 1);
  json.Key("code");
  json.String(hit.code);
  json.Key("name");
  json.String(ShownName(why));
  json.Key("market");
  json.String(hit.market);
  json.Key("close");
  json.Number(hit.close);
  json.Key("volume");
  json.Number(hit.volume);
  HitFactsJson(json, hit.facts);
  json.Key("signalDegree");
  OptionalNumber(json, why.signal_degree);
  json.Key("s");
  Smoothed(json, why);
  json.Key("values");
  why.values ? Floats(json, *why.values) : json.Null();
  json.Key("scores");
  why.scores ? Floats(json, *why.scores) : json.Null();
  json.Key("weeklyClose");
  OptionalNumber(json, why.weekly_close);
  json.Key("dailyClose");
  OptionalNumber(json, why.daily_close);
  json.Key("searchWeek");
  json.String(WeekDate(calendar_, w));
  json.Key("peakWeek");
  json.String(WeekDate(calendar_, w - 2));
  json.Key("searchDay");
  json.String(day >= 1 && day <= kBarCount
                  ? IsoDate(calendar_.day_date[static_cast<std::size_t>(day)])
                  : "");
  json.Key("decidingWeek");
  json.String(WeekDate(calendar_, w - 1));
  json.Key("searchMonth");
  json.String(MonthDate(calendar_, month));
  json.Key("ruleMonths");
  json.BeginArray();
  // The rising_months slots just before the search month: month 100 with rising_months 3 writes
  // slots 97, 98 and 99. A slot below 1 writes "".
  for (int k = month - rules_.rising_months; k <= month - 1; ++k) {
    json.String(MonthDate(calendar_, k));
  }
  json.EndArray();
  json.Key("months");
  Months(json, calendar_, series.monthly, month);
  json.Key("weeks");
  Weeks(json, calendar_, series, w);
  json.Key("days");
  Days(json, calendar_, series.daily, day);
  // The calendar's daily slots 1..kBarCount, slot k at index k - 1.
  const std::span<const std::int32_t> slot_dates =
      std::span(calendar_.day_date).subspan(1, kBarCount);
  // Picks the warnings of this hit's code number around the search day, measured over the
  // calendar's trading days.
  WarningsJson(json, WarningsNear(notes_.warnings, hit.code_number, slot_dates, day));
  json.EndObject();
  // Stored as finished text; Json later writes it back unchanged, in the order the hits were
  // collected.
  hits_.push_back(json.text());
}

// Reads only what Explain and Collect stored and the run's result, so calling it again gives the
// same text.
std::string ReportCollector::Json(const RunResult& result, const UniverseChoice& universe) const {
  JsonWriter json;
  json.BeginObject();
  json.Key("searchDate");
  json.String(IsoDate(result.search_date));
  json.Key("daySlot");
  json.Number(result.day_slot);
  json.Key("weekSlot");
  json.Number(result.week_slot);
  json.Key("monthSlot");
  json.Number(result.month_slot);
  // "screened" counts every record, index records included; "instruments" just below excludes
  // them.
  ScreenedJson(json, universe, result.record_count, result.hits.size());
  json.Key("instruments");
  json.Number(result.record_count - index_records_);
  json.Key("stages");
  json.BeginArray();
  // One entry per Stage value, from 0 through kHit, named by StageName, with the count even when
  // it is zero.
  for (std::size_t i = 0; i < stage_counts_.size(); ++i) {
    json.BeginObject();
    json.Key("name");
    json.String(StageName(static_cast<Stage>(i)));
    json.Key("count");
    json.Number(stage_counts_[i]);
    json.EndObject();
  }
  json.EndArray();
  json.Key("indicators");
  json.BeginArray();
  for (std::string_view name : kSignalSeriesNames) json.String(name);
  json.EndArray();
  json.Key("thresholds");
  json.BeginObject();
  json.Key("leastCode");
  json.Number(kLeastScreenedCode);
  json.Key("monthsOfHistory");
  json.Number(rules_.months_of_history());
  json.Key("ruleMonths");
  json.Number(rules_.rising_months);
  json.Key("weeksOfHistory");
  json.Number(rules_.weekly_history);
  json.Key("peakS");
  json.Number(rules_.s_line);
  json.Key("signalDegree");
  json.Number(rules_.signal_line);
  json.Key("watchDegree");
  json.Number(WatchDegree(rules_.signal_line));
  json.EndObject();
  json.Key("chart");
  json.BeginObject();
  json.Key("weeks");
  json.Number(kReportWeeks);
  json.Key("days");
  json.Number(kReportDays);
  json.Key("months");
  json.Number(kReportMonths);
  json.EndObject();
  MarketNotesJson(json, notes_);
  json.Key("hits");
  json.BeginArray();
  // Value inserts each stored object as raw JSON, not as a quoted string.
  for (const std::string& hit : hits_) json.Value(hit);
  json.EndArray();
  json.Key("watch");
  json.BeginArray();
  for (const std::string& entry : watch_) json.Value(entry);
  json.EndArray();
  json.EndObject();
  return json.text();
}

}  // namespace dovar7
