#include "import/bar_runs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "util/coding.h"
#include "util/error.h"

namespace dovar7::tools {
namespace {

// A run: for each code with bars, its code (2 bytes) and count (4 bytes),
// then its bars, each the day (4 bytes) and the bar's record (26 bytes).
constexpr std::size_t kHeadSize = 2 + 4;
constexpr std::size_t kBarSize = 4 + kBarRecordSize;
// What each run reads of the file at a time when the runs are merged.
constexpr std::size_t kReadAhead = std::size_t{1} << 18;

// Reads one run from its start to its end, a piece at a time.
class RunReader {
 public:
  RunReader(int fd, std::uint64_t begin, std::uint64_t end, const std::filesystem::path& folder)
      : fd_(fd), next_(begin), end_(end), folder_(folder) {
    Advance();
  }

  // The code whose bars come next; 0 after the last.
  int code() const { return code_; }

  // Appends the bars of code() to `bars` and moves on to the next code.
  void TakeBars(std::vector<DatedBar>& bars) {
    for (std::uint32_t i = 0; i < count_; ++i) {
      const std::uint8_t* p = Bytes(kBarSize);
      bars.push_back({static_cast<std::int32_t>(DecodeFixed32(p)), DecodeBarRecord(p + 4)});
    }
    Advance();
  }

 private:
  void Advance() {
    if (next_ == end_ && pos_ == buffer_.size()) {
      code_ = 0;
      return;
    }
    const std::uint8_t* p = Bytes(kHeadSize);
    code_ = DecodeFixed16(p);
    count_ = DecodeFixed32(p + 2);
  }

  // The next `n` bytes of the run.
  const std::uint8_t* Bytes(std::size_t n) {
    if (buffer_.size() - pos_ < n) Fill(n);
    const std::uint8_t* p = buffer_.data() + pos_;
    pos_ += n;
    return p;
  }

  void Fill(std::size_t n) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadAhead, end_ - next_));
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + want);
    std::size_t done = 0;
    while (done < want) {
      const ssize_t got =
          ::pread(fd_, buffer_.data() + kept + done, want - done, static_cast<off_t>(next_ + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int err = errno;
        throw ErrorFromErrno(err, folder_,
                             "cannot read back the bars put aside in " + folder_.string() + ": " +
                                 std::strerror(err));
      }
      if (got == 0) {
        throw Error::Plain(kInputPastEndOfFile, "cannot read back the bars put aside in " +
                                                    folder_.string() + ": the file ended");
      }
      done += static_cast<std::size_t>(got);
    }
    next_ += want;
    if (buffer_.size() < n) {
      throw Error::Plain(kInputPastEndOfFile,
                         "the bars put aside in " + folder_.string() + " end too early");
    }
  }

  int fd_;
  std::uint64_t next_, end_;
  const std::filesystem::path& folder_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  int code_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace

BarRuns::BarRuns(const std::filesystem::path& folder, FileSystem& file_system)
    : folder_(folder), fs_(file_system) {
  if (const int err = fs_.OpenUnnamed(folder, fd_); err != 0) {
    throw ErrorFromErrno(err, folder,
                         "cannot put bars aside in " + folder.string() + ": " + std::strerror(err));
  }
}

BarRuns::~BarRuns() { fs_.Close(fd_); }

void BarRuns::WriteAll(const std::string& bytes) {
  if (const int err = fs_.WriteAt(fd_, bytes, size_); err != 0) {
    throw ErrorFromErrno(
        err, folder_, "cannot put bars aside in " + folder_.string() + ": " + std::strerror(err));
  }
  size_ += bytes.size();
}

void BarRuns::Add(BarBatch& batch) {
  if (batch.empty()) return;
  Run run{size_, size_};
  std::string bytes;
  batch.Drain([&](int code, std::vector<DatedBar>& bars) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kHeadSize + bars.size() * kBarSize);
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data()) + at;
    EncodeFixed16(p, static_cast<std::uint16_t>(code));
    EncodeFixed32(p + 2, static_cast<std::uint32_t>(bars.size()));
    p += kHeadSize;
    for (const DatedBar& dated : bars) {
      EncodeFixed32(p, static_cast<std::uint32_t>(dated.date));
      EncodeBarRecord(dated.bar, p + 4);
      p += kBarSize;
    }
  });
  WriteAll(bytes);
  run.end = size_;
  runs_.push_back(run);
}

void BarRuns::ForEachCode(const std::function<void(int code, std::vector<DatedBar>& bars)>& take) {
  std::vector<RunReader> readers;
  readers.reserve(runs_.size());
  for (const Run& run : runs_) readers.emplace_back(fd_, run.begin, run.end, folder_);
  std::vector<DatedBar> bars;
  for (;;) {
    int code = 0;
    for (const RunReader& reader : readers) {
      if (reader.code() != 0 && (code == 0 || reader.code() < code)) code = reader.code();
    }
    if (code == 0) return;
    bars.clear();
    // Earlier runs first: of two bars of one day, the later stands later.
    for (RunReader& reader : readers) {
      if (reader.code() == code) reader.TakeBars(bars);
    }
    take(code, bars);
  }
}

}  // namespace dovar7::tools
