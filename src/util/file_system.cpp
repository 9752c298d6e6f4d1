/*
 * Implements FileSystem with the system's own calls. Each method makes one POSIX or Linux call and
 * returns 0 or the errno that call left. Every descriptor it opens is opened with O_CLOEXEC, so it
 * does not pass to a program started by exec. Both Write and WriteAt go through WriteBytes, which
 * loops until every byte is taken. DefaultFileSystem hands out a single PosixFileSystem built on
 * first use.
 */
#include "util/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace dovar7 {
namespace {

// Writes all of `bytes` to `fd`, at `offset` when it is not negative and at
// the position otherwise; a write may take fewer bytes than it was given.
int WriteBytes(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  // Each round passes only what is left, since write and pwrite may take fewer bytes than given: a
  // 10-byte write that takes 4 resumes at byte 4, at offset + 4 for pwrite.
  while (done < bytes.size()) {
    const ssize_t n = offset < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                                 : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                            offset + static_cast<off_t>(done));
    // A signal came before any byte was written, so the same slice is tried again rather than
    // failing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A zero-byte result with bytes still left would loop forever, so it is reported as ENOSPC.
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int PosixFileSystem::Open(const std::filesystem::path& path, int flags, mode_t mode, int& fd) {
  fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  return fd < 0 ? errno : 0;
}

int PosixFileSystem::OpenUnnamed(const std::filesystem::path& folder, int& fd) {
  // O_TMPFILE makes the unnamed file directly where the file system supports it; otherwise the
  // named fallback below is used.
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return 0;
  // mkostemp replaces the six X with a unique suffix in `pattern`. The name is then unlinked at
  // once, so the file lasts only as long as its descriptors.
  std::string pattern = (folder / ".import-runs-XXXXXX").string();
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  ::unlink(pattern.c_str());
  return 0;
}

int PosixFileSystem::Write(int fd, std::string_view bytes) { return WriteBytes(fd, bytes, -1); }

int PosixFileSystem::WriteAt(int fd, std::string_view bytes, std::uint64_t offset) {
  return WriteBytes(fd, bytes, static_cast<off_t>(offset));
}

int PosixFileSystem::Truncate(int fd, std::uint64_t size) {
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

void PosixFileSystem::CopyAccess(int fd, uid_t uid, gid_t gid, mode_t mode) {
  // Owner first: changing it may clear mode bits. Only root or the owner of
  // both may change it; otherwise the file is this user's, as any new one.
  if (uid != ::geteuid() || gid != ::getegid()) {
    // A failed fchown, when this user is neither root nor allowed the group, is ignored, and the
    // file keeps this user's owner.
    [[maybe_unused]] const int ignored = ::fchown(fd, uid, gid);
  }
  // Only the permission, setuid, setgid and sticky bits are applied; any file-type bits of a
  // st_mode are masked off.
  [[maybe_unused]] const int ignored = ::fchmod(fd, mode & 07777);
}

int PosixFileSystem::Sync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int PosixFileSystem::SyncFileSystem(int fd) { return ::syncfs(fd) == 0 ? 0 : errno; }

int PosixFileSystem::Close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int PosixFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::Exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
  // AT_FDCWD makes both paths relative to the working folder. Both names swap in one step, so
  // neither is ever missing.
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int PosixFileSystem::Remove(const std::filesystem::path& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::CreateFolders(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload reports the failure in `ec` instead of throwing, and its value is 0 on
  // success.
  std::filesystem::create_directories(path, ec);
  return ec.value();
}

int PosixFileSystem::RemoveFolder(const std::filesystem::path& path) {
  return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

// LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
int PosixFileSystem::LockFolder(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

FileSystem& DefaultFileSystem() {
  // The function-local static is constructed once, on the first call, and that initialization is
  // thread-safe.
  static PosixFileSystem system;
  return system;
}

}  // namespace dovar7
