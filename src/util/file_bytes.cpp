#include "util/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "util/error.h"
#include "util/store_path.h"

namespace dovar7 {

std::string ReadFileBytes(const std::filesystem::path& path, IfMissing if_missing) {
  const std::filesystem::path resolved = ResolveStorePath(path);
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Judged on the resolved path: a folder that exists under another letter
    // case makes this a missing file (53), not a missing folder (76).
    Error error = ErrorFromErrno(errno, resolved);
    if (error.number() == kFileNotFound && if_missing == IfMissing::kEmpty) return {};
    throw error;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(kPathFileAccessError, path);
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {  // one read, repeated only if the kernel returns less
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw ErrorFromErrno(err, path);
    }
    if (n == 0) break;  // the file shrank while being read
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  ::close(fd);
  return bytes;
}

namespace {

// Writes all of `bytes` to `fd`; returns errno on failure, 0 on success.
int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path resolved = ResolveStorePath(path);
  const int fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw ErrorFromErrno(errno, path);
  const int err = WriteAll(fd, bytes);
  if (::close(fd) != 0 && err == 0) throw ErrorFromErrno(errno, path);
  if (err != 0) throw ErrorFromErrno(err, path);
}

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path resolved = ResolveStorePath(path);
  // A new file beside the target, created with the usual permissions (the
  // umask applies), under a name that no other writer uses.
  std::string temp;
  int fd = -1;
  std::random_device random;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp =
        resolved.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw ErrorFromErrno(errno, path);
  int err = WriteAll(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), resolved.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    throw ErrorFromErrno(err, path);
  }
}

}  // namespace dovar7
