#ifndef DOVAR7_UTIL_FOLDER_LOCK_H_
#define DOVAR7_UTIL_FOLDER_LOCK_H_

#include <filesystem>
#include <string>

#include "util/file_system.h"

namespace dovar7 {

// An advisory lock on a folder, held while it lives, so that two programs
// never work in one folder at once. Nothing is written to the folder for it,
// and the system releases it with the process, however that ends.
class FolderLock {
 public:
  // Locks the folder `folder`, which errors name as `named`. Throws Error
  // naming `named`: 70 with the detail `busy` when another program holds the
  // lock, otherwise the number ErrorFromErrno gives for `folder` when it
  // cannot be opened or locked (so a missing `folder` that ends in a
  // separator is 76, a missing path).
  FolderLock(const std::filesystem::path& folder, const std::filesystem::path& named,
             const std::string& busy, FileSystem& fs = DefaultFileSystem());
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  FileSystem* fs_;
  int fd_ = -1;
};

}  // namespace dovar7

#endif  // DOVAR7_UTIL_FOLDER_LOCK_H_
