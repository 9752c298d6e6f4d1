/*
 * Loads a whole file, or only the prefix holding its first records, into one byte string and
 * serves fixed-size records from it. Records past the end are built in a zero-padded scratch
 * buffer owned by the object.
 */
#include "util/record_file.h"

#include <algorithm>
#include <cstring>

#include "util/file_bytes.h"

namespace dovar7 {

RecordFile RecordFile::Read(const std::filesystem::path& path, std::size_t record_size,
                            std::size_t max_records, StoreNameCache* names) {
  if (max_records == 0) {
    return RecordFile(ReadFileBytes(path, IfMissing::kEmpty, names), record_size);
  }
  // Only record_size * max_records bytes are asked for: 3 records of 64 bytes read at most 192
  // bytes. The name cache is not passed on this path.
  return RecordFile(ReadFilePrefix(path, IfMissing::kEmpty, record_size * max_records),
                    record_size);
}

RecordFile::RecordFile(std::string bytes, std::size_t record_size)
    : bytes_(std::move(bytes)), record_size_(record_size), scratch_(record_size) {}

std::span<const std::uint8_t> RecordFile::Record(std::size_t n) const {
  const std::size_t offset = record_size_ * (n - 1);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes_.data());
  if (offset + record_size_ <= bytes_.size()) return {data + offset, record_size_};
  // Beyond the end: zeros, with whatever part of the record the file holds.
  std::fill(scratch_.begin(), scratch_.end(), std::uint8_t{0});
  if (offset < bytes_.size()) std::memcpy(scratch_.data(), data + offset, bytes_.size() - offset);
  return {scratch_.data(), record_size_};
}

}  // namespace dovar7
