#ifndef DOVAR7_STORE_STORE_LOCK_H_
#define DOVAR7_STORE_STORE_LOCK_H_

#include <string>

#include "util/file_system.h"
#include "util/folder_lock.h"

namespace dovar7 {

// An advisory lock on the folder of a data store, held while it lives, so
// that two programs never screen one store at once: both would rewrite
// "KENKUBUN.TBL" and corrupt each other's universe. Nothing is written to
// the store for it.
class StoreLock {
 public:
  // Locks the folder `data_path`. Throws Error 70 with a message naming the
  // store when another program holds it, and the errors of opening the folder
  // (76 when it is missing).
  explicit StoreLock(const std::string& data_path, FileSystem& file_system = DefaultFileSystem());
  StoreLock(StoreLock&& other) noexcept = default;
  StoreLock& operator=(StoreLock&&) = delete;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  FolderLock lock_;
};

}  // namespace dovar7

#endif  // DOVAR7_STORE_STORE_LOCK_H_
