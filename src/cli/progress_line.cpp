/*
 * Wipes any drawn progress first, so the message gets its own line.
 */
#include "cli/progress_line.h"

#include "store/search_universe.h"

namespace dovar7 {

void ProgressLine::PrintMessage(std::string_view title, std::string_view text) {
  Clear();
  err_ << "[" << title << "] " << PlainLineBreaks(text) << "\n";
}

}  // namespace dovar7
