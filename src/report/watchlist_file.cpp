/*
 * Builds the text file a charting tool imports as a watch list. ExchangeSymbol turns a stock code
 * into a "TSE:" symbol. WatchListCollector sits in a run's chain of explain sinks: it keeps the
 * symbols of explanations that reach the watch degree and passes every explanation on. Text then
 * puts the run's hits and the gathered symbols under their two section lines, and Write swaps that
 * text into the file atomically.
 */
#include "report/watchlist_file.h"

#include <cmath>

#include "report/report_collector.h"
#include "util/file_bytes.h"
#include "util/numeric_value.h"
#include "util/utf8.h"

namespace dovar7 {

std::string ExchangeSymbol(std::string_view code) {
  const std::string_view trimmed = TrimBlanks(code);
  // Any character other than a digit gives an empty symbol, so an index code that contains a
  // letter never becomes a symbol.
  if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != std::string_view::npos) {
    return {};
  }
  if (std::lround(NumericValue(trimmed)) < kLeastScreenedCode) return {};
  return "TSE:" + std::string(trimmed);
}

void WatchListCollector::Explain(const Explanation& explanation) {
  if (IsWatched(explanation, watch_degree_)) {
    std::string symbol = ExchangeSymbol(explanation.code);
    if (!symbol.empty()) watch_.push_back(std::move(symbol));
  }
  // An explanation is passed on whether or not it was watched, so later sinks see the same stream.
  if (next_ != nullptr) next_->Explain(explanation);
}

std::string WatchListCollector::Text(const RunResult& result) const {
  std::string text = "###HITS\n";
  for (const Hit& hit : result.hits) {
    const std::string symbol = ExchangeSymbol(hit.code);
    if (!symbol.empty()) text += symbol + "\n";
  }
  text += "###WATCH\n";
  for (const std::string& symbol : watch_) text += symbol + "\n";
  return text;
}

void WatchListCollector::Write(const std::filesystem::path& path, const RunResult& result,
                               FileSystem& file_system) const {
  ReplaceFileAtomically(path, Text(result), AtLink::kWriteTarget, file_system);
}

}  // namespace dovar7
