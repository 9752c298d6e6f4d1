// Fetching the market from the exchange group's data service into a working
// folder: the trading days its calendar names, their daily bars, the
// instrument list and, where the plan serves it, TOPIX as the store's 1001.
#ifndef DOVAR7_TOOLS_IMPORT_JQUANTS_IMPORT_H_
#define DOVAR7_TOOLS_IMPORT_JQUANTS_IMPORT_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "import/csv_import.h"
#include "import/jquants_service.h"

namespace dovar7::tools {

// The data service's code of TOPIX among its indices.
inline constexpr const char* kTopixServiceCode = "0000";
// The name the store's 1001 takes when it is TOPIX from the service.
inline constexpr const char* kTopixName = "TOPIX";

struct FetchOptions {
  // The working folder: new or empty, or one whose archive the fetch adds to.
  std::filesystem::path out_dir;
  // The first day to fetch (YYYYMMDD); 0: the day after the archive's newest.
  // A folder without bars needs it. Days the archive holds are not fetched
  // again, so that a back-fill started over goes on where it stopped.
  std::int32_t from = 0;
  // The last day to fetch; 0: today in Tokyo.
  std::int32_t to = 0;
  ServiceOptions service;  // service.interruption is set from `interruption`
  bool lenient = false;    // as ImportOptions::lenient
  Interruption* interruption = nullptr;
  FileSystem* file_system = &DefaultFileSystem();
  // Today in Tokyo as YYYYMMDD; the clock's when empty (tests fix it).
  std::function<std::int32_t()> today;
  // Told of each day fetched: the day, how many are done and wanted, and
  // the seconds that are likely left.
  std::function<void(std::int32_t day, std::size_t done, std::size_t wanted, double seconds_left)>
      on_day;
};

struct FetchSummary {
  std::size_t days_wanted = 0;     // trading days the archive lacked
  std::size_t days_fetched = 0;    // of them, committed to the archive
  std::int32_t first_fetched = 0;  // the first and last of them
  std::int32_t last_fetched = 0;
  // The first trading day the service had no bars of yet (a day not yet
  // published, or one a plan does not serve); 0 when none.
  std::int32_t unpublished_day = 0;
  std::size_t bars = 0;   // daily bars fetched
  bool topix = false;     // 1001 was fetched as TOPIX
  bool no_index = false;  // the plan serves no index: 1001 stays the average
  // Nothing was fetched and the store is the archive's own: no rebuild.
  bool nothing_new = false;
  std::int32_t newest_day = 0;  // the archive's newest trading day
  int requests = 0;             // asked of the service
  ImportSummary store;          // the rebuild of the store, when there was one
  std::vector<std::string> warnings;
  // What the daily bars left out, counted, when no code of it is new.
  std::string left_out_note;
};

// Fetches into options.out_dir: the calendar from the first day wanted to the
// last, the instrument list, and then every trading day the archive lacks, in
// order, each committed to the archive on its own (with the instrument list
// on the first), so that an interruption or a fault keeps the days fetched
// before it; the first trading day without bars ends the fetch (the service
// has not published it). Then TOPIX for the days fetched, as 1001, unless the
// plan does not serve it. Finally the store is built again from the archive
// (ImportStore without files), once, when the archive holds bars the store
// lacks. Throws what ServiceClient and ImportStore throw, ImportInterrupted
// (the days committed before stay; the message says so), and a plain Error
// for a folder that holds no working folder or an archive without bars and
// no options.from.
FetchSummary FetchFromService(const FetchOptions& options, Progress& progress);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_JQUANTS_IMPORT_H_
