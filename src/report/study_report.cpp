/*
 * Writes the JSON document of a rule study and the page that shows it. The period, universe and
 * screened counts come from the first variant's history result. Then come the varied rules with
 * their values, and one object per variant with its rules, verdict, excess return and book
 * figures. The overfit estimate and the walk-forward follow, each null when the study lacks it.
 * StudyReportPage fills the shared report template with this document and the SVG chart and study
 * scripts, and fills the charting library's place with nothing.
 */
#include "report/study_report.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "history/short_book.h"
#include "history/verdict.h"
#include "report/report_assets.h"
#include "report/report_collector.h"
#include "report/report_page.h"
#include "util/civil_date.h"
#include "util/json_writer.h"

namespace dovar7 {
namespace {

// A figure as a single: seven digits are more than a page shows, and the
// document of 64 variants stays small.
void StudyNumber(JsonWriter& json, std::string_view key, const std::optional<double>& value) {
  json.Key(key);
  // An absent figure is written as null, never as 0.
  value ? json.Number(static_cast<float>(*value)) : json.Null();
}

void StudyText(JsonWriter& json, std::string_view key, std::string_view text) {
  json.Key(key);
  json.String(text);
}

void StudyCount(JsonWriter& json, std::string_view key, std::int64_t count) {
  json.Key(key);
  json.Number(count);
}

// The figures of an equity series the page compares: those any series has.
void SeriesFigures(JsonWriter& json, const BookFigures& f) {
  // Used for both the walk-forward's own series and its best series, so the two are compared
  // member for member.
  json.BeginObject();
  StudyCount(json, "days", f.days);
  StudyNumber(json, "totalReturn", f.total_return);
  StudyNumber(json, "cagr", f.cagr);
  StudyNumber(json, "volatility", f.volatility);
  StudyNumber(json, "sharpe", f.sharpe);
  StudyNumber(json, "sortino", f.sortino);
  StudyNumber(json, "maxDrawdown", f.max_drawdown);
  json.EndObject();
}

// Reads variant v from study.variants and study.results by the same index; the caller keeps v
// below both sizes.
void VariantJson(JsonWriter& json, const RuleStudy& study, std::size_t v) {
  const RuleParameters& rules = study.variants[v];
  const HistoryResult& result = study.results[v];
  const BookFigures& f = result.track.shorts.book.figures;
  const Verdict verdict = JudgeScreen(result);
  json.BeginObject();
  StudyText(json, "label", VariantLabel(rules, study.variations));
  StudyText(json, "folder", VariantFolder(rules, study.variations));
  json.Key("rules");
  json.BeginObject();
  // Any rule name other than the first three is written under "weeklyHistory".
  for (const RuleName name : kRuleNames) {
    json.Key(name == RuleName::kSignalLine     ? "signalLine"
             : name == RuleName::kSLine        ? "sLine"
             : name == RuleName::kRisingMonths ? "risingMonths"
                                               : "weeklyHistory");
    json.Number(static_cast<float>(RuleValue(rules, name)));
  }
  json.EndObject();
  json.Key("values");
  json.BeginArray();
  // Only the varied rules, in study.variations order, matching the document's top-level "varied"
  // and "values" arrays.
  for (const Variation& variation : study.variations) {
    json.Number(static_cast<float>(RuleValue(rules, variation.name)));
  }
  json.EndArray();
  StudyCount(json, "signals", result.signal_count);
  json.Key("verdict");
  json.BeginObject();
  StudyText(json, "kind", VerdictName(verdict.kind));
  StudyCount(json, "signals", verdict.signals);
  StudyText(json, "sentence", VerdictSentence(verdict));
  json.EndObject();
  json.Key("excess20");
  if (verdict.excess) {
    json.BeginObject();
    StudyNumber(json, "mean", verdict.excess->mean);
    StudyNumber(json, "low", verdict.excess->low);
    StudyNumber(json, "high", verdict.excess->high);
    json.EndObject();
  } else {
    json.Null();
  }
  StudyNumber(json, "totalReturn", f.total_return);
  StudyNumber(json, "cagr", f.cagr);
  StudyNumber(json, "sharpe", f.sharpe);
  StudyNumber(json, "sortino", f.sortino);
  StudyNumber(json, "maxDrawdown", f.max_drawdown);
  StudyNumber(json, "exposure", f.exposure);
  StudyCount(json, "positionsOpened", f.positions_opened);
  // The date the short book was ruined, when it was, as "YYYY-MM-DD"; otherwise null.
  const std::optional<std::int32_t>& ruined = result.track.shorts.book.ruined;
  json.Key("ruined");
  ruined ? json.String(IsoDate(*ruined)) : json.Null();
  int warm_up_days = 0;
  // Counts the nonzero flags: warm_up {1, 1, 0, 1} gives 3.
  for (const std::uint8_t w : result.warm_up) warm_up_days += w != 0 ? 1 : 0;
  StudyCount(json, "warmUpDays", warm_up_days);
  json.EndObject();
}

// Each step names its in-sample and out-of-sample ranges, the variant chosen in sample and the
// figure it was chosen by, and the out-of-sample figures it then earned.
void WalkJson(JsonWriter& json, const WalkForward& walk) {
  json.BeginObject();
  StudyCount(json, "inYears", walk.in_years);
  StudyCount(json, "outYears", walk.out_years);
  StudyText(json, "criterion", WalkCriterionName(walk.criterion));
  json.Key("steps");
  json.BeginArray();
  for (const WalkStep& s : walk.steps) {
    json.BeginObject();
    StudyCount(json, "inFirst", s.in_first);
    StudyCount(json, "inLast", s.in_last);
    StudyCount(json, "outFirst", s.out_first);
    StudyCount(json, "outLast", s.out_last);
    StudyCount(json, "chosen", static_cast<std::int64_t>(s.chosen));
    StudyNumber(json, "inFigure", s.in_figure);
    json.Key("out");
    json.BeginObject();
    StudyNumber(json, "totalReturn", s.out.total_return);
    StudyNumber(json, "cagr", s.out.cagr);
    StudyNumber(json, "sharpe", s.out.sharpe);
    StudyNumber(json, "maxDrawdown", s.out.max_drawdown);
    json.EndObject();
    json.EndObject();
  }
  json.EndArray();
  json.Key("dates");
  json.BeginArray();
  for (const std::int32_t date : walk.dates) json.String(IsoDate(date));
  json.EndArray();
  // Whole yen: the curve needs no more, and the document stays small.
  for (const auto& [key, series] :
       {std::pair<std::string_view, const std::vector<double>*>{"equity", &walk.equity},
        {"bestEquity", &walk.best_equity}}) {
    json.Key(key);
    json.BeginArray();
    // Adding 0.5 before truncating rounds a non-negative yen value to the nearest whole: 1234.5
    // becomes 1235 and 1234.4 becomes 1234.
    for (const double yen : *series) json.Number(static_cast<std::int64_t>(yen + 0.5));
    json.EndArray();
  }
  // The index of the best variant, written as a count.
  StudyCount(json, "best", static_cast<std::int64_t>(walk.best));
  json.Key("figures");
  SeriesFigures(json, walk.figures);
  json.Key("bestFigures");
  SeriesFigures(json, walk.best_figures);
  json.EndObject();
}

}  // namespace

// An empty study still gives a whole document: empty from and to, pointInTime false, and zero
// screened records and hits.
std::string StudyReportJson(const RuleStudy& study, const UniverseChoice& universe,
                            const MarketNotes& notes) {
  JsonWriter json;
  json.BeginObject();
  const HistoryResult* first = study.results.empty() ? nullptr : &study.results.front();
  const bool has_days = first != nullptr && !first->days.empty();
  StudyText(json, "from", has_days ? IsoDate(first->days.front().search_date) : "");
  StudyText(json, "to", has_days ? IsoDate(first->days.back().search_date) : "");
  json.Key("pointInTime");
  json.Bool(first != nullptr && first->point_in_time);
  ScreenedJson(json, universe, first != nullptr ? first->record_count : 0,
               first != nullptr ? first->hits.size() : 0);
  MarketNotesJson(json, notes);
  StudyCount(json, "fewestSignals", kFewestSignalsToJudge);

  json.Key("varied");
  json.BeginArray();
  for (const Variation& variation : study.variations) json.String(RuleNameText(variation.name));
  json.EndArray();
  json.Key("values");
  json.BeginArray();
  for (const Variation& variation : study.variations) {
    json.BeginArray();
    // As the thresholds hold them (a float), so that the page finds each
    // variant by its values written alike.
    for (const double value : variation.values) json.Number(static_cast<float>(value));
    json.EndArray();
  }
  json.EndArray();
  json.Key("classic");
  // The index of the classic variant among the variants, or null when the study has none.
  study.classic ? json.Number(static_cast<std::int64_t>(*study.classic)) : json.Null();

  json.Key("variants");
  json.BeginArray();
  // Stops at the shorter of variants and results, so a variant without a result is left out.
  for (std::size_t v = 0; v < study.variants.size() && v < study.results.size(); ++v) {
    VariantJson(json, study, v);
  }
  json.EndArray();

  json.Key("overfit");
  if (study.overfit) {
    json.BeginObject();
    StudyNumber(json, "probability", study.overfit->probability);
    StudyCount(json, "blocks", study.overfit->blocks);
    StudyCount(json, "trials", study.overfit->trials);
    StudyNumber(json, "chosenLost", study.overfit->chosen_lost);
    json.EndObject();
  } else {
    json.Null();
  }
  json.Key("walk");
  study.walk ? WalkJson(json, *study.walk) : json.Null();
  json.EndObject();
  return json.text();
}

// CHART_LIBRARY is filled with an empty text so that its mark disappears; left out of the fills,
// FillTemplate would keep "@@CHART_LIBRARY@@" in the page.
std::string StudyReportPage(const std::string& json) {
  // The page charts with SVG alone: the charting library stays out.
  return FillTemplate(kReportPageHtml,
                      {{"STYLE", kReportPageCss},
                       {"CHART_LIBRARY", ""},
                       {"DATA", json},
                       {"COMMON_SCRIPT", kReportCommonJs},
                       {"SCRIPT", std::string(kSvgChartJs) + "\n" + std::string(kStudyPageJs)}});
}

}  // namespace dovar7
