// Writing the demo working folder: "driver" and the whole store beside it.
#ifndef DOVAR7_TOOLS_DEMO_STORE_H_
#define DOVAR7_TOOLS_DEMO_STORE_H_

#include <filesystem>
#include <vector>

#include "demo/demo_market.h"
#include "storegen/progress.h"

namespace dovar7::tools {

struct DemoSummary {
  int instruments = 0;           // stocks, without the index 1001
  std::int32_t newest_date = 0;  // the newest day with bars
  std::vector<int> rallies;      // codes of the planted rallies
  std::vector<int> rally_hits;   // those of them the screen finds on the newest day
  int reshaped = 0;              // rallies simulated again in another shape
};

// Writes the demo working folder `dir`: "driver" naming the store "store/"
// inside it, and in that store "comtype.tbl", the three calendars, the
// daily, weekly and monthly bar files of 1001 and of every stock, the master
// lists "INDEX1".."INDEX9", "GYOSEKI.DAT", "INDEXA.csv", the twelve category
// code tables, the user list "Myfund1.txt" and kSimulatedMarketMark, which no
// run reads but the pages' header. Each planted rally is screened
// after it is written; one the screen does not find is simulated again in
// another shape, up to a limit. The folder is written beside `dir` and renamed
// into place at the end, so a failure leaves nothing at `dir`.
// Throws a plain Error 5 for bad options, and Error when a file cannot be
// written or read back.
DemoSummary WriteDemoStore(const std::filesystem::path& dir, const DemoOptions& options,
                           Progress& progress);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_DEMO_STORE_H_
