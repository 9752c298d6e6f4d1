// What the history's tests share beside the odd store: a request for a range
// of the date list, and an observer that counts what a history reports.
#ifndef DOVAR7_TESTS_TESTING_HISTORY_FIXTURE_H_
#define DOVAR7_TESTS_TESTING_HISTORY_FIXTURE_H_

#include <gtest/gtest.h>

#include "history/history_run.h"
#include "testing/expectations.h"
#include "testing/silent_observer.h"

namespace dovar7::testing {

// The history request of date list entries first..last.
inline HistoryRequest HistoryRange(int first, int last, const UniverseChoice& universe = {}) {
  HistoryRequest request;
  request.first_index = first;
  request.last_index = last;
  request.universe = universe;
  return request;
}

// Fails on a message box, checks the progress and stops after `stop_after` records.
class YieldCountingObserver : public SilentObserver {
 public:
  YieldCountingObserver() : SilentObserver(FailOnMessage) {}
  bool Yield() override { return ++yields <= stop_after; }
  void ShowProgress(double done, double total) override {
    EXPECT_LE(done, total);
    last_done = done;
  }
  int yields = 0;
  int stop_after = 1 << 30;
  double last_done = 0;
};

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_HISTORY_FIXTURE_H_
