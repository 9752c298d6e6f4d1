#ifndef DOVAR7_REPORT_REPORT_PAGE_H_
#define DOVAR7_REPORT_REPORT_PAGE_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovar7 {

// Returns `page_template` with every "@@NAME@@" replaced by the text given for
// NAME in `fills`, in one pass over the template: a filled text is never
// searched for names itself. A name without a fill stays as it is.
std::string FillTemplate(std::string_view page_template,
                         const std::vector<std::pair<std::string_view, std::string_view>>& fills);

// Returns the report page of one screening day: the built-in template with its
// style, the charting library, its script, and `json` (ReportCollector::Json)
// as its data. The page needs nothing beside itself.
std::string ReportPage(std::string_view json);

// Returns the report page of a history: the same template and style with the
// SVG charts and the history's script, and `json` (HistoryReportJson) as its
// data.
std::string HistoryReportPage(std::string_view json);

// Writes `page` to `path` through a temporary file renamed into place, so that
// a failed write never leaves half a page. Throws Error as ReplaceFileAtomically.
void WriteReportPage(const std::filesystem::path& path, std::string_view page);

}  // namespace dovar7

#endif  // DOVAR7_REPORT_REPORT_PAGE_H_
