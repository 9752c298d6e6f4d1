// Writes the report page of the report fixture to OUT.html, for the browser
// check: the newest day with three hits (one named with markup), or with
// --no-hits a run without a date, which has none. Prints the number of hits.
#include <exception>
#include <iostream>
#include <string_view>

#include "app/report_collector.h"
#include "app/report_page.h"
#include "app/screening_run.h"
#include "app/startup.h"
#include "report_fixture.h"

namespace {

class QuietObserver : public dovar7::RunObserver {
 public:
  void ShowStatus(int, std::string_view) override {}
  void ShowMessage(std::string_view title, std::string_view text) override {
    std::cerr << title << ": " << text << "\n";
  }
  bool Yield() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  const bool no_hits = argc == 3 && std::string_view(argv[2]) == "--no-hits";
  if (argc != 2 && !no_hits) {
    std::cerr << "usage: dovar7_report_fixture OUT.html [--no-hits]\n";
    return 2;
  }
  try {
    dovar7::testing::ScreenStore store;
    dovar7::testing::WriteReportInstruments(store);
    dovar7::Session session;
    dovar7::ReadStartupFiles(session, store.root());
    const dovar7::DateList list = dovar7::LoadStartupCalendar(session);
    dovar7::RunRequest request;
    request.selected_index = no_hits ? -1 : list.selected;
    dovar7::ReportCollector collector(session.calendar);
    QuietObserver observer;
    const dovar7::RunResult result =
        dovar7::RunScreening(session, request, observer, &collector, &collector);
    dovar7::WriteReportPage(argv[1], dovar7::ReportPage(collector.Json(result, request.universe)));
    std::cout << result.hits.size() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "dovar7_report_fixture: " << e.what() << "\n";
    return 1;
  }
}
