#ifndef DOVAR7_STORE_BAR_LOADER_H_
#define DOVAR7_STORE_BAR_LOADER_H_

#include "store/bar_prefetch.h"
#include "store/session.h"

namespace dovar7 {

// What a load does with the volumes of the file.
enum class Volumes {
  kRead,  // rounded, and those of 0 up to last_bar set to 1
  kSkip,  // not read: the volume series is left as it was, for a stage that reads none
};

// Loads the bar file of the stock session.code_value in session.time_frame
// (data_path + "d/1/d1301" for 1301 daily) into session.bars: the four raw
// prices, the volume rounded to tenths and the split rate of bars 1..300. Slot
// 0 and the adjusted series are left as they were. Then sets last_bar (kept
// when no bar has open and high non-zero), sets the volumes of bars
// 1..last_bar that are 0 to 1, fills each empty bar k in 2..last_bar with bar
// k - 1 (each price from its own series), marking it in `filled`, and sets
// first_bar.
// A missing file loads as an empty one and is not created; a missing folder
// throws Error 76, other file-system errors their own number.
// With `read_ahead`, the file's bytes come from there (BarPrefetch) and its
// error, if any, is thrown as the read's.
void LoadStockBars(Session& session, Volumes volumes = Volumes::kRead,
                   const ReadAhead* read_ahead = nullptr);

// Loads the bar file of the index session.code_text in session.time_frame
// (data_path + "d/D/dABCD" for ABCD daily). Differs from LoadStockBars in that
// slots 0..300 of all ten series are cleared first, no record is read when the
// time frame is not 1..3, volumes are rounded to thousandths and an empty bar
// is filled flat at the previous close (marked in `filled` too).
void LoadIndexBars(Session& session, Volumes volumes = Volumes::kRead,
                   const ReadAhead* read_ahead = nullptr);

// The files that LoadStockBars and LoadIndexBars read for an instrument in a
// time frame.
std::string StockBarFile(const std::string& data_path, int time_frame, float code_value);
std::string IndexBarFile(const std::string& data_path, int time_frame,
                         const std::string& code_text);

}  // namespace dovar7

#endif  // DOVAR7_STORE_BAR_LOADER_H_
