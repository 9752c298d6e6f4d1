// Screening a few stocks of a freshly written store, to see that the rallies
// planted in it are found.
#ifndef DOVAR7_TOOLS_DEMO_HIT_CHECK_H_
#define DOVAR7_TOOLS_DEMO_HIT_CHECK_H_

#include <span>
#include <string>
#include <vector>

namespace dovar7::tools {

// Runs the screen over the stocks `codes` of the store at `data_path` (ending
// with "/") on the newest day of the reference instrument 1001, exactly as the
// program does with a user list, and returns the codes that are hits, in the
// order of `codes`. Writes a user list "Myfund99.txt" for the run and removes
// it and the universe file "KENKUBUN.TBL" afterwards.
// Throws Error for a store the program cannot read, and a plain Error when the
// run reports a failed universe build.
std::vector<int> ScreenHitsOnNewestDay(const std::string& data_path, std::span<const int> codes);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_DEMO_HIT_CHECK_H_
