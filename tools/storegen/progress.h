// A progress line on standard error while a tool works: shown only when
// standard error is a terminal, rewritten in place, and cleared at the end.
#ifndef DOVAR7_TOOLS_STOREGEN_PROGRESS_H_
#define DOVAR7_TOOLS_STOREGEN_PROGRESS_H_

#include <cstddef>
#include <string>

namespace dovar7::tools {

class Progress {
 public:
  // `enabled` false makes every call a no-op (for tests and pipes).
  explicit Progress(bool enabled) : enabled_(enabled) {}
  ~Progress() { Done(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Returns true iff standard error is a terminal.
  static bool StderrIsTerminal();

  // Shows "<label> <done>/<total>", at most once per per-cent step.
  void Update(const std::string& label, std::size_t done, std::size_t total);

  // Shows `text` alone.
  void Show(const std::string& text);

  // Clears the line.
  void Done();

 private:
  bool enabled_;
  bool shown_ = false;
  std::string label_;
  std::size_t last_step_ = 0;
};

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_STOREGEN_PROGRESS_H_
