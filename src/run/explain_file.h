#ifndef DOVAR7_RUN_EXPLAIN_FILE_H_
#define DOVAR7_RUN_EXPLAIN_FILE_H_

#include <filesystem>
#include <string>

#include "run/screening_run.h"

namespace dovar7 {

// Collects one CSV row per universe record telling why it passed or failed:
// record, code, name (without its padding blanks), stage, the three slots, S(w-3), S(w-2), S(w-1),
// the signal degree at w-1, the nine indicator values and their band scores at w-1, the weekly
// close v and the daily close. UTF-8 with a byte-order mark and a header row; floats with 9
// significant digits, so that every single value reads back exactly; empty cells where a stage was
// not reached.
class ExplainCsv : public ExplainSink {
 public:
  ExplainCsv();
  void Explain(const Explanation& explanation) override;
  const std::string& text() const { return text_; }

  // Writes the collected rows to `path` (temporary file renamed into place).
  void Write(const std::filesystem::path& path) const;

 private:
  std::string text_;
};

}  // namespace dovar7

#endif  // DOVAR7_RUN_EXPLAIN_FILE_H_
