/*
 * Turns a history's signals into a plain verdict on the screen. JudgeScreen gathers each
 * non-warm-up signal's 20-day return minus the same-day baseline and bootstraps their mean by
 * whole days. It then classifies the 95 % interval as lying below 0, above 0, or across it.
 * VerdictSentence renders that result for the summary, and LabelYear applies the same interval
 * test to one year.
 */
#include "history/verdict.h"

#include <cstdio>
#include <vector>

#include "history/history_run.h"

namespace dovar7 {

std::string_view VerdictName(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::kTooFew:
      return "too-few";
    case VerdictKind::kEdge:
      return "edge";
    case VerdictKind::kNone:
      return "none";
    case VerdictKind::kAgainst:
      return "against";
  }
  return "";
}

namespace {

// The horizon the verdict reads: 20 trading days.
constexpr std::size_t kVerdictHorizon = kHorizons.size() - 1;
// The sentences below say "20 trading days", so they hold only while the last horizon is 20.
static_assert(kHorizons[kVerdictHorizon] == 20);

std::string Points(double value) {
  char text[32];
  // Two decimals: -0.1234 prints as "-0.12".
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

Verdict JudgeScreen(const HistoryResult& result) {
  Verdict verdict;
  std::vector<DayValue> excess;
  for (const HistoryHit& hit : result.hits) {
    if (!hit.is_signal) continue;
    // A day beyond warm_up's size counts as not warm-up.
    if (hit.day < result.warm_up.size() && result.warm_up[hit.day] != 0) {
      ++verdict.warm_up_signals;
      continue;
    }
    const std::optional<double>& ret = hit.ret[kVerdictHorizon];
    const std::optional<double>& base = hit.base[kVerdictHorizon];
    // A signal lacking either its return or its baseline is dropped, counted neither in signals
    // nor in warm_up_signals.
    if (ret && base) excess.push_back({hit.day, *ret - *base});
  }
  verdict.signals = static_cast<int>(excess.size());
  verdict.excess = DayBootstrapMean(excess);
  // The count test comes first, so the branches below only read an excess that is present.
  if (verdict.signals < kFewestSignalsToJudge || !verdict.excess) {
    verdict.kind = VerdictKind::kTooFew;
  } else if (verdict.excess->high < 0) {
    verdict.kind = VerdictKind::kEdge;
  } else if (verdict.excess->low > 0) {
    verdict.kind = VerdictKind::kAgainst;
  } else {
    verdict.kind = VerdictKind::kNone;
  }
  return verdict;
}

std::string VerdictSentence(const Verdict& verdict) {
  std::string text;
  const std::string n = std::to_string(verdict.signals);
  if (verdict.kind == VerdictKind::kTooFew) {
    text = "too few signals to judge the screen (fewer than " +
           std::to_string(kFewestSignalsToJudge) + ": " + n + " with a 20-day return)";
  } else {
    // JudgeScreen gives any kind other than kTooFew only with an excess.
    const MeanInterval& x = *verdict.excess;
    const std::string interval = "95% interval " + Points(x.low) + " to " + Points(x.high);
    switch (verdict.kind) {
      case VerdictKind::kEdge:
        // The sign is flipped so that a mean of -1.5 reads "fell 1.50 points".
        text = "a clear edge: the " + n + " signals fell " + Points(-x.mean) +
               " points more than the same day's market in 20 trading days (" + interval +
               ", below 0)";
        break;
      case VerdictKind::kAgainst:
        text = "against the screen: the " + n + " signals rose " + Points(x.mean) +
               " points more than the same day's market in 20 trading days (" + interval +
               ", above 0)";
        break;
      default:
        text = "no edge shown: the " + n +
               " signals' excess over the same day's market in 20 trading days was " +
               Points(x.mean) + " points (" + interval + ", which takes in 0)";
        break;
    }
  }
  if (verdict.warm_up_signals > 0) {
    text += "; " + std::to_string(verdict.warm_up_signals) +
            " signals of warm-up days (before the weekly stage could fire) left out";
  }
  return text;
}

// Unlike JudgeScreen, no minimum count applies here.
YearLabel LabelYear(const std::optional<MeanInterval>& excess20) {
  if (!excess20) return YearLabel::kNone;
  if (excess20->high < 0) return YearLabel::kFell;
  if (excess20->low > 0) return YearLabel::kRose;
  return YearLabel::kNone;
}

}  // namespace dovar7
