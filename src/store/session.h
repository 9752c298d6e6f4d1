#ifndef DOVAR7_STORE_SESSION_H_
#define DOVAR7_STORE_SESSION_H_

#include <cstdint>
#include <map>
#include <string>

#include "store/bar_series.h"
#include "store/calendar_tables.h"
#include "store/market_archive.h"
#include "store/store_files.h"
#include "util/store_path.h"

namespace dovar7 {

// Time frames of the store: the bar folder and file letter of a load.
enum TimeFrameValue : std::int16_t { kDaily = 1, kWeekly = 2, kMonthly = 3 };

// The state that the loaders, lookups and the screening run share for the
// life of the program: the data root, the instrument and time frame to load,
// the bars of the latest load with their markers, and the trading calendar.
// Tests make as many as they like.
struct Session {
  // The data root read from "driver"; store file names are appended to it
  // directly, so it ends with a path separator.
  std::string data_path;
  std::int16_t time_frame = 0;  // 1 daily, 2 weekly, 3 monthly
  float code_value = 0;         // the stock to load (LoadStockBars)
  std::string code_text;        // the instrument's four-character code (LoadIndexBars)
  BarSeries bars;
  CalendarTables calendar;
  // The store's folder listings, for names under another letter case; each
  // screening run starts with an empty one.
  StoreNameCache store_names;
  // The whole names of the instruments, by code, from the working folder's
  // market archive; empty without one (the store's names serve then).
  std::map<int, std::string> full_names;
  // What the archive's instrument list says of each instrument beyond its
  // name (borrowability, sector), by code; empty without an archive or a list
  // that says it.
  std::map<int, InstrumentDetail> details;
  // The store in memory whose files the run reads in place of the folder at
  // data_path (a backtest's store of one day); none: the folder.
  const StoreFiles* files = nullptr;
};

}  // namespace dovar7

#endif  // DOVAR7_STORE_SESSION_H_
