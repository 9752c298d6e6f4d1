#include "history/verdict.h"

namespace dovar7 {

Verdict JudgeScreen(const HistoryResult&) { return {}; }

}  // namespace dovar7
