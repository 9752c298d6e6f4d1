// Writes the report page of the report fixture to OUT.html, for the browser
// check: the newest day with three hits (one named with markup, one near a
// data warning), with --no-hits a run without a date, which has none, and
// with --history the history page of every day up to the newest. The working
// folder's archive names the index as the importer names its stand-in.
// Prints the number of hits. With --study it writes the page of a rule study
// made by hand instead (StudyFixture) and prints its number of variants.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "history/history_run.h"
#include "history/rule_study.h"
#include "history/short_book.h"
#include "report/history_report.h"
#include "report/market_notes.h"
#include "report/report_collector.h"
#include "report/report_page.h"
#include "report/study_report.h"
#include "run/screening_run.h"
#include "run/startup.h"
#include "store/market_archive.h"
#include "store/store_layout.h"
#include "testing/report_fixture.h"
#include "testing/silent_observer.h"
#include "util/civil_date.h"

namespace {

// A rule study of 3 × 3 variants (signal-line 85, 90, 95 by s-line 5, 10,
// 15; the classic in the middle) over the weekdays of 2021 and 2022, each
// variant's signals and book figures set directly: the lower the signal
// line, the more signals; the excess and the Sharpe ratio best at
// signal-line 95, s-line 5; the variant 85 / 15 ruined. With an estimate of
// overfitting of 0.62 and a walk forward 3:1 of two steps over the days.
dovar7::RuleStudy StudyFixture() {
  using dovar7::RuleName;
  dovar7::RuleStudy study;
  study.variations = {{RuleName::kSignalLine, {85, 90, 95}}, {RuleName::kSLine, {5, 10, 15}}};
  study.variants = dovar7::VariantGrid(dovar7::RuleParameters{}, study.variations);
  std::vector<std::int32_t> dates;
  for (std::chrono::sys_days day{dovar7::CivilDay(20210104)}; dates.size() < 520;
       day += std::chrono::days{1}) {
    const std::chrono::weekday weekday{day};
    if (weekday != std::chrono::Saturday && weekday != std::chrono::Sunday) {
      dates.push_back(dovar7::DateNumber(std::chrono::year_month_day{day}));
    }
  }
  for (std::size_t v = 0; v < study.variants.size(); ++v) {
    const dovar7::RuleParameters& rules = study.variants[v];
    const double line = (rules.signal_line - 90) / 5;  // -1, 0, 1
    const double s = (rules.s_line - 10) / 5;          // -1, 0, 1
    if (line == 0 && s == 0) study.classic = v;
    dovar7::HistoryResult& result = study.results.emplace_back();
    result.point_in_time = true;
    result.rules = rules;
    for (const std::int32_t date : dates) result.days.emplace_back().search_date = date;
    result.warm_up.assign(dates.size(), 0);
    for (std::size_t d = 0; d < 12; ++d) result.warm_up[d] = 1;
    // Signals spread over the days, each 20-day excess about the variant's
    // mean with a spread of ±3 points.
    const int signals = static_cast<int>(60 - 20 * line + 10 * s);
    const double mean = -0.4 - 0.5 * line + 0.3 * s;
    for (int k = 0; k < signals; ++k) {
      dovar7::HistoryHit& hit = result.hits.emplace_back();
      hit.day = 20 + static_cast<std::size_t>(k) * (dates.size() - 40) /
                         static_cast<std::size_t>(signals);
      hit.is_signal = true;
      hit.ret.back() = mean + 3 * std::sin(k * 1.7 + static_cast<double>(v));
      hit.base.back() = 0;
    }
    result.signal_count = signals;
    dovar7::BookFigures& f = result.track.shorts.book.figures;
    f.days = static_cast<int>(dates.size());
    f.sharpe = 0.45 + 0.35 * line - 0.2 * s;
    f.sortino = *f.sharpe * 1.4;
    f.cagr = 2.5 + 3 * line - 1.5 * s;
    f.total_return = *f.cagr * 2.05;
    f.max_drawdown = 14 - 4 * line + 3 * s;
    f.exposure = 70 - 15 * line;
    f.positions_opened = signals - 4;
    if (line < 0 && s > 0) result.track.shorts.book.ruined = dates[400];
  }
  study.overfit = dovar7::OverfitEstimate{
      .probability = 0.62, .blocks = 16, .trials = 12870, .logits = {}, .chosen_lost = 0.31};
  dovar7::WalkForward walk;
  walk.in_years = 3;
  walk.out_years = 1;
  walk.best = 6;  // signal-line 95, s-line 5
  walk.dates = dates;
  double equity = 10'000'000, best = 10'000'000;
  for (std::size_t d = 0; d < dates.size(); ++d) {
    equity *= 1 + 0.0002 + 0.008 * std::sin(static_cast<double>(d) * 0.37);
    best *= 1 + 0.0009 + 0.006 * std::sin(static_cast<double>(d) * 0.29);
    walk.equity.push_back(equity);
    walk.best_equity.push_back(best);
  }
  walk.figures = dovar7::EquityFigures(walk.equity, dates, 10'000'000, 20201230);
  walk.best_figures = dovar7::EquityFigures(walk.best_equity, dates, 10'000'000, 20201230);
  for (const int year : {2021, 2022}) {
    dovar7::WalkStep& step = walk.steps.emplace_back();
    step.in_first = year - 3;
    step.in_last = year - 1;
    step.out_first = step.out_last = year;
    step.chosen = year == 2021 ? 6 : 7;
    step.in_figure = year == 2021 ? 1.12 : 0.87;
    step.out = walk.figures;
  }
  study.walk = walk;
  return study;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[2] : "";
  if (argc < 2 || argc > 3 ||
      (argc == 3 && mode != "--no-hits" && mode != "--history" && mode != "--study")) {
    std::cerr << "usage: dovar7_report_fixture OUT.html [--no-hits | --history | --study]\n";
    return 2;
  }
  try {
    if (mode == "--study") {
      const dovar7::RuleStudy study = StudyFixture();
      dovar7::WriteReportPage(argv[1], dovar7::StudyReportPage(dovar7::StudyReportJson(study, {})));
      std::cout << study.variants.size() << "\n";
      return 0;
    }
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
      // What the instrument list says of 1301: the others' borrowability is unknown.
      archive.PutInstrumentDetails({1301, "2", "9", "3650", "TOPIX Small 1"});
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
