// Writes the report page of the report fixture to OUT.html, for the browser
// check: the newest day with three hits (one named with markup, one near a
// data warning), with --no-hits a run without a date, which has none, and
// with --history the history page of every day up to the newest. The working
// folder's archive names the index as the importer names its stand-in.
// Prints the number of hits.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string_view>

#include "history/history_run.h"
#include "report/history_report.h"
#include "report/market_notes.h"
#include "report/report_collector.h"
#include "report/report_page.h"
#include "run/screening_run.h"
#include "run/startup.h"
#include "store/market_archive.h"
#include "store/store_layout.h"
#include "testing/report_fixture.h"
#include "testing/silent_observer.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[2] : "";
  if (argc < 2 || argc > 3 || (argc == 3 && mode != "--no-hits" && mode != "--history")) {
    std::cerr << "usage: dovar7_report_fixture OUT.html [--no-hits | --history]\n";
    return 2;
  }
  try {
    dovar7::testing::ScreenStore store;
    dovar7::testing::WriteReportInstruments(store);
    {
      // The calendar's search day, as the store gives it, before the archive names 1001.
      dovar7::Session plain;
      dovar7::ReadStartupFiles(plain, store.root());
      dovar7::LoadStartupCalendar(plain);
      const std::int32_t search_day =
          plain.calendar.day_date[static_cast<std::size_t>(dovar7::testing::kSearchDaySlot)];
      dovar7::MarketArchive archive(dovar7::MarketArchive::PathIn(store.root()),
                                    dovar7::MarketArchive::Mode::kCreate);
      archive.Begin();
      archive.PutInstrument({dovar7::kReferenceCode, dovar7::kReferenceName, ""});
      archive.PutDataWarning(
          {1301, search_day, "分割 1:2 の前後で終値がほぼ動かない（2000 → 2001）"});
      archive.PutDataWarning({1301, search_day, "終値が ×2 に跳ね、3 日で戻った（1000 → 2000）"});
      archive.Commit();
    }
    dovar7::Session session;
    dovar7::ReadStartupFiles(session, store.root());
    const dovar7::DateList list = dovar7::LoadStartupCalendar(session);
    const dovar7::MarketNotes notes = dovar7::ReadMarketNotes(session, store.root());
    dovar7::testing::SilentObserver observer([](std::string_view title, std::string_view text) {
      std::cerr << title << ": " << text << "\n";
    });
    if (mode == "--history") {
      dovar7::HistoryRequest request;
      request.last_index = list.selected;
      const dovar7::HistoryResult result = dovar7::RunHistory(session, request, observer);
      dovar7::WriteReportPage(argv[1], dovar7::HistoryReportPage(dovar7::HistoryReportJson(
                                           result, request.universe, notes)));
      std::cout << result.hits.size() << "\n";
      return 0;
    }
    dovar7::RunRequest request;
    request.selected_index = mode == "--no-hits" ? -1 : list.selected;
    dovar7::ReportCollector collector(session.calendar, nullptr, notes);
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
