#include "report/market_notes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "history/history_run.h"
#include "report/history_report.h"
#include "report/report_collector.h"
#include "run/screening_run.h"
#include "store/market_archive.h"
#include "store/store_layout.h"
#include "testing/report_fixture.h"
#include "testing/silent_observer.h"
#include "util/civil_date.h"

namespace dovar7 {
namespace {

using testing::kSearchDaySlot;

// Puts `instruments` and `warnings` into a new archive of the working folder `workdir`.
void WriteArchive(const std::filesystem::path& workdir,
                  const std::vector<ArchivedInstrument>& instruments,
                  const std::vector<DataWarning>& warnings) {
  MarketArchive archive(MarketArchive::PathIn(workdir), MarketArchive::Mode::kCreate);
  archive.Begin();
  for (const ArchivedInstrument& instrument : instruments) archive.PutInstrument(instrument);
  for (const DataWarning& warning : warnings) archive.PutDataWarning(warning);
  archive.Commit();
}

// The day report's and the history report's documents of the report
// fixture's newest day, with the notes of its working folder.
struct Documents {
  std::string day, history;
};

Documents DocumentsOf(const testing::ScreenStore& store) {
  Session session = testing::StartedSession(store);
  const MarketNotes notes = ReadMarketNotes(session, store.root());
  testing::SilentObserver observer;
  ReportCollector collector(session.calendar, nullptr, notes);
  RunRequest day;
  day.selected_index = kSearchDaySlot - 1;
  const RunResult result = RunScreening(session, day, observer, &collector, &collector);
  // A history starts from the calendar load's bars, as the programs start it.
  Session fresh = testing::StartedSession(store);
  HistoryRequest history;
  history.first_index = kSearchDaySlot - 3;
  history.last_index = kSearchDaySlot - 1;
  return {collector.Json(result, day.universe),
          HistoryReportJson(RunHistory(fresh, history, observer), history.universe, notes)};
}

// The index is named as the working folder's archive names it, else as the
// store's master list does; the importer's stand-in says it is one.
TEST(MarketNotesTest, BothPagesSayWhatTheIndexIs) {
  const struct {
    const char* name;
    const char* listed;    // 1001's name in the master list; nullptr: no record
    const char* archived;  // 1001's name in the archive; nullptr: no archive
    const char* want;
  } cases[] = {
      {"a store of its own", "基準指数", nullptr,
       R"("reference":{"code":"1001","name":"基準指数","kind":"named"})"},
      {"the archive names it over the store", "基準指数", "TOPIX",
       R"("reference":{"code":"1001","name":"TOPIX","kind":"named"})"},
      {"the importer's stand-in", kReferenceName, nullptr,
       R"("reference":{"code":"1001","name":"合成指数","kind":"equalWeight"})"},
      {"nobody names it", nullptr, nullptr,
       R"("reference":{"code":"1001","name":"","kind":"named"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScreenStore store;
    testing::WriteReportInstruments(store);
    if (c.listed == nullptr) {
      // The first record of "INDEX1", 1001's, made empty.
      std::string list = store.Read("store/INDEX1");
      list.replace(0, kMasterRecordSize, kMasterRecordSize, '\0');
      store.Write("store/INDEX1", list);
    } else {
      store.List(kReferenceCode, c.listed);
    }
    if (c.archived != nullptr) WriteArchive(store.root(), {{kReferenceCode, c.archived, ""}}, {});
    const Documents documents = DocumentsOf(store);
    EXPECT_NE(documents.day.find(c.want), std::string::npos) << documents.day.substr(0, 200);
    EXPECT_NE(documents.history.find(c.want), std::string::npos);
  }
}

// A store marked as simulated (a demo store) is said to be so by both pages;
// the mark is found whatever the case of its name, and only as a file.
TEST(MarketNotesTest, BothPagesSayADemoStoresMarketIsSimulated) {
  const struct {
    const char* name;
    const char* mark;  // written into the store; nullptr: none
    bool folder;       // the mark's name is a folder
    bool want;
  } cases[] = {
      {"no mark", nullptr, false, false},
      {"the mark", kSimulatedMarketMark, false, true},
      {"the mark in other letters", "simulated.TXT", false, true},
      {"a folder of its name", kSimulatedMarketMark, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScreenStore store;
    testing::WriteReportInstruments(store);
    if (c.mark != nullptr && c.folder) {
      std::filesystem::create_directory(store.root() / "store" / c.mark);
    } else if (c.mark != nullptr) {
      store.Write(std::string("store/") + c.mark, "simulated\n");
    }
    const Documents documents = DocumentsOf(store);
    const std::string want = std::string(R"("simulated":)") + (c.want ? "true" : "false");
    EXPECT_NE(documents.day.find(want), std::string::npos);
    EXPECT_NE(documents.history.find(want), std::string::npos);
  }
}

// A hit carries the data warnings of its code dated up to 20 trading days
// before or after its own day, each day of a history its own reach; other
// codes' warnings and those further away stay off it.
TEST(MarketNotesTest, HitsCarryTheDataWarningsNearTheirDay) {
  testing::ScreenStore store;
  testing::WriteReportInstruments(store);
  const CalendarTables calendar = testing::StartedSession(store).calendar;
  const auto date = [&](int slot) { return calendar.day_date[static_cast<std::size_t>(slot)]; };
  const auto iso = [&](int slot) { return IsoDate(date(slot)); };
  WriteArchive(store.root(), {},
               {
                   {1301, date(kSearchDaySlot - 21), "1301 day -21"},
                   {1301, date(kSearchDaySlot - 20), "1301 day -20"},
                   {1302, date(kSearchDaySlot), "1302 & <b>the day</b>"},
                   // After the calendar's last day: its distance is unknown.
                   {1302, 20991231, "1302 later"},
                   {1304, date(kSearchDaySlot), "1304, no hit"},
               });
  const Documents documents = DocumentsOf(store);

  // The warnings of the first hit at `hit` (its code, or its slot and code),
  // the last member of its object: the texts hold no "]".
  const auto warnings_of = [](const std::string& json, const std::string& hit) {
    const std::string key = R"("warnings":)";
    const std::size_t at = json.find(key, json.find(hit));
    if (json.find(hit) == std::string::npos || at == std::string::npos) return "<no " + hit + ">";
    return json.substr(at + key.size(), json.find(']', at) + 1 - at - key.size());
  };
  const std::string edge =
      R"({"date":")" + iso(kSearchDaySlot - 20) + R"(","text":"1301 day -20"})";
  const std::string beyond =
      R"({"date":")" + iso(kSearchDaySlot - 21) + R"(","text":"1301 day -21"})";
  const std::string on_the_day = R"({"date":")" + iso(kSearchDaySlot) +
                                 R"(","text":"1302 \u0026 \u003cb\u003ethe day\u003c/b\u003e"})";
  const std::string later = R"({"date":"2099-12-31","text":"1302 later"})";

