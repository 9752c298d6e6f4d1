#include "run/explain_file.h"

#include <charconv>

#include "util/csv_cell.h"
#include "util/file_bytes.h"

namespace dovar7 {
namespace {

std::string Float9(float x) {
  // Nine significant digits read back as the same single; to_chars does not
  // depend on the locale's decimal point.
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 9).ptr;
  return std::string(buffer, end);
}

std::string Optional9(const std::optional<float>& x) { return x ? Float9(*x) : ""; }

}  // namespace

ExplainCsv::ExplainCsv() : text_("\xEF\xBB\xBF") {
  text_ +=
      "record,code,name,stage,monthSlot,weekSlot,daySlot,S(w-3),S(w-2),S(w-1),SignalDegree(w-1)";
  for (std::string_view name : kSignalSeriesNames) text_ += "," + std::string(name);
  for (std::string_view name : kSignalSeriesNames) text_ += "," + std::string(name) + "Score";
  text_ += ",v,dailyClose\r\n";
}

void ExplainCsv::Explain(const Explanation& e) {
  std::string row = std::to_string(e.record) + "," + CsvQuoted(e.code) + "," + CsvQuoted(e.name) +
                    "," + std::string(StageName(e.stage)) + "," + Float9(e.month_slot) + "," +
                    Float9(e.week_slot) + "," + Float9(e.day_slot);
  for (int i = 0; i < 3; ++i) row += "," + (e.smoothed ? Float9((*e.smoothed)[i]) : "");
  row += "," + Optional9(e.signal_degree);
  for (int i = 0; i < kSignalSeriesCount; ++i)
    row += "," + (e.values ? Float9((*e.values)[i]) : "");
  for (int i = 0; i < kSignalSeriesCount; ++i)
    row += "," + (e.scores ? Float9((*e.scores)[i]) : "");
  row += "," + Optional9(e.weekly_close) + "," + Optional9(e.daily_close) + "\r\n";
  text_ += row;
}

void ExplainCsv::Write(const std::filesystem::path& path) const {
  ReplaceFileAtomically(path, text_);
}

}  // namespace dovar7
