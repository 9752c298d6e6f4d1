// Both bar loaders and the split adjustment on any bar file, in every time frame.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "store/bar_loader.h"
#include "store/split_adjustment.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dovar7;
  const auto& store = fuzz::Scratch();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Session session;
  session.data_path = store.data_path();
  // Frame 7 is loaded too, although no files are written for it.
  const std::int16_t frames[] = {kDaily, kWeekly, kMonthly, 7};  // 7: no time frame
  for (std::int16_t frame : {frames[0], frames[1], frames[2]}) {
    const char* letter = frame == kDaily ? "d" : frame == kWeekly ? "w" : "m";
    // Each of d, w and m gets the same bytes, as the stock file of 1301 and as the index file of
    // ABCD.
    store.Write(std::string(letter) + "/1/" + letter + "1301", bytes);
    store.Write(std::string(letter) + "/D/" + letter + "ABCD", bytes);
  }
  // An Error from any load or adjustment ends the loop, so later frames go untried for that input;
  // other exceptions escape and count as crashes.
  try {
    for (std::int16_t frame : frames) {
      session.time_frame = frame;
      session.code_value = 1301;
      LoadStockBars(session);
      AdjustForSplits(session.bars);
      session.code_text = "ABCD";
      LoadIndexBars(session);
      AdjustForSplits(session.bars);
    }
  } catch (const Error&) {
  }
  return 0;
}
