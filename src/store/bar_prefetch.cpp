#include "store/bar_prefetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "util/file_bytes.h"

namespace dovar7 {

BarPrefetch::BarPrefetch(std::string data_path, std::vector<std::string> paths)
    : data_path_(std::move(data_path)),
      paths_(std::move(paths)),
      slots_(std::min(paths_.size(), kSlots)),
      reader_count_(std::min(paths_.size(), kReaders)),
      names_(reader_count_),
      waiting_at_(reader_count_, kNotWaiting) {
  try {
    for (std::size_t r = 0; r < reader_count_; ++r) {
      readers_.emplace_back([this, r] { ReadAll(r); });
    }
    reading_ = reader_count_ > 0;
  } catch (const std::system_error&) {
    // No thread to be had: nothing is read ahead, each load reads its file.
    Stop();
  }
}

BarPrefetch::~BarPrefetch() { Stop(); }

void BarPrefetch::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  released_.notify_all();
  for (std::thread& reader : readers_) {
    if (reader.joinable()) reader.join();
  }
}

namespace {

// The folders of the files a reader opens, each opened once by its path
// (after the data path); the files are then opened by their names in it.
class OpenFolders {
 public:
  explicit OpenFolders(const std::string& data_path) : data_path_(data_path) {}
  ~OpenFolders() {
    for (const auto& [folder, fd] : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  OpenFolders(const OpenFolders&) = delete;
  OpenFolders& operator=(const OpenFolders&) = delete;

  // The descriptor of `folder`, -1 when it cannot be opened as named (it may
  // exist under another letter case: its files are then opened by path).
  int Of(std::string_view folder) {
    if (!fds_.empty() && fds_.back().first == folder) return fds_.back().second;
    for (auto& entry : fds_) {
      if (entry.first == folder) {
        std::swap(entry, fds_.back());  // the next file is most likely in it too
        return fds_.back().second;
      }
    }
    const std::string path = data_path_ + std::string(folder);
    fds_.emplace_back(std::string(folder), ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fds_.back().second;
  }

 private:
  const std::string& data_path_;
  std::vector<std::pair<std::string, int>> fds_;  // a run has a few dozen folders
};

}  // namespace

void BarPrefetch::ReadAll(std::size_t reader) {
  OpenFolders folders(data_path_);
  std::string path = data_path_;
  for (std::size_t i = reader; i < paths_.size(); i += reader_count_) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (i >= files_released_ + slots_.size()) {
        // Full: wait until the taker has given back half of the slots (Room).
        waiting_at_[reader] = i;
        released_.wait(lock, [&] { return stop_ || i < files_released_ + Room(); });
        waiting_at_[reader] = kNotWaiting;
      }
      if (stop_) return;
      if (i < files_released_) continue;  // passed by: never taken
    }
    Slot& slot = slots_[i % slots_.size()];
    slot.error = nullptr;
    try {
      path.resize(data_path_.size());
      path += paths_[i];
      const std::size_t slash = paths_[i].rfind('/');
      const int folder = slash == std::string::npos
                             ? -1
                             : folders.Of(std::string_view(paths_[i]).substr(0, slash));
      if (folder >= 0) {
        const FileInFolder at{folder, paths_[i].c_str() + slash + 1};
        slot.size = ReadFilePrefix(at, path, IfMissing::kEmpty, slot.bytes, &names_[reader]);
      } else {
        slot.size = ReadFilePrefix(path, IfMissing::kEmpty, slot.bytes, &names_[reader]);
      }
    } catch (...) {
      slot.size = 0;
      slot.error = std::current_exception();
    }
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      slot.file = i + 1;
      wake = (i == taking_ || i == wanted_) && Holds(taking_) && Holds(wanted_);
    }
    if (wake) read_.notify_one();
  }
}

bool BarPrefetch::Holds(std::size_t i) const { return slots_[i % slots_.size()].file == i + 1; }

ReadAhead BarPrefetch::Take(std::size_t i) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The files before i are no longer needed: their slots may take later ones.
  files_released_ = std::max(files_released_, i);
  if (std::any_of(waiting_at_.begin(), waiting_at_.end(),
                  [&](std::size_t at) { return at < files_released_ + Room(); })) {
    released_.notify_all();
  }
  if (!Holds(i)) {
    // Wait for a few files at once rather than one at a time: for file i and
    // the last of the batch after it (no slot of either can be taken over).
    taking_ = i;
    wanted_ = std::min(i + kBatch, paths_.size()) - 1;
    read_.wait(lock, [&] { return Holds(taking_) && Holds(wanted_); });
    taking_ = wanted_ = kNone;
  }
  lock.unlock();
  const Slot& slot = slots_[i % slots_.size()];
  return {{slot.bytes.data(), slot.size}, slot.error};
}

std::optional<ReadAhead> BarPrefetch::TakeNext(std::string_view path, bool needed) {
  const std::size_t i = next_++;
  if (!reading_ || !needed || i >= paths_.size() || paths_[i] != path) return std::nullopt;
  return Take(i);
}

}  // namespace dovar7
