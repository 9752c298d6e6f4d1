#ifndef DOVAR7_REPORT_STUDY_REPORT_H_
#define DOVAR7_REPORT_STUDY_REPORT_H_

#include <string>

#include "history/rule_study.h"
#include "report/market_notes.h"
#include "store/search_universe.h"

namespace dovar7 {

// Returns the data document of a rule study's page (JSON, safe inside a
// script element) for `study` over `universe`, with what `notes` say of the
// index and of the data. (Its fields are listed where it is built.)
std::string StudyReportJson(const RuleStudy& study, const UniverseChoice& universe,
                            const MarketNotes& notes = {});

// The page of a rule study, "report.html" in the study's folder, with `json`
// (StudyReportJson) as its data; every variant's own page is linked from it
// at "variants/FOLDER/report.html" (VariantFolder).
std::string StudyReportPage(const std::string& json);

}  // namespace dovar7

#endif  // DOVAR7_REPORT_STUDY_REPORT_H_
