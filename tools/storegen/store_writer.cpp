/*
 * File writing for the store generator. Every file goes through WriteFile and the FileSystem
 * interface, which creates missing folders and rewrites existing files in place. WriteStoreBase
 * creates the bar folder tree; the calendar, bar-file and master-list writers fill it. DriverText
 * only builds the driver content and writes nothing itself.
 */
#include "storegen/store_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "store/bar_aggregation.h"
#include "store/session.h"
#include "util/coding.h"
#include "util/error.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace fs = std::filesystem;

void WriteFile(const fs::path& path, std::string_view bytes, FileSystem& file_system) {
  if (path.has_parent_path()) file_system.CreateFolders(path.parent_path());
  const auto fail = [&path](int error) {
    throw ErrorFromErrno(error, path,
                         "cannot write " + path.string() + ": " + std::strerror(error));
  };
  // A file that is there already is written over in place and cut to its
  // new length: rewriting a store's files of the same size allocates and
  // frees nothing. A link in its place is replaced, never written through.
  int fd = -1;
  // O_NOFOLLOW makes the open fail with ELOOP when the path is a symbolic link. The link is then
  // removed and the file created with O_EXCL, so a link that reappears in between makes the open
  // fail.
  int err = file_system.Open(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0666, fd);
  if (err == ELOOP) {
    file_system.Remove(path);
    err = file_system.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, fd);
  }
  if (err != 0) fail(err);
  err = file_system.Write(fd, bytes);
  struct stat st;
  if (err == 0 && ::fstat(fd, &st) != 0) err = errno;
  // The file is truncated only when its length differs. Example: an old 4096-byte file rewritten
  // with 4000 bytes is cut to 4000; an equal length needs no truncate.
  if (err == 0 && static_cast<std::size_t>(st.st_size) != bytes.size()) {
    err = file_system.Truncate(fd, bytes.size());
  }
  if (err != 0) {
    // Closes the descriptor but reports the earlier error, not the result of the close.
    file_system.Close(fd);
    fail(err);
  }
  if (const int closed = file_system.Close(fd); closed != 0) fail(closed);
}

std::string DriverText(const fs::path& store_dir) {
  std::string root = store_dir.lexically_normal().string();
  // "store" becomes "store/". An empty path becomes "/".
  if (root.empty() || root.back() != '/') root += '/';
  // The path is written as one double-quoted item, so a quote inside it could not be represented.
  if (root.find('"') != std::string::npos) {
    throw Error::Plain(kBadFileName, "the store path " + root + " holds a double quote");
  }
  // A round trip through Shift-JIS changes the text whenever a character has no Shift-JIS form, so
  // a mismatch detects it.
  if (SjisToUtf8(Utf8ToSjis(root)) != root) {
    throw Error::Plain(kBadFileName, "the store path " + root + " cannot be written in Shift-JIS");
  }
  return SjisText("\"" + root + "\"\n");
}

void WriteStoreBase(const fs::path& store_dir, FileSystem& file_system) {
  WriteFile(store_dir / "comtype.tbl", ComtypeText(), file_system);
  // Creates one folder per time frame from kDaily to kMonthly, for each group 0 to 9, using the
  // frame's letter. It does this even for codes that have no bars yet.
  for (int frame = kDaily; frame <= kMonthly; ++frame) {
    for (int group = 0; group <= 9; ++group) {
      const fs::path folder = store_dir / TimeFrameLetter(frame) / std::to_string(group);
      if (const int err = file_system.CreateFolders(folder); err != 0) {
        throw ErrorFromErrno(err, folder, "cannot create " + folder.string() + ": " + std::strerror(err));
      }
    }
  }
}

void WriteCalendarFiles(const fs::path& store_dir, const StoreCalendar& calendar,
                        FileSystem& file_system) {
  for (const auto& [name, text] : CalendarFiles(calendar)) {
    WriteFile(store_dir / name, text, file_system);
  }
}

void WriteBarFiles(const fs::path& store_dir, int code, const StoreCalendar& calendar,
                   std::span<const BarRecord> day_bars, FileSystem& file_system) {
  // FrameBars aggregates each frame from the daily bars. The code is passed as a float because
  // StockBarPath takes one.
  static constexpr int kFrames[] = {kDayFrame, kWeekFrame, kMonthFrame};
  for (int frame : kFrames) {
    const std::vector<BarRecord> bars = FrameBars(calendar, frame, day_bars);
    WriteFile(store_dir / StockBarPath(frame + 1, static_cast<float>(code)), BarFileBytes(bars),
              file_system);
  }
}

void WriteMasterLists(const fs::path& store_dir, std::span<const Listing> listings,
                      FileSystem& file_system) {
  // Master list k is built by MasterListBytes from all listings with k as its number.
  for (int k = 1; k <= 9; ++k) {
    WriteFile(store_dir / ("INDEX" + std::to_string(k)), MasterListBytes(listings, k), file_system);
  }
}

}  // namespace dovar7::tools
