// The least input any screening run must do, as the floor that a whole run is
// measured against: read the three calendars and the nine master lists, then
// open, read and close the monthly bar file of every instrument of the
// master lists that the screen examines (codes of 1301 and above).
//
//   dovar7_io_floor STORE/    (the store folder, as the "driver" file names it)
//
// Prints the number of bar files read and a checksum of their bytes, so that
// no read can be left out.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kBarFileSize = 300 * 26;
constexpr std::size_t kMasterRecordSize = 20;

// Reads the whole file at `path` into `buffer` (at most `capacity` bytes);
// returns the bytes read, 0 for a missing file.
std::size_t ReadFile(const std::string& path, unsigned char* buffer, std::size_t capacity) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < capacity) {
    const ssize_t n = ::read(fd, buffer + done, capacity - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dovar7_io_floor STORE/\n");
    return 2;
  }
  const std::string store = argv[1];
  static unsigned char buffer[1000 * kMasterRecordSize];
  std::uint64_t checksum = 0;
  for (const char* calendar : {"date.day", "DATE.WEK", "DATE.MON"}) {
    checksum += ReadFile(store + calendar, buffer, sizeof buffer);
  }
  int files = 0;
  for (int k = 1; k <= 9; ++k) {
    static unsigned char list[1000 * kMasterRecordSize];
    const std::size_t size = ReadFile(store + "INDEX" + std::to_string(k), list, sizeof list);
    for (std::size_t offset = 0; offset + kMasterRecordSize <= size; offset += kMasterRecordSize) {
      std::uint32_t bits = 0;
      for (int b = 3; b >= 0; --b) bits = bits << 8 | list[offset + static_cast<std::size_t>(b)];
      const float code = std::bit_cast<float>(bits);
      if (!(code >= 1301 && code <= 9999)) continue;
      const int c = static_cast<int>(code);
      const int group = c % 1000 == 0 ? c / 1000 - 1 : c / 1000;  // one digit up to 9999
      const std::string path = store + "m/" + std::to_string(group) + "/m" + std::to_string(c);
      const std::size_t n = ReadFile(path, buffer, kBarFileSize);
      for (std::size_t i = 0; i < n; i += 64) checksum += buffer[i];
      ++files;
    }
  }
  std::printf("%d bar files, checksum %llu\n", files, static_cast<unsigned long long>(checksum));
  return 0;
}
