#ifndef DOVAR7_HISTORY_RULE_STUDY_H_
#define DOVAR7_HISTORY_RULE_STUDY_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_run.h"
#include "history/overfitting.h"
#include "history/walk_forward.h"
#include "run/stages.h"

namespace dovar7 {

// A rule study: one backtest for each variant of the rule chain's
// thresholds, walked over the archive together, with what guards against
// the best of them looking good by luck.

// The thresholds a study can vary, by their option names without the dashes.
enum class RuleName { kSignalLine, kSLine, kRisingMonths, kWeeklyHistory };
inline constexpr RuleName kRuleNames[] = {RuleName::kSignalLine, RuleName::kSLine,
                                          RuleName::kRisingMonths, RuleName::kWeeklyHistory};
std::string_view RuleNameText(RuleName name);  // "signal-line", "s-line", ...
std::optional<RuleName> RuleNameOfText(std::string_view text);

// The values a threshold may take, as its option and --vary take them:
// low..high, whole numbers only when `whole`.
struct RuleBounds {
  double low = 0, high = 0;
  bool whole = false;
};
RuleBounds BoundsOfRule(RuleName name);

// The value of `name` in `rules`, and `rules` with it set to `value`.
double RuleValue(const RuleParameters& rules, RuleName name);
void SetRuleValue(RuleParameters& rules, RuleName name, double value);

// One threshold varied over its values, in the order given.
struct Variation {
  RuleName name = RuleName::kSignalLine;
  std::vector<double> values;
};

// The most variants a study walks at once.
inline constexpr std::size_t kMostVariants = 64;

// Reads one `--vary` text, "NAME=V1,V2,...": a RuleName's text and its
// values (numbers; whole numbers for rising-months and weekly-history), no
// value twice. Throws a plain Error naming the text and what is wrong.
Variation ParseVariation(std::string_view text);

// Every combination of `variations` on `base`, the first variation's values
// changing slowest. Throws a plain Error when a name is varied twice, there
// are more than kMostVariants, or a combination is not AreValidRules (naming
// the value).
std::vector<RuleParameters> VariantGrid(const RuleParameters& base,
                                        std::span<const Variation> variations);

// The name of a variant by the varied thresholds' values, as
// "signal-line=85 s-line=10", and the folder of its files, as
// "signal-line-85_s-line-10" (values as %g writes them).
std::string VariantLabel(const RuleParameters& rules, std::span<const Variation> variations);
std::string VariantFolder(const RuleParameters& rules, std::span<const Variation> variations);

struct RuleStudy {
  std::vector<Variation> variations;
  std::vector<RuleParameters> variants;  // VariantGrid's order
  std::vector<HistoryResult> results;    // one per variant, finished (FinishHistory)
  // The variant with the classic thresholds (RuleParameters{}), when the grid
  // holds it.
  std::optional<std::size_t> classic;
  // Over the variants' books' daily returns (EstimateOverfitting); empty for
  // one variant or too few days.
  std::optional<OverfitEstimate> overfit;
  std::optional<WalkForward> walk;  // when asked for and possible
};

// Finishes a study of the backtests `results` of `variants`: the classic
// variant, the estimate of overfitting and, with `walk_years` (in, out), the
// walk forward by `criterion`.
void FinishStudy(RuleStudy& study, std::optional<std::pair<int, int>> walk_years,
                 WalkCriterion criterion);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_RULE_STUDY_H_
