#include "report/report_page.h"

#include <algorithm>

#include "report/report_assets.h"
#include "util/file_bytes.h"

namespace dovar7 {

std::string FillTemplate(std::string_view page_template,
                         const std::vector<std::pair<std::string_view, std::string_view>>& fills) {
  constexpr std::string_view kMark = "@@";
  std::string page;
  std::size_t at = 0;
  while (at < page_template.size()) {
    const std::size_t open = page_template.find(kMark, at);
    const std::size_t close =
        open == std::string_view::npos ? open : page_template.find(kMark, open + kMark.size());
    if (close == std::string_view::npos) break;
    const std::string_view name =
        page_template.substr(open + kMark.size(), close - open - kMark.size());
    const auto fill =
        std::find_if(fills.begin(), fills.end(), [&](const auto& f) { return f.first == name; });
    page.append(page_template.substr(at, open - at));
    if (fill == fills.end()) {
      // Not a name: keep the first mark and look again from the second.
      page.append(kMark);
      at = open + kMark.size();
      continue;
    }
    page.append(fill->second);
    at = close + kMark.size();
  }
  if (at < page_template.size()) page.append(page_template.substr(at));
  return page;
}

namespace {

// The page template filled with the data `json` and the page's own script.
std::string PageWithScript(std::string_view json, std::string_view script) {
  return FillTemplate(kReportPageHtml, {{"STYLE", kReportPageCss},
                                        {"CHART_LIBRARY", kChartLibraryJs},
                                        {"DATA", json},
                                        {"COMMON_SCRIPT", kReportCommonJs},
                                        {"SCRIPT", script}});
}

}  // namespace

std::string ReportPage(std::string_view json) { return PageWithScript(json, kReportPageJs); }

std::string HistoryReportPage(std::string_view json) {
  // The SVG charts go in the page's own script element, ahead of the script
  // that draws with them.
  return PageWithScript(json, std::string(kSvgChartJs) + "\n" + std::string(kHistoryPageJs));
}

void WriteReportPage(const std::filesystem::path& path, std::string_view page) {
  ReplaceFileAtomically(path, page);
}

}  // namespace dovar7
