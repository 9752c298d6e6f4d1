/*
 * Locks a folder by opening it and taking an exclusive non-blocking advisory lock through
 * FileSystem. The lock is held by keeping that descriptor open until the destructor closes it.
 * Failures are turned into Error by ErrorFromErrno for the real folder, then reissued under the
 * caller's name.
 */
#include "util/folder_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "util/error.h"

namespace dovar7 {
namespace {

// The error ErrorFromErrno gives for `folder`, naming `named`.
Error FolderError(int err, const std::filesystem::path& folder,
                  const std::filesystem::path& named) {
  // The number and detail come from the real `folder`; only the name shown to the user is swapped.
  const Error error = ErrorFromErrno(err, folder);
  return Error(error.number(), named, error.detail());
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& folder, const std::filesystem::path& named,
                       const std::string& busy, FileSystem& fs)
    : fs_(&fs) {
  if (const int err = fs.Open(folder, O_RDONLY | O_DIRECTORY, 0, fd_); err != 0) {
    fd_ = -1;
    throw FolderError(err, folder, named);
  }
  if (const int err = fs.LockFolder(fd_); err != 0) {
    fs.Close(fd_);
    fd_ = -1;
    // Only EWOULDBLOCK means another holder, and it becomes 70 with the caller's `busy` text.
    if (err == EWOULDBLOCK) throw Error(kPermissionDenied, named, busy);
    throw FolderError(err, folder, named);
  }
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fs_(other.fs_), fd_(other.fd_) {
  // The moved-from lock gives up its descriptor, so only one destructor closes it.
  other.fd_ = -1;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) fs_->Close(fd_);  // closing releases the lock
}

}  // namespace dovar7
