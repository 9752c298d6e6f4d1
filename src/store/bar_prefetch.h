#ifndef DOVAR7_STORE_BAR_PREFETCH_H_
#define DOVAR7_STORE_BAR_PREFETCH_H_

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "store/bar_file.h"
#include "store/bar_series.h"
#include "util/store_path.h"

namespace dovar7 {

// The bytes of one bar file as a load reads them: records 1..300 at most.
using BarFileBuffer = std::array<std::uint8_t, kBarCount * kBarRecordSize>;

// A bar file read before it is loaded: its bytes, or the error that reading it
// threw, which the load throws in its place.
struct ReadAhead {
  std::span<const std::uint8_t> bytes;
  std::exception_ptr error;
};

// Reads a list of bar files on threads of their own, a bounded number ahead
// of the one taken last, so that opening and reading the files of a run
// overlaps the computing on them; they are taken in order. Each file is read
// as a load reads it (ReadFilePrefix, missing files empty), with a
// folder-name cache per thread; an error is kept for the file and thrown
// where that file is loaded.
class BarPrefetch {
 public:
  // Reads data_path + paths[i] for each i.
  BarPrefetch(std::string data_path, std::vector<std::string> paths);
  ~BarPrefetch();  // stops reading and waits for the threads
  BarPrefetch(const BarPrefetch&) = delete;
  BarPrefetch& operator=(const BarPrefetch&) = delete;

  std::size_t size() const { return paths_.size(); }
  const std::string& path(std::size_t i) const { return paths_[i]; }  // after data_path

  // Returns file i, waiting until it is read; valid until the next Take.
  // Files are taken in increasing order: taking file i releases those before.
  // REQUIRES: reading().
  ReadAhead Take(std::size_t i);

  // False when no thread could be started: nothing is read ahead.
  bool reading() const { return reading_; }

  // Goes on to the next file of the list and takes it when it is `path` and
  // `needed`; otherwise it is passed by and nothing is returned (the caller
  // reads the file itself, if at all).
  std::optional<ReadAhead> TakeNext(std::string_view path, bool needed = true);

 private:
  // Reading threads, each taking every kReaders-th file. One keeps ahead of a
  // run: a second one measured no faster on two cores.
  static constexpr std::size_t kReaders = 1;
  static constexpr std::size_t kSlots = 64;  // files read ahead at most
  static constexpr std::size_t kBatch = 32;  // a waiting taker wakes this many files later

  struct Slot {
    BarFileBuffer bytes;
    std::size_t size = 0;
    std::exception_ptr error;
    std::size_t file = 0;  // guarded by mutex_: the file it holds, from 1; 0 none
  };
  static constexpr std::size_t kNotWaiting = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void ReadAll(std::size_t reader);
  void Stop();
  // Returns true iff file i is read into its slot. REQUIRES: mutex_ held.
  bool Holds(std::size_t i) const;
  // How far ahead of the file in use a reader that waited for slots resumes.
  std::size_t Room() const { return std::max<std::size_t>(1, slots_.size() / 2); }

  const std::string data_path_;
  const std::vector<std::string> paths_;
  std::vector<Slot> slots_;
  const std::size_t reader_count_;
  std::vector<StoreNameCache> names_;  // one per reading thread

  std::mutex mutex_;
  std::condition_variable read_;      // a file was read
  std::condition_variable released_;  // a slot was given back
  std::size_t files_released_ = 0;    // guarded by mutex_: files before it are not needed
  // Guarded by mutex_: the files a waiting taker waits for, kNone when none.
  std::size_t taking_ = kNone, wanted_ = kNone;
  // Guarded by mutex_: the file each reader waits to read, kNotWaiting when none.
  std::vector<std::size_t> waiting_at_;
  bool stop_ = false;  // guarded by mutex_
  std::vector<std::thread> readers_;
  std::size_t next_ = 0;  // the file TakeNext goes on to
  bool reading_ = false;
};

}  // namespace dovar7

#endif  // DOVAR7_STORE_BAR_PREFETCH_H_
