#include "store/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "util/error.h"
#include "util/store_path.h"

namespace dovar7 {

StoreLock::StoreLock(const std::string& data_path) {
  const std::filesystem::path folder = ResolveStorePath(data_path.empty() ? "." : data_path);
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    throw Error(err == ENOENT ? kPathNotFound : ErrorFromErrno(err, folder).number(), data_path);
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) {
      throw Error(kPermissionDenied, data_path,
                  "このデータは別の DOVar7 が使用中です。終了してから実行して下さい。");
    }
    throw ErrorFromErrno(err, data_path);
  }
}

StoreLock::StoreLock(StoreLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

StoreLock::~StoreLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace dovar7
