#include "history/history_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "run/result_file.h"
#include "util/civil_date.h"
#include "util/csv_cell.h"
#include "util/error.h"
#include "util/file_bytes.h"
#include "util/number_text.h"
#include "util/store_path.h"

namespace dovar7 {
namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// Two decimals; empty for no value. A value that rounds to zero is "0.00".
std::string Percent2(const std::optional<double>& x) {
  if (!x) return "";
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, *x, std::chars_format::fixed, 2).ptr;
  std::string text(buffer, end);
  return text == "-0.00" ? "0.00" : text;
}

}  // namespace

std::string HistoryResultFileName(std::int32_t date) {
  char digits[16];
  std::snprintf(digits, sizeof digits, date >= 0 ? "%08d" : "%d", static_cast<int>(date));
  return std::string("DOVar7.") + digits + ".TXT";
}

std::string IsoDateOfSlot(const HistoryResult& result, int slot) {
  if (slot < 1 || static_cast<std::size_t>(slot) > result.slot_dates.size()) return "";
  return IsoDate(result.slot_dates[static_cast<std::size_t>(slot) - 1]);
}

namespace {

std::string Interval2(const std::optional<MeanInterval>& x, bool low) {
  if (!x) return "";
  return Percent2(low ? x->low : x->high);
}

}  // namespace

std::string FormatHistoryCsv(const HistoryResult& result) {
  std::string text = kByteOrderMark;
  text += "date,daySlot,code,name,market,close,volume,signalDegree,S";
  for (int h : kHorizons) text += ",ret" + std::to_string(h);
  text += ",maxRise" + std::to_string(kMaxRiseDays);
  for (int h : kHorizons) text += ",indexRet" + std::to_string(h);
  text += ",episode,firstOfEpisode";
  for (int h : kHorizons) text += ",base" + std::to_string(h);
  text += "\r\n";
  for (const HistoryHit& hit : result.hits) {
    const RunResult& day = result.days[hit.day];
    text += IsoDate(day.search_date) + "," + GeneralNumber(day.day_slot, kSingleDigits, true) +
            "," + CsvQuoted(hit.hit.code) + "," + CsvQuoted(ShownName(hit.hit)) + "," +
            CsvQuoted(hit.hit.market) + "," + GeneralNumber(hit.hit.close, kSingleDigits, true) +
            "," + GeneralNumber(hit.hit.volume, kDoubleDigits, true) + "," +
            ExactSingleText(hit.signal_degree) + "," + ExactSingleText(hit.smoothed);
    for (const auto& r : hit.ret) text += "," + Percent2(r);
    text += "," + Percent2(hit.max_rise);
    for (const auto& r : hit.index_ret) text += "," + Percent2(r);
    text += "," + std::to_string(hit.episode) + "," + (hit.is_signal ? "1" : "0");
    for (const auto& r : hit.base) text += "," + Percent2(r);
    text += "\r\n";
  }
  return text;
}

std::string FormatSummaryCsv(const TrackRecord& track) {
  std::string text = kByteOrderMark;
  text +=
      "view,horizon,hitsWithReturn,meanReturn,medianReturn,fellPercent,"
      "hitsWithBaseline,meanBaseline,meanExcessOverBaseline,excessOverBaselineLow95,"
      "excessOverBaselineHigh95,hitsWithIndex,meanExcessReturn,excessOverIndexLow95,"
      "excessOverIndexHigh95\r\n";
  for (const HitView view : {HitView::kSignals, HitView::kAll}) {
    for (const HorizonSummary& s : track.of(view)) {
      text += std::string(HitViewName(view)) + "," + std::to_string(s.horizon) + "," +
              std::to_string(s.count) + "," + Percent2(s.mean) + "," + Percent2(s.median) + "," +
              Percent2(s.fell_percent) + "," + std::to_string(s.base_count) + "," +
              Percent2(s.mean_base) + "," +
              Percent2(s.excess_base ? std::optional(s.excess_base->mean) : std::nullopt) + "," +
              Interval2(s.excess_base, true) + "," + Interval2(s.excess_base, false) + "," +
              std::to_string(s.excess_count) + "," + Percent2(s.mean_excess) + "," +
              Interval2(s.excess_index, true) + "," + Interval2(s.excess_index, false) + "\r\n";
    }
  }
  return text;
}

std::string FormatDaysCsv(const HistoryResult& result) {
  std::vector<int> signals(result.days.size(), 0);
  for (const HistoryHit& hit : result.hits) {
    if (hit.is_signal && hit.day < signals.size()) ++signals[hit.day];
  }
  std::string text = kByteOrderMark;
  text += "date,daySlot,hits,signals\r\n";
  for (std::size_t d = 0; d < result.days.size(); ++d) {
    const RunResult& day = result.days[d];
    text += IsoDate(day.search_date) + "," + GeneralNumber(day.day_slot, kSingleDigits, true) +
            "," + std::to_string(day.hits.size()) + "," + std::to_string(signals[d]) + "\r\n";
  }
  return text;
}

std::string FormatEventsCsv(const EventStudy& events) {
  std::string text = kByteOrderMark;
  text += "offset,signals,meanExcessOverBaseline,low95,high95\r\n";
  for (int t = 0; t < kEventOffsets; ++t) {
    const std::optional<MeanInterval>& e = events[static_cast<std::size_t>(t)];
    text += std::to_string(t - kEventDaysBefore) + "," + std::to_string(e ? e->count : 0) + "," +
            Percent2(e ? std::optional(e->mean) : std::nullopt) + "," + Interval2(e, true) + "," +
            Interval2(e, false) + "\r\n";
  }
  return text;
}

