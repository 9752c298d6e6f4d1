/*
 * Builds the history report's data as one JSON object streamed through a single JsonWriter, so the
 * sections must be written in sequence and every Begin call is matched by its End.
 * HistoryReportJson writes the top-level members itself. It hands the summaries, years, short
 * trades, book, and each hit's bars and chart trade to helpers in the anonymous namespace. A hit's
 * number is its index in result.hits plus one. Trades, book positions and skips carry that same
 * number, which links each of them to the hit's entry.
 */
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
#include "history/short_book.h"
#include "history/verdict.h"
#include "report/report_collector.h"
#include "util/bar_number.h"
#include "util/civil_date.h"
#include "util/json_writer.h"

namespace dovar7 {
namespace {

// Writes the member `key`: a string, a bool, or a number (null where an
// optional number is empty).
template <typename T>
void Member(JsonWriter& json, std::string_view key, const T& value) {
  json.Key(key);
  // A bool gets its own branch so it is written with Bool, not passed to Number. Types convertible
  // to string_view, such as const char* and std::string, become strings. Anything else, the
  // optional figures included, goes to Number.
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
  // Writes one element per value in the container's order; an empty container gives [].
  for (const auto& value : values) json.Number(value);
  json.EndArray();
}

void Closes(JsonWriter& json, const CloseSeries& closes) {
  json.BeginArray();
  // Each slot yields one element, with a missing close written as null rather than dropped, so
  // positions keep their slot order.
  for (const std::optional<float>& close : closes) close ? json.Number(*close) : json.Null();
  json.EndArray();
}

// Writes the chart bars as [open, high, low, close, volume] each, null for a
// day without a close; none for a hit never measured.
void BarsJson(JsonWriter& json, const ChartBars* bars) {
  json.BeginArray();
  // A hit without stored bars still gets an empty array, so the key always has a value.
  if (bars == nullptr) {
    json.EndArray();
    return;
  }
  for (const std::optional<ChartBar>& bar : *bars) {
    // Null holds the day's place so each later bar keeps its position counted from the hit's from
    // slot.
    if (!bar) {
      json.Null();
      continue;
    }
    json.BeginArray();
    // Each bar is a keyless five-number array in the fixed order open, high, low, close, volume.
    for (const float value : {bar->open, bar->high, bar->low, bar->close, bar->volume})
      json.Number(value);
    json.EndArray();
  }
  json.EndArray();
}

// Writes the simulated short of a signal `h` as its chart marks it: the days
// and adjusted prices of the entry and exit, the adjusted stop level, and
// the yen prices; null for a hit that is no signal or a short not entered.
void ChartTradeJson(JsonWriter& json, const HistoryHit& h) {
  const Trade& t = h.trade;
  // entry_slot 0 marks a short never entered. Further down, the exit members stay null while ret
  // is empty, that is, for an unfinished trade.
  if (!h.is_signal || t.entry_slot == 0) {
    json.Null();
    return;
  }
  const bool done = t.ret.has_value();
  json.BeginObject();
  Member(json, "entrySlot", t.entry_slot);
  // For the stop written next: an adjusted entry of 500 with entry_yen 1000 and stop_yen 1100
  // gives 500 * 1100 / 1000 = 550 on the adjusted scale.
  Member(json, "entry", t.entry);
  // The stop in yen on the entry day's tick grid, carried over to adjusted
  // prices as a stopped exit is.
  Member(json, "stop", static_cast<float>(t.entry * (t.stop_yen / t.entry_yen)));
  json.Key("exitSlot");
  done ? json.Number(t.exit_slot) : json.Null();
  json.Key("exit");
  done ? json.Number(t.exit) : json.Null();
  Member(json, "reason", ExitReasonName(t.reason));
  Member(json, "entryYen", t.entry_yen);
  Member(json, "stopYen", t.stop_yen);
  json.Key("exitYen");
  done ? json.Number(t.exit_yen) : json.Null();
  json.EndObject();
}

void OptionalInterval(JsonWriter& json, const char* mean, const char* low, const char* high,
                      const std::optional<MeanInterval>& x) {
  // All three keys are written either way, as null when the interval is empty, so every summary
  // object has the same members.
  json.Key(mean);
  x ? json.Number(x->mean) : json.Null();
  json.Key(low);
  x ? json.Number(x->low) : json.Null();
  json.Key(high);
  x ? json.Number(x->high) : json.Null();
}

// These key orders are shared by the objects in summary and in each year's horizons.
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
  // shorts.trades and shorts.hits run in parallel: hits[i] is the index in result.hits of the hit
  // that produced trade i.
  for (std::size_t i = 0; i < shorts.trades.size(); ++i) {
    const Trade& t = shorts.trades[i];
    const HistoryHit& hit = result.hits[shorts.hits[i]];
    const bool done = t.ret.has_value();
    json.BeginObject();
    // Adding one gives the same number the hits array shows for that hit.
    Member(json, "number", static_cast<std::int64_t>(shorts.hits[i]) + 1);
    Member(json, "code", hit.hit.code);
    Member(json, "name", ShownName(hit.hit));
    Member(json, "signalDate", IsoDateOfSlot(result, t.signal_slot));
    // Entry members are blank or null when entry_slot is 0, and exit members are blank or null
    // when ret is empty.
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
    json.Key("entryYen");
    t.entry_slot != 0 ? json.Number(t.entry_yen) : json.Null();
    json.Key("stopYen");
    t.entry_slot != 0 ? json.Number(t.stop_yen) : json.Null();
    json.Key("exitYen");
    done ? json.Number(t.exit_yen) : json.Null();
    json.EndObject();
  }
  json.EndArray();