  const std::string& day = documents.day;
  EXPECT_EQ(warnings_of(day, R"("code":"1301",)"), "[" + edge + "]");
  EXPECT_EQ(warnings_of(day, R"("code":"1302",)"), "[" + on_the_day + "," + later + "]");
  EXPECT_EQ(warnings_of(day, R"("code":"1303",)"), "[]");
  EXPECT_EQ(day.find("no hit"), std::string::npos) << "a watch entry carries no warnings";

  // The history's first day, two days before the search day, reaches the
  // warning 21 days before the search day.
  const std::string& history = documents.history;
  const std::string first_day =
      R"("daySlot":)" + std::to_string(kSearchDaySlot - 2) + R"(,"code":"1301",)";
  const std::string last_day =
      R"("daySlot":)" + std::to_string(kSearchDaySlot) + R"(,"code":"1301",)";
  EXPECT_EQ(warnings_of(history, first_day), "[" + beyond + "," + edge + "]");
  EXPECT_EQ(warnings_of(history, last_day), "[" + edge + "]");
  EXPECT_NE(history.find(R"("warningReachDays":20)"), std::string::npos);
}

// Slots without a date (before a short store's first day, or beyond the
// calendar) leave the reach open on their side.
TEST(MarketNotesTest, TheReachIsOpenWhereTheSlotsHaveNoDate) {
  std::vector<std::int32_t> dates(60, 0);  // slots 11..55 dated 20250011..20250055
  for (int k = 11; k <= 55; ++k) dates[static_cast<std::size_t>(k - 1)] = 20250000 + k;
  const std::vector<DataWarning> warnings = {
      {6758, 20250020, "another code"}, {7203, 20240101, "long before"},
      {7203, 20250015, "slot 15"},      {7203, 20250041, "slot 41"},
      {7203, 20990101, "long after"},
  };
  const struct {
    int slot;
    std::vector<std::string> want;
  } cases[] = {
      {20, {"long before", "slot 15"}},  // slot 0 is none: no bound before
      {31, {"slot 15", "slot 41"}},      // slots 11 and 51 bound it
      {36, {"slot 41", "long after"}},   // slot 56 has no date
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    std::vector<std::string> got;
    for (const DataWarning& w : WarningsNear(warnings, 7203, dates, c.slot)) got.push_back(w.text);
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace dovar7