std::string FormatTradesCsv(const HistoryResult& result, const ShortRecord& shorts) {
  std::string text = kByteOrderMark;
  text +=
      "code,name,signalDate,entryDate,entryPrice,exitDate,exitPrice,exitReason,daysHeld,"
      "returnAfterCosts\r\n";
  for (std::size_t i = 0; i < shorts.trades.size(); ++i) {
    const Trade& t = shorts.trades[i];
    const HistoryHit& hit = result.hits[shorts.hits[i]];
    const bool entered = t.entry_slot != 0, done = t.ret.has_value();
    text += CsvQuoted(hit.hit.code) + "," + CsvQuoted(ShownName(hit.hit)) + "," +
            IsoDateOfSlot(result, t.signal_slot) + "," +
            (entered ? IsoDateOfSlot(result, t.entry_slot) : "") + "," +
            (entered ? GeneralNumber(t.entry, kSingleDigits, true) : "") + "," +
            (done ? IsoDateOfSlot(result, t.exit_slot) : "") + "," +
            (done ? GeneralNumber(t.exit, kSingleDigits, true) : "") + "," +
            std::string(ExitReasonName(t.reason)) + "," +
            (done ? std::to_string(t.days_held) : "") + "," + Percent2(t.ret) + "\r\n";
  }
  return text;
}

std::string FormatEquityCsv(const HistoryResult& result, const ShortRecord& shorts) {
  std::string text = kByteOrderMark;
  text += "date,daySlot,openTrades,dayReturn,equity\r\n";
  for (const EquityPoint& p : shorts.equity) {
    text += IsoDateOfSlot(result, p.slot) + "," + std::to_string(p.slot) + "," +
            std::to_string(p.open_trades) + "," + Percent2(p.day_return * 100) + "," +
            GeneralNumber(p.equity, kDoubleDigits, true) + "\r\n";
  }
  return text;
}

namespace {

// Returns true iff `path` is a regular file that holds exactly `bytes`.
bool HoldsBytes(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::size_t>(st.st_size) == bytes.size();
  std::string held(same ? bytes.size() : 0, '\0');
  for (std::size_t done = 0; same && done < held.size();) {
    const ssize_t n = ::read(fd, held.data() + done, held.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) same = false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return same && held == bytes;
}

}  // namespace

void CreateHistoryFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec) return;
  // The first part of the path that is there but no folder is the one named.
  std::filesystem::path part;
  for (const auto& name : dir) {
    part /= name;
    struct stat st;
    if (::stat(part.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      throw Error(kPathFileAccessError, part, "フォルダーではありません。");
    }
  }
  throw ErrorFromErrno(ec.value(), dir);
}

HistoryFolderLock::HistoryFolderLock(const std::filesystem::path& dir, const std::string& data_path,
                                     FileSystem& file_system) {
  struct stat folder, store;
  const std::filesystem::path store_folder = ResolveStorePath(data_path.empty() ? "." : data_path);
  if (::stat(dir.c_str(), &folder) == 0 && ::stat(store_folder.c_str(), &store) == 0 &&
      folder.st_dev == store.st_dev && folder.st_ino == store.st_ino) {
    // A second lock of this program on the store's folder would refuse the
    // program itself.
    return;
  }
  lock_.emplace(
      dir, dir,
      "このフォルダーには別の DOVar7 が履歴を書き込み中です。終了してから実行して下さい。",
      file_system);
}

int RemoveStaleHistoryTemporaries(const std::filesystem::path& dir) {
  return RemoveStaleTemporaries(dir, [](std::string_view name) {
    for (const char* csv : {"history.csv", "summary.csv", "days.csv", "events.csv", "trades.csv",
                            "equity.csv", kHistoryPageName}) {
      if (name == csv) return true;
    }
    // "DOVar7.<date>.TXT", as HistoryResultFileName makes it.
    if (!name.starts_with("DOVar7.") || !name.ends_with(".TXT")) return false;
    const std::string_view date = name.substr(7, name.size() - 11);
    return !date.empty() && std::all_of(date.begin(), date.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
  });
}

bool WriteHistoryFiles(const std::filesystem::path& dir, const HistoryResult& result,
                       RunObserver& observer, std::string_view page, FileSystem& file_system) {
  CreateHistoryFolder(dir);
  std::vector<std::pair<std::string, std::string>> files;
  for (const RunResult& day : result.days) {
    files.emplace_back(HistoryResultFileName(day.search_date), FormatResultFile(day));
  }
  files.emplace_back("history.csv", FormatHistoryCsv(result));
  files.emplace_back("summary.csv", FormatSummaryCsv(result.track));
  files.emplace_back("days.csv", FormatDaysCsv(result));
  files.emplace_back("events.csv", FormatEventsCsv(result.track.events));
  files.emplace_back("trades.csv", FormatTradesCsv(result, result.track.shorts));
  files.emplace_back("equity.csv", FormatEquityCsv(result, result.track.shorts));
  if (!page.empty()) files.emplace_back(kHistoryPageName, std::string(page));
  if (!observer.Yield()) return false;
  // A file that already holds its bytes (a day screened by an earlier
  // history) is left as it is.
  std::erase_if(files,
                [&dir](const auto& file) { return HoldsBytes(dir / file.first, file.second); });

  // Every file goes to a temporary file in the folder first; only when all
  // are written and on disk are they renamed into place, the page last. A
  // link at a name is replaced, never written through: nothing outside the
  // folder changes. The batch's list lies in the folder, whose next history
  // completes it.
  FileBatch batch(file_system, dir);
  for (const auto& [name, bytes] : files) batch.Stage(dir / name, bytes, AtLink::kReplaceLink);
  if (!observer.Yield()) return false;
  batch.Commit();
  return true;
}

}  // namespace dovar7
