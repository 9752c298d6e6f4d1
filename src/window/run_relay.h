#ifndef DOVAR7_WINDOW_RUN_RELAY_H_
#define DOVAR7_WINDOW_RUN_RELAY_H_

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_observer.h"

namespace dovar7 {

// Carries the reports of a screening run from the worker thread that runs it
// to the window thread.
//
// Status lines are collected, not posted: the window takes them at its own
// pace (TakeStatusChanges), so a run over thousands of instruments is never
// held up by painting. Progress lines (0-2, 5, 6) are coalesced, a newer text
// replacing an older one not yet taken, so a take sets each at most once; the
// hit lines 3 and 4 are kept one change each, in order, so every hit reaches
// the window. The first change
// after a take calls `status_waiting` on the window's thread, once, so the
// window learns that there is something to take without polling.
//
// A message box is posted to the window and the worker waits until the window
// acknowledges it, so the run goes on only after the user closed the box.
// RequestStop releases such a wait and makes Yield return false.
class RunRelay : public RunObserver {
 public:
  struct StatusChange {
    StatusLine line = StatusLine::kSearchDate;
    std::string text;  // UTF-8
  };
  using MessageHandler = std::function<void(const QString& title, const QString& text)>;

  // `show_message` and `status_waiting` run on the thread of `window`;
  // `show_message` must call AcknowledgeMessage once the box was closed.
  // *window must outlive the worker, or the worker must be joined before
  // *window is destroyed.
  RunRelay(QObject* window, MessageHandler show_message, std::function<void()> status_waiting);

  // Worker thread.
  void ShowStatus(StatusLine line, std::string_view text) override;
  void ShowMessage(std::string_view title, std::string_view text) override;
  bool Yield() override;

  // Any thread.
  std::vector<StatusChange> TakeStatusChanges();
  void AcknowledgeMessage();
  void RequestStop();
  bool stop_requested() const { return stop_.load(); }

 private:
  QObject* window_;
  MessageHandler show_message_;
  std::function<void()> status_waiting_;
  std::atomic<bool> stop_{false};

  std::mutex mutex_;
  std::condition_variable acknowledged_;
  bool message_open_ = false;          // guarded by mutex_
  std::vector<StatusChange> changes_;  // guarded by mutex_
  bool waiting_told_ = false;  // guarded by mutex_: status_waiting_ posted since the last take
};

}  // namespace dovar7

#endif  // DOVAR7_WINDOW_RUN_RELAY_H_
