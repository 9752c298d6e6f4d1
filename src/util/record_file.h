#ifndef DOVAR7_UTIL_RECORD_FILE_H_
#define DOVAR7_UTIL_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "util/store_path.h"

namespace dovar7 {

// A fixed-record file of the store (bar files, master lists, "GYOSEKI.DAT",
// "KENKUBUN.TBL"), read with one read. Record n, counted from 1, lies at
// byte offset record_size * (n - 1); a record the file does not hold reads as
// zero bytes. A missing file reads as an empty file and is not created.
class RecordFile {
 public:
  // Reads records 1..max_records (0: the whole file); bytes beyond them are
  // never read, so a huge file costs no more than the records that matter.
  // Throws Error 76 for a missing folder and the other errors of ReadFileBytes
  // (which also says what `names` is for).
  static RecordFile Read(const std::filesystem::path& path, std::size_t record_size,
                         std::size_t max_records = 0, StoreNameCache* names = nullptr);
  RecordFile(std::string bytes, std::size_t record_size);

  // Number of whole records the file holds.
  std::size_t record_count() const { return bytes_.size() / record_size_; }
  std::size_t size_in_bytes() const { return bytes_.size(); }

  // Returns record n (n >= 1): the file's bytes, or zeros beyond its end
  // (a partial last record is completed with zeros). REQUIRES: n >= 1.
  std::span<const std::uint8_t> Record(std::size_t n) const;

 private:
  std::string bytes_;
  std::size_t record_size_;
  // A zero record, or a partial last record padded with zeros; the span
  // returned for such a record is valid until the next call of Record.
  mutable std::vector<std::uint8_t> scratch_;
};

}  // namespace dovar7

#endif  // DOVAR7_UTIL_RECORD_FILE_H_
