/*
 * Copies a file out of an in-memory store, or returns nullopt so that the caller reads the folder
 * instead.
 */
#include "store/store_files.h"

#include "util/error.h"

namespace dovar7 {

std::optional<std::string> HeldStoreFile(const StoreFiles* files, const std::string& data_path,
                                         std::string_view name, IfMissing if_missing) {
  if (files == nullptr || !files->Answers(name)) return std::nullopt;
  const std::optional<std::span<const std::uint8_t>> bytes = files->Find(name);
  if (!bytes) {
    if (if_missing == IfMissing::kFail) throw Error(kFileNotFound, data_path + std::string(name));
    // An empty string, not nullopt: the caller reads an empty file rather than falling back to the
    // folder.
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

}  // namespace dovar7
