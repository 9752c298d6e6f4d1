/*
 * Collects one CSV row per explanation of a run and writes them out as a single file. The
 * constructor starts the text with a UTF-8 byte order mark and the header. Each Explain call
 * appends a row whose cells follow the header's column order, ending in "\r\n". A value that is
 * absent becomes an empty cell. Write replaces the file atomically with everything gathered up to
 * that call.
 */
#include "run/explain_file.h"

#include <charconv>

#include "util/csv_cell.h"
#include "util/file_bytes.h"
#include "util/number_text.h"
#include "util/utf8.h"

namespace dovar7 {
namespace {

std::string Optional9(const std::optional<float>& x) { return x ? ExactSingleText(*x) : ""; }

}  // namespace

ExplainCsv::ExplainCsv() : text_("\xEF\xBB\xBF") {
  text_ +=
      "record,code,name,stage,monthSlot,weekSlot,daySlot,S(w-3),S(w-2),S(w-1),SignalDegree(w-1)";
  for (std::string_view name : kSignalSeriesNames) text_ += "," + std::string(name);
  for (std::string_view name : kSignalSeriesNames) text_ += "," + std::string(name) + "Score";
  text_ += ",v,dailyClose";
  text_ += kHitFactsCsvColumns;
  text_ += "\r\n";
}

void ExplainCsv::Explain(const Explanation& e) {
  std::string row = std::to_string(e.record) + "," + CsvQuoted(e.code) + "," +
                    CsvQuoted(std::string(ShownName(e))) + "," + std::string(StageName(e.stage)) +
                    "," + ExactSingleText(e.month_slot) + "," + ExactSingleText(e.week_slot) + "," +
                    ExactSingleText(e.day_slot);
  // These three cells fill S(w-3), S(w-2) and S(w-1) in that order. Without smoothed values, each
  // cell is empty.
  for (int i = 0; i < 3; ++i) row += "," + (e.smoothed ? ExactSingleText((*e.smoothed)[i]) : "");
  row += "," + Optional9(e.signal_degree);
  // Values and then scores repeat the header's order of kSignalSeriesNames, one cell per series.
  for (int i = 0; i < kSignalSeriesCount; ++i)
    row += "," + (e.values ? ExactSingleText((*e.values)[i]) : "");
  for (int i = 0; i < kSignalSeriesCount; ++i)
    row += "," + (e.scores ? ExactSingleText((*e.scores)[i]) : "");
  // The "v" column is filled from weekly_close.
  row += "," + Optional9(e.weekly_close) + "," + Optional9(e.daily_close);
  // No comma is added before the facts cells, just as the header appends kHitFactsCsvColumns
  // directly.
  row += HitFactsCsvCells(e.facts) + "\r\n";
  text_ += row;
}

void ExplainCsv::Write(const std::filesystem::path& path) const {
  ReplaceFileAtomically(path, text_);
}

}  // namespace dovar7
