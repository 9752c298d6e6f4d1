// An observer for runs that nobody watches: a test's, a fuzzer's, a benchmark's.
#ifndef DOVAR7_TESTS_TESTING_SILENT_OBSERVER_H_
#define DOVAR7_TESTS_TESTING_SILENT_OBSERVER_H_

#include <functional>
#include <string_view>
#include <utility>

#include "history/history_run.h"

namespace dovar7::testing {

// Shows no status line and no progress, and never stops a run or a history.
// A message box is dropped, or handed to `on_message` when one is given: a
// test that expects none fails on it (see FailOnMessage in
// testing/expectations.h), a fixture program prints it.
class SilentObserver : public HistoryObserver {
 public:
  using MessageHandler = std::function<void(std::string_view title, std::string_view text)>;

  SilentObserver() = default;
  explicit SilentObserver(MessageHandler on_message) : on_message_(std::move(on_message)) {}

  void ShowStatus(StatusLine, std::string_view) override {}
  void ShowMessage(std::string_view title, std::string_view text) override {
    if (on_message_) on_message_(title, text);
  }
  bool Yield() override { return true; }
  void ShowProgress(double, double) override {}

 private:
  MessageHandler on_message_;
};

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_SILENT_OBSERVER_H_
