#ifndef DOVAR7_HISTORY_VERDICT_H_
#define DOVAR7_HISTORY_VERDICT_H_

#include <optional>
#include <string>
#include <string_view>

#include "history/track_record.h"

namespace dovar7 {

struct HistoryResult;

// What a history says of the screen, in plain words, from the 95 % interval
// of its signals' excess over the same-day baseline 20 trading days after
// the signal. A seller wants that excess below 0. Signals on warm-up days
// (before the weekly stage could first fire) are left out.
enum class VerdictKind {
  kTooFew,   // fewer than kFewestSignalsToJudge signals with a 20-day excess
  kEdge,     // the interval lies below 0: the signals fell more than the market
  kNone,     // the interval takes in 0: no edge shown
  kAgainst,  // the interval lies above 0: the signals rose more than the market
};
std::string_view VerdictName(VerdictKind kind);  // "too-few", "edge", "none", "against"

struct Verdict {
  VerdictKind kind = VerdictKind::kTooFew;
  int signals = 0;                     // signals judged: with a 20-day excess, warm-up left out
  int warm_up_signals = 0;             // signals on warm-up days, left out
  std::optional<MeanInterval> excess;  // of the signals judged
};

Verdict JudgeScreen(const HistoryResult& result);

// The verdict as one sentence of the printed summary, e.g. "no edge shown:
// the 312 signals' 20-day excess over the same day's market was -0.12 points
// [-0.80, 0.55], an interval that takes in 0".
std::string VerdictSentence(const Verdict& verdict);

// A year's label from its signals' 20-day excess interval: only where the
// interval leaves out 0.
enum class YearLabel {
  kNone,  // no interval, or one that takes in 0
  kFell,  // below 0: 下落, the signals fell more than the market
  kRose,  // above 0: 逆行, they rose after the sell signals
};
YearLabel LabelYear(const std::optional<MeanInterval>& excess20);

}  // namespace dovar7

#endif  // DOVAR7_HISTORY_VERDICT_H_
