#ifndef DOVAR7_RUN_RUN_OBSERVER_H_
#define DOVAR7_RUN_RUN_OBSERVER_H_

#include <string_view>

#include "store/search_universe.h"

namespace dovar7 {

// Where a screening run reports: the seven status lines (txtBmenu(0..6)), the
// message box of a failed universe build, and the yield point. The window
// implements it from its worker thread, the command line prints, a test records.
class RunObserver : public UniverseObserver {
 public:
  // Called once per universe record, before the record is read. Returns false
  // once the user asked to stop: the run then ends without a result.
  virtual bool Yield() = 0;
};

// Shows nothing and never stops: for a second look at a universe whose own
// run has shown its status and messages already.
class DiscardingObserver : public RunObserver {
 public:
  void ShowStatus(StatusLine, std::string_view) override {}
  bool ShowsStatus(StatusLine) const override { return false; }
  void ShowMessage(std::string_view, std::string_view) override {}
  bool Yield() override { return true; }
};

}  // namespace dovar7

#endif  // DOVAR7_RUN_RUN_OBSERVER_H_
