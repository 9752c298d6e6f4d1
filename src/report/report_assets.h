#ifndef DOVAR7_REPORT_REPORT_ASSETS_H_
#define DOVAR7_REPORT_REPORT_ASSETS_H_

#include <string_view>

namespace dovar7 {

// The files of the report pages, embedded at build time (cmake/embed_files.cmake)
// from src/report/ and third_party/lightweight-charts/.
extern const std::string_view kReportPageHtml;  // report.html: the template
extern const std::string_view kReportPageCss;   // report.css
extern const std::string_view kReportCommonJs;  // common.js: what both pages' scripts share
extern const std::string_view kReportPageJs;    // report.js: the page of one day
extern const std::string_view kSvgChartJs;      // svg_chart.js: the SVG charts of a history
extern const std::string_view kHistoryPageJs;   // history.js: the page of a history
extern const std::string_view kStudyPageJs;     // study.js: the page of a rule study
extern const std::string_view kChartLibraryJs;  // the charting library, standalone build

}  // namespace dovar7

#endif  // DOVAR7_REPORT_REPORT_ASSETS_H_
