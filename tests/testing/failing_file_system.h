// A file system that fails where a test asks it to, as a full disk, a
// file-size limit or a broken device would, and is the system's own
// otherwise. Writers take it in place of DefaultFileSystem().
#ifndef DOVAR7_TESTS_TESTING_FAILING_FILE_SYSTEM_H_
#define DOVAR7_TESTS_TESTING_FAILING_FILE_SYSTEM_H_

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>

#include "util/file_system.h"

namespace dovar7::testing {

class FailingFileSystem : public PosixFileSystem {
 public:
  // The `n`-th write from now on (counted from 1) fails with `error`, having
  // written nothing; so does every write after it, as on a disk that is full.
  void FailWrite(int n, int error = ENOSPC) { Arm(write_, n, error); }

  // A write that would take its file past `bytes` writes what fits and then
  // fails with EFBIG, as under a file-size limit whose signal is ignored.
  void LimitFileSize(std::uint64_t bytes) { size_limit_ = bytes; }

  // The `n`-th flush from now on (of a file, a folder or a file system)
  // fails with `error`; the flushes after it succeed.
  void FailSync(int n, int error = EIO) { Arm(sync_, n, error); }

  // The `n`-th rename from now on fails with `error`, moving nothing; the
  // renames after it succeed.
  void FailRename(int n, int error = EACCES) { Arm(rename_, n, error); }

  // The `n`-th exchange of two entries from now on fails with `error`,
  // moving nothing (EINVAL: a file system without the call); the exchanges
  // after it succeed.
  void FailExchange(int n, int error = EINVAL) { Arm(exchange_, n, error); }

  // Where a call would fail, the process is killed instead (SIGKILL), as
  // when a user or the system ends it at that moment.
  void DieInsteadOfFailing() { die_ = true; }

  int Write(int fd, std::string_view bytes) override {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return WriteWithin(bytes, at < 0 ? 0 : static_cast<std::uint64_t>(at),
                       [&](std::string_view part) { return PosixFileSystem::Write(fd, part); });
  }

  int WriteAt(int fd, std::string_view bytes, std::uint64_t offset) override {
    return WriteWithin(bytes, offset, [&](std::string_view part) {
      return PosixFileSystem::WriteAt(fd, part, offset);
    });
  }

  int Sync(int fd) override {
    if (const int err = Due(sync_, false)) return err;
    return PosixFileSystem::Sync(fd);
  }

  int SyncFileSystem(int fd) override {
    if (const int err = Due(sync_, false)) return err;
    return PosixFileSystem::SyncFileSystem(fd);
  }

  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (const int err = Due(rename_, false)) return err;
    return PosixFileSystem::Rename(from, to);
  }

  int Exchange(const std::filesystem::path& a, const std::filesystem::path& b) override {
    if (const int err = Due(exchange_, false)) return err;
    return PosixFileSystem::Exchange(a, b);
  }

 private:
  struct Fault {
    int countdown = 0;  // calls left before the failing one; 0: none armed
    int error = 0;
  };

  static void Arm(Fault& fault, int n, int error) {
    fault.countdown = n;
    fault.error = error;
  }

  // Returns the error of this call of `fault`'s kind, 0 when it is to
  // succeed. A fault that `stays` fails every call once it is due.
  int Due(Fault& fault, bool stays) {
    if (fault.countdown == 0) return 0;
    if (--fault.countdown > 0) return 0;
    if (stays) fault.countdown = 1;
    return Fail(fault.error);
  }

  int Fail(int error) const {
    if (die_) ::kill(::getpid(), SIGKILL);
    return error;
  }

  template <typename WriteFn>
  int WriteWithin(std::string_view bytes, std::uint64_t at, WriteFn write) {
    if (const int err = Due(write_, true)) return err;
    if (at + bytes.size() <= size_limit_) return write(bytes);
    const std::size_t fits = at < size_limit_ ? static_cast<std::size_t>(size_limit_ - at) : 0;
    if (fits > 0) {
      if (const int err = write(bytes.substr(0, fits))) return err;
    }
    return Fail(EFBIG);
  }

  Fault write_, sync_, rename_, exchange_;
  std::uint64_t size_limit_ = std::numeric_limits<std::uint64_t>::max();
  bool die_ = false;
};

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_FAILING_FILE_SYSTEM_H_
