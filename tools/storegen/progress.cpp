/*
 * Draws a single status line on standard error. Each draw starts with a carriage return and an
 * erase-line escape, so it overwrites the previous one. Update limits redraws to one per per-cent
 * step; Show writes free text; Done erases the line, and the destructor calls it.
 */
#include "storegen/progress.h"

#include <unistd.h>

#include <cstdio>

namespace dovar7::tools {

bool Progress::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void Progress::Update(const std::string& label, std::size_t done, std::size_t total) {
  if (!enabled_ || total == 0) return;
  // Example: 37 of 200 done gives step 18. A total of 0 has already returned above, so there is no
  // division by zero.
  const std::size_t step = done * 100 / total;
  // The final update (done == total) is always drawn, even when the step has not changed.
  if (shown_ && label == label_ && step == last_step_ && done != total) return;
  label_ = label;
  last_step_ = step;
  std::fprintf(stderr, "\r\033[K%s %zu/%zu", label.c_str(), done, total);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Show(const std::string& text) {
  if (!enabled_) return;
  // Clearing the label makes the next Update draw, even at an unchanged step.
  label_.clear();
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Done() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace dovar7::tools
