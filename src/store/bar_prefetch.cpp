#include "store/bar_prefetch.h"

#include <algorithm>
#include <utility>

#include "util/file_bytes.h"

namespace dovar7 {

BarPrefetch::BarPrefetch(std::string data_path, std::vector<std::string> paths)
    : data_path_(std::move(data_path)),
      paths_(std::move(paths)),
      slots_(std::min(paths_.size(), kSlots)) {
  if (!paths_.empty()) reader_ = std::thread([this] { ReadAll(); });
}

BarPrefetch::~BarPrefetch() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  released_.notify_all();
  if (reader_.joinable()) reader_.join();
}

void BarPrefetch::ReadAll() {
  std::string path = data_path_;
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (i >= files_released_ + slots_.size()) {
        // Full: wait until the taker has given back half of the slots (Room).
        reader_waits_ = true;
        released_.wait(lock, [&] { return stop_ || i < files_released_ + Room(); });
        reader_waits_ = false;
      }
      if (stop_) return;
    }
    Slot& slot = slots_[i % slots_.size()];
    slot.error = nullptr;
    try {
      path.resize(data_path_.size());
      path += paths_[i];
      slot.size = ReadFilePrefix(path, IfMissing::kEmpty, slot.bytes, &names_);
    } catch (...) {
      slot.size = 0;
      slot.error = std::current_exception();
    }
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      files_read_ = i + 1;
      wake = wanted_ != 0 && files_read_ >= wanted_;
    }
    if (wake) read_.notify_one();
  }
}

ReadAhead BarPrefetch::Take(std::size_t i) {
  std::unique_lock<std::mutex> lock(mutex_);
  files_released_ = std::max(files_released_, i);
  if (reader_waits_ && files_read_ < files_released_ + Room()) released_.notify_one();
  if (files_read_ <= i) {
    // Wait for a few files at once rather than one at a time.
    wanted_ = std::min(i + kBatch, paths_.size());
    read_.wait(lock, [&] { return files_read_ >= wanted_; });
    wanted_ = 0;
  }
  lock.unlock();
  const Slot& slot = slots_[i % slots_.size()];
  return {{slot.bytes.data(), slot.size}, slot.error};
}

}  // namespace dovar7
