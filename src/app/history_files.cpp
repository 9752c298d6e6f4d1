/*
 * Writes the files of a multi-day history run into one folder: a result file per day, named by its
 * date, then history.csv with one row per hit and summary.csv. SummarizeHorizons supplies
 * summary.csv's per-horizon statistics, and summary.csv adds one row per day with its hit count.
 * Both CSVs are UTF-8 with a byte order mark and CRLF line ends. WriteHistoryFiles asks the
 * observer before each file and returns false on a stop, leaving the files already written in
 * place.
 */
#include "app/history_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/result_file.h"
#include "util/file_bytes.h"
#include "util/number_text.h"

namespace dovar7 {
namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// Uses the shortest general notation with nine significant digits: 0.1f prints as "0.100000001".
std::string Float9(float x) {
  // Nine significant digits read back as the same single.
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 9).ptr;
  return std::string(buffer, end);
}

// Two decimals; empty for no value. A value that rounds to zero is "0.00".
std::string Percent2(const std::optional<double>& x) {
  if (!x) return "";
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, *x, std::chars_format::fixed, 2).ptr;
  std::string text(buffer, end);
  // For example -0.004 formats as "-0.00", and is printed as "0.00".
  return text == "-0.00" ? "0.00" : text;
}

// A text cell: quoted, with inner quotes doubled.
std::string Quoted(const std::string& text) {
  // Commas and line breaks inside a cell stay harmless because the cell is quoted: ab"c becomes
  // "ab""c".
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// An empty input gives nullopt, which Percent2 prints as an empty cell.
std::optional<double> Mean(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// Takes a copy so that sorting leaves the caller's order alone. Four values {1,3,5,7} give (3+5)/2
// = 4; three values give the middle one.
std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return values[mid];
  return (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

std::string HistoryResultFileName(std::int32_t date) {
  char digits[16];
  // Pads to eight digits, so 20240315 gives "DOVar7.20240315.TXT" and 0 gives
  // "DOVar7.00000000.TXT"; a negative date is printed unpadded.
  std::snprintf(digits, sizeof digits, date >= 0 ? "%08d" : "%d", static_cast<int>(date));
  return std::string("DOVar7.") + digits + ".TXT";
}

// For each horizon, only hits with a return count. fell counts strictly negative returns, and the
// excess needs the index return too. For example, returns -2, 1 and 4 give count 3, mean 1, median
// 1 and fell 33.33 percent.
std::array<HorizonSummary, kHorizons.size()> SummarizeHorizons(const HistoryResult& result) {
  std::array<HorizonSummary, kHorizons.size()> summaries;
  for (std::size_t h = 0; h < kHorizons.size(); ++h) {
    std::vector<double> returns, excess;
    int fell = 0;
    for (const HistoryHit& hit : result.hits) {
      if (!hit.ret[h]) continue;
      returns.push_back(*hit.ret[h]);
      if (*hit.ret[h] < 0) ++fell;
      if (hit.index_ret[h]) excess.push_back(*hit.ret[h] - *hit.index_ret[h]);
    }
    HorizonSummary& s = summaries[h];
    s.horizon = kHorizons[h];
    s.count = static_cast<int>(returns.size());
    s.mean = Mean(returns);
    s.median = Median(returns);
    // With no returns, fell_percent keeps its default.
    if (!returns.empty()) s.fell_percent = 100.0 * fell / static_cast<double>(returns.size());
    s.excess_count = static_cast<int>(excess.size());
    s.mean_excess = Mean(excess);
  }
  return summaries;
}

std::string FormatHistoryCsv(const HistoryResult& result) {
  std::string text = kByteOrderMark;
  text += "date,daySlot,code,name,market,close,volume,signalDegree,S";
  // Header columns and row cells must list the horizons in the same order: the returns, then
  // maxRise, then the index returns.
  for (int h : kHorizons) text += ",ret" + std::to_string(h);
  text += ",maxRise" + std::to_string(kMaxRiseDays);
  for (int h : kHorizons) text += ",indexRet" + std::to_string(h);
  text += "\r\n";
  for (const HistoryHit& hit : result.hits) {
    // hit.day is the hit's position in result.days, the day it was found on.
    const RunResult& day = result.days[hit.day];
    text += std::to_string(day.search_date) + "," +
            GeneralNumber(day.day_slot, kSingleDigits, true) + "," + Quoted(hit.hit.code) + "," +
            Quoted(hit.hit.name) + "," + Quoted(hit.hit.market) + "," +
            GeneralNumber(hit.hit.close, kSingleDigits, true) + "," +
            GeneralNumber(hit.hit.volume, kDoubleDigits, true) + "," + Float9(hit.signal_degree) +
            "," + Float9(hit.smoothed);
    for (const auto& r : hit.ret) text += "," + Percent2(r);
    text += "," + Percent2(hit.max_rise);
    for (const auto& r : hit.index_ret) text += "," + Percent2(r);
    text += "\r\n";
  }
  return text;
}

std::string FormatSummaryCsv(const HistoryResult& result) {
  std::string text = kByteOrderMark;
  text +=
      "horizon,hitsWithReturn,meanReturn,medianReturn,fellPercent,hitsWithIndex,"
      "meanExcessReturn\r\n";
  for (const HorizonSummary& s : SummarizeHorizons(result)) {
    text += std::to_string(s.horizon) + "," + std::to_string(s.count) + "," + Percent2(s.mean) +
            "," + Percent2(s.median) + "," + Percent2(s.fell_percent) + "," +
            std::to_string(s.excess_count) + "," + Percent2(s.mean_excess) + "\r\n";
  }
  // A second table in the same file, after a blank line.
  text += "\r\ndate,daySlot,hits\r\n";
  for (const RunResult& day : result.days) {
    text += std::to_string(day.search_date) + "," +
            GeneralNumber(day.day_slot, kSingleDigits, true) + "," +
            std::to_string(day.hits.size()) + "\r\n";
  }
  return text;
}

bool WriteHistoryFiles(const std::filesystem::path& dir, const HistoryResult& result,
                       RunObserver& observer) {
  // Creates the folder and any missing parents; an existing folder is kept.
  std::filesystem::create_directories(dir);
  for (const RunResult& day : result.days) {
    // A stop between days returns false with the earlier day files already written.
    if (!observer.Yield()) return false;
    WriteResultFile(dir / HistoryResultFileName(day.search_date), day);
  }
  if (!observer.Yield()) return false;
  ReplaceFileAtomically(dir / "history.csv", FormatHistoryCsv(result));
  if (!observer.Yield()) return false;
  ReplaceFileAtomically(dir / "summary.csv", FormatSummaryCsv(result));
  return true;
}

}  // namespace dovar7
