/*
 * Checks the JSON that StudyReportJson writes for a RuleStudy and the HTML page that
 * StudyReportPage builds around a JSON text. Each test builds a study by hand, serializes it, and
 * uses Between to cut exact slices out of the output. Because whole slices are compared as
 * strings, the order of the fields and the way numbers, dates and nulls are written are all part
 * of what is checked. The second test adds a classic variant, an overfitting estimate and a walk
 * forward, and the third checks which scripts the page embeds.
 */
#include "report/study_report.h"

#include <gtest/gtest.h>

#include <string>

#include "history/short_book.h"
#include "report/report_assets.h"

namespace dovar7 {
namespace {

// The text between `key` and the next `end` after it.
std::string Between(const std::string& text, const std::string& key, const std::string& end) {
  const std::size_t at = text.find(key);
  // When the key is absent, a marker naming it is returned, so the failed expectation prints which
  // key was missing instead of some slice of the text.
  if (at == std::string::npos) return "<missing " + key + ">";
  const std::size_t from = at + key.size();
  // If no end follows, find gives npos, and substr then takes the rest of the text.
  return text.substr(from, text.find(end, from) - from);
}

// Two variants of an s-line no float holds exactly, neither the classic,
// with no estimate of overfitting and no walk forward; the second ruined.
RuleStudy TwoVariants() {
  RuleStudy study;
  // One variation of the s-line rule with two values gives a grid of two variants, one for each
  // value.
  study.variations = {{RuleName::kSLine, {10.1, 12.3}}};
  study.variants = VariantGrid(RuleParameters{}, study.variations);
  // Default results write their unset figures as null. The second result also gets a ruin date and
  // a Sharpe ratio, which the second slice below shows.
  study.results.resize(2);
  // The ruin date is a YYYYMMDD integer, and the report writes it as the date string "2024-01-05".
  study.results[1].track.shorts.book.ruined = 20240105;
  study.results[1].track.shorts.book.figures.sharpe = -0.25;
  return study;
}

TEST(StudyReportTest, VariantsCarryTheirValuesAsTheVariationsWriteThem) {
  const std::string json = StudyReportJson(TwoVariants(), {});
  // The page finds a variant of the heat map by its values: written alike.
  EXPECT_EQ(Between(json, "\"values\":[[", "]]"), "10.1,12.3");
  // This slice stops before "signals", so only the folder, rules and values of the first variant
  // are compared. Apart from the varied sLine, its rules are those of a default RuleParameters.
  EXPECT_EQ(Between(json, "\"label\":\"s-line=10.1\",", "\"signals\""),
            "\"folder\":\"s-line-10.1\",\"rules\":{\"signalLine\":90,\"sLine\":10.1,"
            "\"risingMonths\":3,\"weeklyHistory\":50},\"values\":[10.1],");
  // This slice runs to the end of the variants array. It shows that a variant with no signals gets
  // a too-few verdict, while its Sharpe ratio and ruin date are still written.
  EXPECT_EQ(
      Between(json, "\"label\":\"s-line=12.3\",", "}],"),
      "\"folder\":\"s-line-12.3\",\"rules\":{\"signalLine\":90,\"sLine\":12.3,"
      "\"risingMonths\":3,\"weeklyHistory\":50},\"values\":[12.3],\"signals\":0,"
      "\"verdict\":{\"kind\":\"too-few\",\"signals\":0,\"sentence\":\"too few signals to "
      "judge the screen (fewer than 30: 0 with a 20-day return)\"},\"excess20\":null,"
      "\"totalReturn\":null,\"cagr\":null,\"sharpe\":-0.25,\"sortino\":null,"
      "\"maxDrawdown\":null,\"exposure\":null,\"positionsOpened\":0,\"ruined\":\"2024-01-05\","
      "\"warmUpDays\":0");
  // No classic variant, overfit estimate or walk forward was set, so all three are written as
  // null.
  EXPECT_NE(json.find("\"classic\":null,"), std::string::npos);
  EXPECT_NE(json.find("\"overfit\":null,\"walk\":null}"), std::string::npos);
}

TEST(StudyReportTest, WalkForwardCarriesItsStepsAndBothCurves) {
  RuleStudy study = TwoVariants();
  study.classic = 0;
  // The logits are left empty, and the expected overfit object below has no logits entry at all.
  study.overfit = OverfitEstimate{
      .probability = 0.25, .blocks = 4, .trials = 6, .logits = {}, .chosen_lost = 0.5};
  WalkForward walk;
  walk.in_years = 2;
  walk.out_years = 1;
  walk.criterion = WalkCriterion::kSortino;
  walk.steps.push_back({.in_first = 2021,
                        .in_last = 2022,
                        .out_first = 2023,
                        .out_last = 2023,
                        .chosen = 1,
                        .in_figure = 1.5,
                        .out = {}});
  walk.dates = {20230104, 20230105};
  // Values a fraction away from a whole number are expected back as 10000000 each: 10000000.4 and
  // 9999999.6 both round to the nearest whole number.
  walk.equity = {10'000'000.4, 9'999'999.6};
  walk.best_equity = {10'100'000, 10'200'000};
  walk.best = 1;
  walk.figures.sharpe = 0.5;
  study.walk = walk;
  const std::string json = StudyReportJson(study, {});
  EXPECT_NE(json.find("\"classic\":0,"), std::string::npos);
  EXPECT_EQ(Between(json, "\"overfit\":", ",\"walk\""),
            "{\"probability\":0.25,\"blocks\":4,\"trials\":6,\"chosenLost\":0.5}");
  // The step's out figures are default, so each of its four figures is null. The slice stops where
  // the walk's own figures begin.
  EXPECT_EQ(Between(json, "\"walk\":{", ",\"figures\""),
            "\"inYears\":2,\"outYears\":1,\"criterion\":\"sortino\",\"steps\":[{\"inFirst\":2021,"
            "\"inLast\":2022,\"outFirst\":2023,\"outLast\":2023,\"chosen\":1,\"inFigure\":1.5,"
            "\"out\":{\"totalReturn\":null,\"cagr\":null,\"sharpe\":null,\"maxDrawdown\":null}}],"
            "\"dates\":[\"2023-01-04\",\"2023-01-05\"],\"equity\":[10000000,10000000],"
            "\"bestEquity\":[10100000,10200000],\"best\":1");
  // The walk's own figures carry days and volatility besides the four fields of a step. Only the
  // Sharpe ratio set above is non-null.
  EXPECT_EQ(Between(json, "\"figures\":{", "}"),
            "\"days\":0,\"totalReturn\":null,\"cagr\":null,\"volatility\":null,\"sharpe\":0.5,"
            "\"sortino\":null,\"maxDrawdown\":null");
}

TEST(StudyReportTest, PageCarriesItsDataAndScriptWithoutTheChartingLibrary) {
  const std::string page = StudyReportPage("{\"marker\":1}");
  // The marker text appears verbatim as the body of the report-data script element.
  EXPECT_NE(page.find("<script type=\"application/json\" id=\"report-data\">{\"marker\":1}"),
            std::string::npos);
  EXPECT_NE(page.find(kStudyPageJs), std::string::npos);
  EXPECT_NE(page.find(kSvgChartJs), std::string::npos);
  // Only the first 200 characters of the charting library are searched for, which is enough to
  // show that the library text is not part of the page.
  EXPECT_EQ(page.find(kChartLibraryJs.substr(0, 200)), std::string::npos);
  EXPECT_EQ(page.find("@@"), std::string::npos);
}

}  // namespace
}  // namespace dovar7