  const TradeSummary& s = shorts.summary;
  json.Key("tradeSummary");
  json.BeginObject();
  Member(json, "trades", s.trades);
  Member(json, "open", s.open);
  // Pointers to the optional figures let one loop write them, and this array's order sets their
  // key order.
  const std::pair<const char*, const std::optional<double>*> figures[] = {
      {"winRate", &s.win_rate},           {"mean", &s.mean},   {"median", &s.median},
      {"profitFactor", &s.profit_factor}, {"worst", &s.worst}, {"meanDays", &s.mean_days}};
  for (const auto& [key, value] : figures) Member(json, key, *value);
  json.EndObject();
}

std::string_view YearLabelName(YearLabel label) {
  // kNone, and any value outside the three cases, falls through to "none".
  switch (label) {
    case YearLabel::kFell:
      return "fell";
    case YearLabel::kRose:
      return "rose";
    case YearLabel::kNone:
      break;
  }
  return "none";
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
    Member(json, "warmUpDays", y.warm_up_days);
    // Labelled only where the signals' 20-day excess interval leaves out 0.
    Member(json, "label", YearLabelName(LabelYear(y.horizons.back().excess_base)));
    json.EndObject();
  }
  json.EndArray();
}

void VerdictJson(JsonWriter& json, const Verdict& verdict) {
  json.Key("verdict");
  json.BeginObject();
  Member(json, "kind", VerdictName(verdict.kind));
  Member(json, "signals", verdict.signals);
  Member(json, "warmUpSignals", verdict.warm_up_signals);
  OptionalInterval(json, "mean", "low", "high", verdict.excess);
  json.EndObject();
}

// Used for the whole book, the index run beside it, and each year of both, so all of them carry
// the same members.
void FiguresJson(JsonWriter& json, const BookFigures& f) {
  json.BeginObject();
  Member(json, "days", f.days);
  Member(json, "startEquity", f.start_equity);
  Member(json, "endEquity", f.end_equity);
  const std::pair<const char*, const std::optional<double>*> figures[] = {
      {"totalReturn", &f.total_return}, {"cagr", &f.cagr},
      {"volatility", &f.volatility},    {"sharpe", &f.sharpe},
      {"sortino", &f.sortino},          {"maxDrawdown", &f.max_drawdown},
      {"exposure", &f.exposure},        {"meanPositions", &f.mean_positions},
      {"turnover", &f.turnover}};
  for (const auto& [key, value] : figures) Member(json, key, *value);
  // A drawdown date of 0 means none was recorded, and an empty string is written instead of a
  // date.
  Member(json, "drawdownPeak", f.drawdown_peak != 0 ? IsoDate(f.drawdown_peak) : "");
  Member(json, "drawdownTrough", f.drawdown_trough != 0 ? IsoDate(f.drawdown_trough) : "");
  Member(json, "positions", f.positions_opened);
  json.Key("skipped");
  json.BeginObject();
  // Writes one member per skip reason, named by SkipReasonName, so a reason with no skips still
  // appears with its count.
  for (std::size_t r = 0; r < kSkipReasons; ++r) {
    Member(json, SkipReasonName(static_cast<SkipReason>(r)), f.skipped[r]);
  }
  json.EndObject();
  json.EndObject();
}

