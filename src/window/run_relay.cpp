/*
 * Implements the relay between the run's worker thread and the window. ShowStatus merges texts
 * into changes_ under mutex_, and the window drains that list with TakeStatusChanges after a
 * single queued status_waiting_ call. ShowMessage blocks the worker on acknowledged_ until
 * AcknowledgeMessage or RequestStop releases it.
 */
#include "window/run_relay.h"

#include <utility>

namespace dovar7 {
namespace {

bool IsHitLine(StatusLine line) {
  return line == StatusLine::kHitCount || line == StatusLine::kLatestHit;
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

RunRelay::RunRelay(QObject* window, MessageHandler show_message,
                   std::function<void()> status_waiting)
    : window_(window),
      show_message_(std::move(show_message)),
      status_waiting_(std::move(status_waiting)) {}

void RunRelay::ShowStatus(StatusLine line, std::string_view text) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Only progress lines are merged in place. A hit line always appends, so two hits between
    // takes stay two entries, in order.
    if (!IsHitLine(line)) {
      for (StatusChange& change : changes_) {
        if (change.line == line) {
          change.text.assign(text);
          return;
        }
      }
    }
    changes_.push_back({line, std::string(text)});
    // Only the first change after a take posts status_waiting_. Later changes ride on that same
    // post until the window takes them, because the take resets waiting_told_.
    if (waiting_told_) return;
    waiting_told_ = true;
  }
  QMetaObject::invokeMethod(window_, status_waiting_, Qt::QueuedConnection);
}

void RunRelay::ShowMessage(std::string_view title, std::string_view text) {
  std::unique_lock<std::mutex> lock(mutex_);
  // After a stop no box is posted, so a stopped run is never held up by a message.
  if (stop_.load()) return;
  message_open_ = true;
  lock.unlock();
  QMetaObject::invokeMethod(
      window_,
      [this, title_text = FromUtf8(title), body = FromUtf8(text)] {
        show_message_(title_text, body);
      },
      Qt::QueuedConnection);
  lock.lock();
  // The predicate covers spurious wakeups and also an acknowledgement that arrived before this
  // wait began. In that case message_open_ is already false and the worker goes on at once.
  acknowledged_.wait(lock, [this] { return !message_open_ || stop_.load(); });
}

bool RunRelay::Yield() { return !stop_.load(); }

std::vector<RunRelay::StatusChange> RunRelay::TakeStatusChanges() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<StatusChange> taken;
  taken.swap(changes_);
  // Reset under the same lock as the swap, so the next ShowStatus posts status_waiting_ again.
  waiting_told_ = false;
  return taken;
}

void RunRelay::AcknowledgeMessage() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    message_open_ = false;
  }
  acknowledged_.notify_all();
}

void RunRelay::RequestStop() {
  {
    // Set under the lock, so that a worker about to wait sees it.
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
  }
  acknowledged_.notify_all();
}

}  // namespace dovar7
