#ifndef DOVAR7_REPORT_STUDY_REPORT_H_
#define DOVAR7_REPORT_STUDY_REPORT_H_

#include <string>

#include "history/rule_study.h"
#include "report/market_notes.h"
#include "store/search_universe.h"

namespace dovar7 {

// Returns the data document of a rule study's page (JSON, safe inside a
// script element) for `study` over `universe`, with what `notes` say of the
// index and of the data:
//   from, to "YYYY-MM-DD" (the days of the first variant's backtest),
//   pointInTime, universe {category, caption, userList}, screened, hitCount
//   (of the first variant), reference {code, name, kind}, warningReachDays,
//   simulated (MarketNotesJson), fewestSignals (kFewestSignalsToJudge),
//   varied [the varied thresholds' names, "signal-line" ...],
//   values [[each varied threshold's values, in the order given]],
//   classic (the index of the variant with the classic thresholds, or null),
//   variants [{label (VariantLabel), folder (VariantFolder), rules
//             {signalLine, sLine, risingMonths, weeklyHistory}, values [its
//             value of each varied threshold], signals (the signals of its
//             history), verdict {kind (VerdictName), signals (judged),
//             sentence (VerdictSentence)}, excess20 {mean, low, high} (the
//             verdict's 20-day excess over the same-day baseline, points) or
//             null, totalReturn, cagr, sharpe, sortino, maxDrawdown, exposure
//             (of its book, per cent but Sharpe and Sortino), positionsOpened,
//             ruined ("YYYY-MM-DD" or null), warmUpDays}],
//   overfit {probability (0-1), blocks, trials, chosenLost (0-1)} or null,
//   walk {inYears, outYears, criterion (WalkCriterionName), steps [{inFirst,
//         inLast, outFirst, outLast (years), chosen (variant index), inFigure,
//         out {totalReturn, cagr, sharpe, maxDrawdown}}], dates
//         ["YYYY-MM-DD" of each out-of-sample day], equity, bestEquity (yen,
//         one per date), best (variant index), figures, bestFigures
//         {days, totalReturn, cagr, volatility, sharpe, sortino,
//         maxDrawdown}} or null.
// A figure that is empty is null.
std::string StudyReportJson(const RuleStudy& study, const UniverseChoice& universe,
                            const MarketNotes& notes = {});

// The page of a rule study, "report.html" in the study's folder, with `json`
// (StudyReportJson) as its data; every variant's own page is linked from it
// at "variants/FOLDER/report.html" (VariantFolder).
std::string StudyReportPage(const std::string& json);

}  // namespace dovar7

#endif  // DOVAR7_REPORT_STUDY_REPORT_H_
