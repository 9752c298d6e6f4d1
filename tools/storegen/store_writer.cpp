#include "storegen/store_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "store/bar_aggregation.h"
#include "store/session.h"
#include "util/coding.h"
#include "util/error.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace fs = std::filesystem;

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  const auto fail = [&path](int error) {
    throw ErrorFromErrno(error, path,
                         "cannot write " + path.string() + ": " + std::strerror(error));
  };
  // A file that is there already is written over in place and cut to its
  // new length: rewriting a store's files of the same size allocates and
  // frees nothing. A link in its place is replaced, never written through.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ELOOP) {
    fs::remove(path, ec);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (fd < 0) fail(errno);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      fail(error);
    }
    done += static_cast<std::size_t>(n);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || (static_cast<std::size_t>(st.st_size) != bytes.size() &&
                                ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  if (::close(fd) != 0) fail(errno);
}

std::string DriverText(const fs::path& store_dir) {
  std::string root = store_dir.lexically_normal().string();
  if (root.empty() || root.back() != '/') root += '/';
  if (root.find('"') != std::string::npos) {
    throw Error::Plain(kBadFileName, "the store path " + root + " holds a double quote");
  }
  if (SjisToUtf8(Utf8ToSjis(root)) != root) {
    throw Error::Plain(kBadFileName, "the store path " + root + " cannot be written in Shift-JIS");
  }
  return SjisText("\"" + root + "\"\n");
}

void WriteStoreBase(const fs::path& store_dir) {
  WriteFile(store_dir / "comtype.tbl", ComtypeText());
  for (int frame = kDaily; frame <= kMonthly; ++frame) {
    for (int group = 0; group <= 9; ++group) {
      const fs::path folder = store_dir / TimeFrameLetter(frame) / std::to_string(group);
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec) {
        throw ErrorFromErrno(ec.value(), folder,
                             "cannot create " + folder.string() + ": " + ec.message());
      }
    }
  }
}

void WriteCalendarFiles(const fs::path& store_dir, const StoreCalendar& calendar) {
  for (const auto& [name, text] : CalendarFiles(calendar)) WriteFile(store_dir / name, text);
}

void WriteBarFiles(const fs::path& store_dir, int code, const StoreCalendar& calendar,
                   std::span<const BarRecord> day_bars) {
  static constexpr int kFrames[] = {kDayFrame, kWeekFrame, kMonthFrame};
  for (int frame : kFrames) {
    const std::vector<BarRecord> bars = FrameBars(calendar, frame, day_bars);
    WriteFile(store_dir / StockBarPath(frame + 1, static_cast<float>(code)), BarFileBytes(bars));
  }
}

void WriteMasterLists(const fs::path& store_dir, std::span<const Listing> listings) {
  for (int k = 1; k <= 9; ++k) {
    WriteFile(store_dir / ("INDEX" + std::to_string(k)), MasterListBytes(listings, k));
  }
}

}  // namespace dovar7::tools
