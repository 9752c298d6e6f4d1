#include "history/history_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "run/result_file.h"
#include "util/csv_cell.h"
#include "util/error.h"
#include "util/number_text.h"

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

std::optional<double> Mean(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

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
  std::snprintf(digits, sizeof digits, date >= 0 ? "%08d" : "%d", static_cast<int>(date));
  return std::string("DOVar7.") + digits + ".TXT";
}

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
    if (!returns.empty()) s.fell_percent = 100.0 * fell / static_cast<double>(returns.size());
    s.excess_count = static_cast<int>(excess.size());
    s.mean_excess = Mean(excess);
  }
  return summaries;
}

std::string FormatHistoryCsv(const HistoryResult& result) {
  std::string text = kByteOrderMark;
  text += "date,daySlot,code,name,market,close,volume,signalDegree,S";
  for (int h : kHorizons) text += ",ret" + std::to_string(h);
  text += ",maxRise" + std::to_string(kMaxRiseDays);
  for (int h : kHorizons) text += ",indexRet" + std::to_string(h);
  text += "\r\n";
  for (const HistoryHit& hit : result.hits) {
    const RunResult& day = result.days[hit.day];
    text += std::to_string(day.search_date) + "," +
            GeneralNumber(day.day_slot, kSingleDigits, true) + "," + CsvQuoted(hit.hit.code) + "," +
            CsvQuoted(hit.hit.name) + "," + CsvQuoted(hit.hit.market) + "," +
            GeneralNumber(hit.hit.close, kSingleDigits, true) + "," +
            GeneralNumber(hit.hit.volume, kDoubleDigits, true) + "," +
            ExactSingleText(hit.signal_degree) + "," + ExactSingleText(hit.smoothed);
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
  text += "\r\ndate,daySlot,hits\r\n";
  for (const RunResult& day : result.days) {
    text += std::to_string(day.search_date) + "," +
            GeneralNumber(day.day_slot, kSingleDigits, true) + "," +
            std::to_string(day.hits.size()) + "\r\n";
  }
  return text;
}

namespace {

// Writes `bytes` to the new file `path`; returns errno on failure, 0 on success.
int WriteNewFile(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL: never through a file or a link that is already there.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = 0;
  for (std::size_t done = 0; done < bytes.size() && err == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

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

// Temporary files of one batch, removed unless renamed into place.
class Temporaries {
 public:
  ~Temporaries() {
    for (const auto& path : paths_) {
      if (!path.empty()) ::unlink(path.c_str());
    }
  }
  void Add(std::filesystem::path path) { paths_.push_back(std::move(path)); }
  const std::filesystem::path& at(std::size_t i) const { return paths_[i]; }
  void Renamed(std::size_t i) { paths_[i].clear(); }

 private:
  std::vector<std::filesystem::path> paths_;
};

}  // namespace

bool WriteHistoryFiles(const std::filesystem::path& dir, const HistoryResult& result,
                       RunObserver& observer) {
  std::filesystem::create_directories(dir);
  std::vector<std::pair<std::string, std::string>> files;
  for (const RunResult& day : result.days) {
    files.emplace_back(HistoryResultFileName(day.search_date), FormatResultFile(day));
  }
  files.emplace_back("history.csv", FormatHistoryCsv(result));
  files.emplace_back("summary.csv", FormatSummaryCsv(result));
  if (!observer.Yield()) return false;
  // A file that already holds its bytes (a day screened by an earlier
  // history) is left as it is.
  std::erase_if(files,
                [&dir](const auto& file) { return HoldsBytes(dir / file.first, file.second); });

  // Each file goes to a temporary file beside its place and is renamed there
  // once complete, as a single result file is; but a few hundred files are
  // flushed to disk with one call for the folder, not one per file.
  Temporaries temporaries;
  const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path temp = dir / (files[i].first + suffix + std::to_string(i));
    const int err = WriteNewFile(temp, files[i].second);
    if (err != 0) throw ErrorFromErrno(err, dir / files[i].first);
    temporaries.Add(temp);
  }
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) throw ErrorFromErrno(errno, dir);
  const auto close_dir = [dir_fd] { ::close(dir_fd); };
  if (::syncfs(dir_fd) != 0) {
    const int err = errno;
    close_dir();
    throw ErrorFromErrno(err, dir);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0 && !observer.Yield()) {
      close_dir();
      return false;
    }
    if (::rename(temporaries.at(i).c_str(), (dir / files[i].first).c_str()) != 0) {
      const int err = errno;
      close_dir();
      throw ErrorFromErrno(err, dir / files[i].first);
    }
    temporaries.Renamed(i);
  }
  ::fsync(dir_fd);  // the renames themselves
  close_dir();
  return true;
}

}  // namespace dovar7
