#ifndef DOVAR7_STORE_STORE_LOCK_H_
#define DOVAR7_STORE_STORE_LOCK_H_

#include <string>

namespace dovar7 {

// An advisory lock on the folder of a data store, held while it lives, so
// that two programs never screen one store at once: both would rewrite
// "KENKUBUN.TBL" and corrupt each other's universe. Nothing is written to
// the store for it.
class StoreLock {
 public:
  // Locks the folder `data_path`. Throws Error 70 with a message naming the
  // store when another program holds it, and the errors of opening the folder.
  explicit StoreLock(const std::string& data_path);
  ~StoreLock();
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&&) = delete;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace dovar7

#endif  // DOVAR7_STORE_STORE_LOCK_H_
