#include "storegen/store_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "store/session.h"
#include "storegen/bar_aggregation.h"
#include "util/coding.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMasterRecordSize = 20;
constexpr std::size_t kMasterNameWidth = kListingNameBytes;
constexpr int kMasterRecords = 1000;
constexpr std::size_t kListingRecordSize = 180;
constexpr std::size_t kListingMarketOffset = 28;
constexpr std::size_t kListingNameOffset = 30;

// Lead bytes of the double-byte characters of Shift-JIS.
bool IsSjisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace

std::string SjisField(std::string_view utf8, std::size_t width) {
  const std::string sjis = Utf8ToSjis(utf8);
  std::size_t end = 0;
  while (end < sjis.size()) {
    const std::size_t next = end + (IsSjisLeadByte(static_cast<unsigned char>(sjis[end])) ? 2 : 1);
    if (next > width || next > sjis.size()) break;
    end = next;
  }
  std::string field = sjis.substr(0, end);
  field.resize(width, ' ');
  return field;
}

std::string SjisText(std::string_view text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
    crlf += text[i];
  }
  return Utf8ToSjis(crlf);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  const auto fail = [&path](int error) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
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
    throw std::runtime_error("the store path " + root + " holds a double quote");
  }
  if (SjisToUtf8(Utf8ToSjis(root)) != root) {
    throw std::runtime_error("the store path " + root + " cannot be written in Shift-JIS");
  }
  return SjisText("\"" + root + "\"\n");
}

void WriteStoreBase(const fs::path& store_dir) {
  WriteFile(store_dir / "comtype.tbl", SjisText("1\n"));
  for (int frame = kDaily; frame <= kMonthly; ++frame) {
    for (int group = 0; group <= 9; ++group) {
      const fs::path folder = store_dir / TimeFrameLetter(frame) / std::to_string(group);
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec) throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
    }
  }
}

void WriteCalendarFiles(const fs::path& store_dir, const StoreCalendar& calendar) {
  WriteFile(store_dir / "date.day", CalendarFileText(calendar.frames[kDayFrame]));
  WriteFile(store_dir / "DATE.WEK", CalendarFileText(calendar.frames[kWeekFrame]));
  WriteFile(store_dir / "DATE.MON", CalendarFileText(calendar.frames[kMonthFrame]));
}

std::string BarFileBytes(std::span<const BarRecord> bars) {
  std::string bytes(bars.size() * kBarRecordSize, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  for (std::size_t i = 0; i < bars.size(); ++i) EncodeBarRecord(bars[i], out + i * kBarRecordSize);
  return bytes;
}

void WriteBarFiles(const fs::path& store_dir, int code, const StoreCalendar& calendar,
                   std::span<const BarRecord> day_bars) {
  static constexpr int kFrames[] = {kDayFrame, kWeekFrame, kMonthFrame};
  for (int frame : kFrames) {
    const std::vector<BarRecord> bars = FrameBars(calendar, frame, day_bars);
    WriteFile(store_dir / StockBarPath(frame + 1, static_cast<float>(code)), BarFileBytes(bars));
  }
}

std::string MasterListBytes(std::span<const Listing> listings, int k) {
  std::string bytes(kMasterRecords * kMasterRecordSize, '\0');
  for (const Listing& listing : listings) {
    const int r = listing.code - 1000 * k;
    if (!IsStorableCode(listing.code) || r < 1 || r > kMasterRecords) continue;
    auto* record = reinterpret_cast<std::uint8_t*>(bytes.data()) +
                   static_cast<std::size_t>(r - 1) * kMasterRecordSize;
    EncodeSingle(record, static_cast<float>(listing.code));
    const std::string name = SjisField(listing.name, kMasterNameWidth);
    std::memcpy(record + 4, name.data(), kMasterNameWidth);
  }
  return bytes;
}

void WriteMasterLists(const fs::path& store_dir, std::span<const Listing> listings) {
  for (int k = 1; k <= 9; ++k) {
    WriteFile(store_dir / ("INDEX" + std::to_string(k)), MasterListBytes(listings, k));
  }
}

std::string ListingTableBytes(std::span<const Listing> listings) {
  int highest = 0;
  for (const Listing& listing : listings) {
    if (IsStorableCode(listing.code)) highest = std::max(highest, listing.code);
  }
  std::string bytes(static_cast<std::size_t>(highest) * kListingRecordSize, '\0');
  for (const Listing& listing : listings) {
    if (!IsStorableCode(listing.code)) continue;
    std::string record(kListingRecordSize, ' ');
    record.replace(0, 4, std::to_string(listing.code));
    record.replace(kListingMarketOffset, 2, SjisField(listing.market, 2));
    record.replace(kListingNameOffset, kMasterNameWidth, SjisField(listing.name, kMasterNameWidth));
    bytes.replace(static_cast<std::size_t>(listing.code - 1) * kListingRecordSize,
                  kListingRecordSize, record);
  }
  return bytes;
}

std::string CodeTableText(std::span<const int> codes) {
  std::string text;
  for (int code : codes) text += std::to_string(code) + "\r\n";
  return text;
}

}  // namespace dovar7::tools
