#ifndef DOVAR7_UTIL_FILE_BYTES_H_
#define DOVAR7_UTIL_FILE_BYTES_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace dovar7 {

// What reading a file that does not exist (in a folder that does) gives.
enum class IfMissing {
  kFail,   // error 53
  kEmpty,  // no bytes; nothing is created
};

// Returns the whole content of the store file `path`, read with one read.
// The name is matched without regard to case (ResolveStorePath).
// Throws Error: 53 for a missing file (unless if_missing is kEmpty), 76 for a
// missing folder, 70 when access is denied, 75 for other access errors.
std::string ReadFileBytes(const std::filesystem::path& path, IfMissing if_missing);

// Replaces the content of the file `path` (an existing file under another
// letter case is the same file) with `bytes`, creating it when missing.
// Throws Error: 76 for a missing folder, 70 when the file cannot be written.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to a temporary file in the folder of `path` and renames it
// into place, so that a failed or interrupted write never leaves a partial
// file where the previous one stood. Throws Error like WriteFileBytes.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace dovar7

#endif  // DOVAR7_UTIL_FILE_BYTES_H_
