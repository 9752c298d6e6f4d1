#ifndef DOVAR7_REPORT_WATCHLIST_FILE_H_
#define DOVAR7_REPORT_WATCHLIST_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "run/screening_run.h"
#include "util/file_system.h"

namespace dovar7 {

// A run's hits and watch list as a charting tool imports a watch list from a
// text file: a section line "###HITS" and one symbol a line ("TSE:7203") for
// each hit in the order found, then "###WATCH" and the watch list
// (IsWatched) in record order; each line ends with "\n". Both section lines
// are always there, so that a day without hits still replaces yesterday's
// list.

// The symbol of the stock `code` on the exchange ("TSE:7203"); empty for an
// index or a code below kLeastScreenedCode, which the tool would not find.
std::string ExchangeSymbol(std::string_view code);

// Gathers the watch list during a run; pass it to RunScreening as the explain
// sink. Every explanation is passed on to `next` when given.
class WatchListCollector : public ExplainSink {
 public:
  explicit WatchListCollector(float watch_degree, ExplainSink* next = nullptr)
      : watch_degree_(watch_degree), next_(next) {}

  void Explain(const Explanation& explanation) override;

  // The file's text for the hits of `result` and the watch list gathered.
  std::string Text(const RunResult& result) const;

  // Writes Text(result) to `path` in place of what was there, atomically
  // (ReplaceFileAtomically; its Errors).
  void Write(const std::filesystem::path& path, const RunResult& result,
             FileSystem& file_system = DefaultFileSystem()) const;

 private:
  float watch_degree_;
  ExplainSink* next_;
  std::vector<std::string> watch_;  // the symbols of the watch list
};

}  // namespace dovar7

#endif  // DOVAR7_REPORT_WATCHLIST_FILE_H_
