// The bytes of files and folders as a test compares them: a file read whole,
// a folder's files before and after a step.
#ifndef DOVAR7_TESTS_TESTING_FOLDER_FILES_H_
#define DOVAR7_TESTS_TESTING_FOLDER_FILES_H_

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace dovar7::testing {

// The bytes of `path`, empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

// What a folder snapshot holds besides the bytes of the regular files.
enum class SnapshotMarks {
  kFilesOnly,        // regular files (a link to one by its target's bytes); nothing else
  kFoldersAndLinks,  // a folder as "<folder>", a link as "-> target", never followed
};

// Every file below `dir` with its bytes, by its path relative to `dir`. Paths
// that begin with `left_out` (when given) are not taken: a folder the program
// keeps for its own work, in no state a test compares. With
// SnapshotMarks::kFoldersAndLinks a folder or a link that stands where a file
// should also shows, so that a step which removes or follows one is seen.
inline std::map<std::string, std::string> FolderSnapshot(
    const std::filesystem::path& dir, std::string_view left_out = {},
    SnapshotMarks marks = SnapshotMarks::kFilesOnly) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    std::string relative = entry.path().lexically_relative(dir).string();
    if (!left_out.empty() && relative.starts_with(left_out)) continue;
    if (marks == SnapshotMarks::kFoldersAndLinks && entry.is_symlink()) {
      files[std::move(relative)] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (marks == SnapshotMarks::kFoldersAndLinks && entry.is_directory()) {
      files[std::move(relative)] = "<folder>";
    } else if (entry.is_regular_file()) {
      files[std::move(relative)] = ReadFile(entry.path());
    }
  }
  return files;
}

// The names in `dir` (not below it) that hold `part` (every name when it is
// empty), sorted.
inline std::vector<std::string> NamesIn(const std::filesystem::path& dir,
                                        std::string_view part = {}) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.find(part) != std::string::npos) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_FOLDER_FILES_H_