// The signal a position or a skip of the book comes from: its number in the
// hits (for the link to its chart), code, name and signal day.
void TradeOrigin(JsonWriter& json, const HistoryResult& result, const ShortRecord& shorts,
                 std::size_t trade) {
  // `trade` indexes shorts.trades and shorts.hits alike, as in ShortJson.
  const HistoryHit& hit = result.hits[shorts.hits[trade]];
  Member(json, "number", static_cast<std::int64_t>(shorts.hits[trade]) + 1);
  Member(json, "code", hit.hit.code);
  Member(json, "name", ShownName(hit.hit));
  Member(json, "signalDate", IsoDateOfSlot(result, shorts.trades[trade].signal_slot));
}

void BookJson(JsonWriter& json, const HistoryResult& result, const ShortRecord& shorts) {
  const ShortBook& book = shorts.book;
  const BookSettings& s = book.settings;
  json.Key("book");
  json.BeginObject();
  json.Key("settings");
  json.BeginObject();
  Member(json, "capital", s.capital);
  Member(json, "sizeYen", s.size_yen);
  Member(json, "sizeFraction", s.size_fraction);
  Member(json, "maxPositions", s.max_positions);
  Member(json, "lot", s.lot);
  Member(json, "commissionMin", s.commission_min_yen);
  Member(json, "marginRate", s.margin_rate);
  Member(json, "marginMinimum", s.margin_minimum);
  Member(json, "maintenanceRate", s.maintenance_rate);
  json.EndObject();
  Member(json, "dividendsGiven", book.dividends_given);
  Member(json, "lendingFeesGiven", book.lending_fees_given);
  json.Key("figures");
  FiguresJson(json, book.figures);
  json.Key("indexFigures");
  FiguresJson(json, book.index_figures);
  json.Key("years");
  json.BeginArray();
  for (const BookYear& y : book.years) {
    json.BeginObject();
    Member(json, "year", y.year);
    json.Key("book");
    FiguresJson(json, y.book);
    json.Key("index");
    FiguresJson(json, y.index);
    json.EndObject();
  }
  json.EndArray();
  json.Key("marginCalls");
  json.BeginArray();
  for (const std::int32_t date : book.margin_calls) json.String(IsoDate(date));
  json.EndArray();
  // An empty string when the book was never ruined, otherwise the date it was.
  Member(json, "ruined", book.ruined ? IsoDate(*book.ruined) : "");
  json.Key("equity");
  json.BeginArray();
  // Each day is a compact array: slot, book equity, index equity, open positions, and 1 or 0 for a
  // margin call.
  for (const BookDay& d : book.days) {
    json.BeginArray();
    json.Number(d.slot);
    json.Number(d.equity);
    json.Number(d.index_equity);
    json.Number(d.positions);
    json.Number(d.margin_call ? 1 : 0);
    json.EndArray();
  }
  json.EndArray();
  json.Key("positions");
  json.BeginArray();
  for (const BookPosition& p : book.positions) {
    json.BeginObject();
    TradeOrigin(json, result, shorts, p.trade);
    Member(json, "entryDate", IsoDateOfSlot(result, p.entry_slot));
    Member(json, "shares", p.shares);
    Member(json, "entryPrice", p.entry_yen);
    Member(json, "exitDate", p.exit_slot != 0 ? IsoDateOfSlot(result, p.exit_slot) : "");
    Member(json, "exitPrice", p.exit_yen);
    Member(json, "exit", BookExitName(p.exit));
    // costs is the sum of the four parts written after it.
    Member(json, "costs", p.commission + p.borrow + p.lending_fees + p.dividends);
    Member(json, "commission", p.commission);
    Member(json, "borrow", p.borrow);
    Member(json, "lendingFees", p.lending_fees);
    Member(json, "dividends", p.dividends);
    Member(json, "pnl", p.pnl);
    json.EndObject();
  }
  json.EndArray();
  json.Key("skipped");
  json.BeginArray();
  // Each skip pairs a trade index with its reason.
  for (const auto& [trade, reason] : book.skipped) {
    json.BeginObject();
    TradeOrigin(json, result, shorts, trade);
    Member(json, "reason", SkipReasonName(reason));
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

}  // namespace

std::string HistoryReportJson(const HistoryResult& result, const UniverseChoice& universe,
                              const MarketNotes& notes) {
  JsonWriter json;
  json.BeginObject();
  // from and to are the first and last days' search dates, or empty strings when the run has no
  // days.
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
  int warm_up_days = 0;
  for (std::size_t d = 0; d < result.days.size(); ++d) {
    // result.warm_up may be shorter than days; days past its end count as not warm-up.
    const bool warm_up = d < result.warm_up.size() && result.warm_up[d] != 0;
    warm_up_days += warm_up ? 1 : 0;
    json.BeginArray();
    // Each day is written as [slot index, hit count, warm-up 1 or 0].
    json.Number(SlotIndex(result.days[d].day_slot));
    json.Number(static_cast<std::int64_t>(result.days[d].hits.size()));
    json.Number(warm_up ? 1 : 0);
    json.EndArray();
  }
  json.EndArray();
  Member(json, "warmUpDays", warm_up_days);

  json.Key("rules");
  json.BeginObject();
  Member(json, "signalLine", static_cast<double>(result.rules.signal_line));
  Member(json, "sLine", static_cast<double>(result.rules.s_line));
  Member(json, "risingMonths", result.rules.rising_months);
  Member(json, "weeklyHistory", result.rules.weekly_history);
  // classic is true only when the rules equal a default-built RuleParameters.
  Member(json, "classic", result.rules == RuleParameters{});
  json.EndObject();
  Member(json, "episodeGap", result.episode_gap);
  Member(json, "signalCount", result.signal_count);
  // tooFew is computed here from signal_count, so it always agrees with the fewestSignals written
  // next.
  Member(json, "tooFew", result.signal_count < kFewestSignalsToJudge);
  Member(json, "fewestSignals", kFewestSignalsToJudge);
  json.Key("bootstrap");
  json.BeginObject();
  Member(json, "resamples", kBootstrapResamples);
  Member(json, "method", "days");
  json.EndObject();
  VerdictJson(json, JudgeScreen(result));

  json.Key("summary");
  json.BeginObject();
  // Writes summary.signals and summary.all, each an array of horizon summaries for that view.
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
  // The window runs from kEventDaysBefore days before the signal to kEventDaysAfter after; each
  // array below has one entry per element of events.
  json.Number(-kEventDaysBefore);
  json.Key("to");
  json.Number(kEventDaysAfter);
  const EventStudy& events = result.track.events;
  // The four arrays come from looping over events once per key, so index k of each refers to the
  // same offset.
  for (const char* key : {"mean", "low", "high", "count"}) {
    json.Key(key);
    json.BeginArray();
    for (const std::optional<MeanInterval>& e : events) {
      const std::string_view k = key;
      if (k == "count") {
        // count falls back to 0 for an offset without data, where the other three arrays take
        // null.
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

  // ShortJson and BookJson both read result.track.shorts, whose hit indices point into
  // result.hits.
  ShortJson(json, result, result.track.shorts);
  BookJson(json, result, result.track.shorts);

  Member(json, "maxRiseDays", kMaxRiseDays);
  json.Key("hits");
  json.BeginArray();
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    const HistoryHit& h = result.hits[i];
    // h.day indexes result.days. The day's slot index becomes daySlot and is also the centre of
    // the warnings window.
    const int day = SlotIndex(result.days[h.day].day_slot);
    json.BeginObject();
    Member(json, "number", static_cast<std::int64_t>(i) + 1);
    Member(json, "daySlot", day);
    Member(json, "code", h.hit.code);
    Member(json, "name", ShownName(h.hit));
    Member(json, "market", h.hit.market);
    Member(json, "close", h.hit.close);
    Member(json, "volume", h.hit.volume);
    HitFactsJson(json, h.hit.facts);
    Member(json, "signalDegree", h.signal_degree);
    Member(json, "s", h.smoothed);
    NumbersMember(json, "ret", h.ret);
    NumbersMember(json, "indexRet", h.index_ret);
    Member(json, "maxRise", h.max_rise);
    Member(json, "v", h.weekly_close);
    Member(json, "from", h.bars_from);
    json.Key("bars");
    // get() passes null when the hit kept no bars, and BarsJson then writes [].
    BarsJson(json, h.bars.get());
    json.Key("trade");
    ChartTradeJson(json, h);
    Member(json, "episode", h.episode);
    Member(json, "first", h.is_signal);
    NumbersMember(json, "base", h.base);
    // Only warnings for this hit's code dated within kWarningReachDays slots of its day are
    // attached.
    WarningsJson(json, WarningsNear(notes.warnings, h.hit.code_number, result.slot_dates, day));
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  // The top object is closed just above, so the returned text is a complete document.
  return json.text();
}

}  // namespace dovar7
