#ifndef DOVAR7_CLI_PROGRESS_LINE_H_
#define DOVAR7_CLI_PROGRESS_LINE_H_

#include <chrono>
#include <ostream>
#include <string_view>

namespace dovar7 {

// The one line of progress a command-line program keeps on a terminal: drawn
// over itself at most once per interval, and cleared before any other line is
// printed.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, std::chrono::milliseconds interval)
      : err_(err), interval_(interval) {}

  // Returns true when the line is due to be drawn: an interval or more after
  // the last time it was (or `now`), and then counts it as drawn now.
  bool Due(bool now = false) {
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - last_draw_ < interval_) return false;
    last_draw_ = time;
    return true;
  }

  void Draw(std::string_view text) {
    err_ << "\r\033[K" << text << std::flush;
    shown_ = true;
  }

  void Clear() {
    if (shown_) err_ << "\r\033[K" << std::flush;
    shown_ = false;
  }

  // Prints a message of the universe builder on lines of its own:
  // "[title] text".
  void PrintMessage(std::string_view title, std::string_view text);

 private:
  std::ostream& err_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_draw_{};
  bool shown_ = false;
};

}  // namespace dovar7

#endif  // DOVAR7_CLI_PROGRESS_LINE_H_
