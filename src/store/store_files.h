#ifndef DOVAR7_STORE_STORE_FILES_H_
#define DOVAR7_STORE_STORE_FILES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/file_bytes.h"

namespace dovar7 {

// A store held in memory rather than in the folder at the data root: the
// store of one day of a backtest. A run whose Session points at one reads
// the store's files from it; the files it leaves to the folder (the user
// lists) are read from there as always.
class StoreFiles {
 public:
  virtual ~StoreFiles() = default;
  // Returns true iff the store answers for the file `name` (after the data
  // root, as the run names it: "date.day", "m/1/m1301"), whether it holds it
  // or not; false for a file that is read from the folder.
  virtual bool Answers(std::string_view name) const = 0;
  // The bytes of the file `name`, valid while the store stays as it is;
  // nullopt when the store has no such file.
  // REQUIRES: Answers(name).
  virtual std::optional<std::span<const std::uint8_t>> Find(std::string_view name) const = 0;
};

// The bytes of the store file `name` when `files` answers for it: nullopt
// when `files` is null or leaves the file to the folder at `data_path`. A
// file the store lacks gives no bytes, or with IfMissing::kFail throws Error
// 53 naming data_path + name, as a missing file on disk does.
std::optional<std::string> HeldStoreFile(const StoreFiles* files, const std::string& data_path,
                                         std::string_view name, IfMissing if_missing);

}  // namespace dovar7

#endif  // DOVAR7_STORE_STORE_FILES_H_
