// The calls through which the program changes files and folders and locks
// folders, behind one interface, so that a test can make any of them fail as
// a full disk or a broken device would.
#ifndef DOVAR7_UTIL_FILE_SYSTEM_H_
#define DOVAR7_UTIL_FILE_SYSTEM_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace dovar7 {

// Files are named by path and held by descriptor, as the system holds them.
// Every call that can fail returns 0 on success and the errno value of the
// failure otherwise, so that each caller turns it into its own error.
// Reading goes around it: what a test breaks is what a failure would leave.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path` as open(2) does with `flags` and `mode`; `fd` receives the
  // descriptor, which Close gives back, or -1.
  virtual int Open(const std::filesystem::path& path, int flags, mode_t mode, int& fd) = 0;

  // Opens a new file without a name in the folder `folder`, for reading and
  // writing; the system removes it with its last descriptor, however the
  // process ends. Where the file system has no such files, a named one is
  // made and its name removed at once. `fd` as Open gives it.
  virtual int OpenUnnamed(const std::filesystem::path& folder, int& fd) = 0;

  // Writes all of `bytes` to `fd` at its position. ENOSPC when the system
  // takes no more bytes without saying why.
  virtual int Write(int fd, std::string_view bytes) = 0;

  // Writes all of `bytes` to `fd` from byte `offset` on; the position stays.
  virtual int WriteAt(int fd, std::string_view bytes, std::uint64_t offset) = 0;

  // Cuts or extends the file `fd` to `size` bytes.
  virtual int Truncate(int fd, std::uint64_t size) = 0;

  // Gives the new file `fd` the owner `uid`:`gid`, where this user may, and
  // then the permission bits `mode`. Nothing is reported: a file that keeps
  // this user's own is still a good file.
  virtual void CopyAccess(int fd, uid_t uid, gid_t gid, mode_t mode) = 0;

  // Flushes the file or folder `fd` to disk.
  virtual int Sync(int fd) = 0;

  // Flushes the whole file system that holds `fd` to disk.
  virtual int SyncFileSystem(int fd) = 0;

  virtual int Close(int fd) = 0;

  // Moves `from` to `to`, replacing a file there, as rename(2) does.
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Swaps `a` and `b`, both of which exist (files or folders), in one step,
  // as renameat2(2) with RENAME_EXCHANGE does: EINVAL where the file system
  // cannot.
  virtual int Exchange(const std::filesystem::path& a, const std::filesystem::path& b) = 0;

  // Removes the file (or link) `path`; never a folder.
  virtual int Remove(const std::filesystem::path& path) = 0;

  // Creates the folder `path` and those above it that are missing.
  virtual int CreateFolders(const std::filesystem::path& path) = 0;

  // Removes the empty folder `path`.
  virtual int RemoveFolder(const std::filesystem::path& path) = 0;

  // Takes the advisory lock of the open folder `fd` without waiting: EWOULDBLOCK
  // when another open of it holds the lock. Closing `fd` releases it.
  virtual int LockFolder(int fd) = 0;
};

// The system's own calls; a write is repeated where a signal interrupted it
// or the system took only part of the bytes.
class PosixFileSystem : public FileSystem {
 public:
  int Open(const std::filesystem::path& path, int flags, mode_t mode, int& fd) override;
  int OpenUnnamed(const std::filesystem::path& folder, int& fd) override;
  int Write(int fd, std::string_view bytes) override;
  int WriteAt(int fd, std::string_view bytes, std::uint64_t offset) override;
  int Truncate(int fd, std::uint64_t size) override;
  void CopyAccess(int fd, uid_t uid, gid_t gid, mode_t mode) override;
  int Sync(int fd) override;
  int SyncFileSystem(int fd) override;
  int Close(int fd) override;
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int Exchange(const std::filesystem::path& a, const std::filesystem::path& b) override;
  int Remove(const std::filesystem::path& path) override;
  int CreateFolders(const std::filesystem::path& path) override;
  int RemoveFolder(const std::filesystem::path& path) override;
  int LockFolder(int fd) override;
};

// The file system every writer takes unless it is given another. It holds no
// state and lives as long as the program.
FileSystem& DefaultFileSystem();

}  // namespace dovar7

#endif  // DOVAR7_UTIL_FILE_SYSTEM_H_
