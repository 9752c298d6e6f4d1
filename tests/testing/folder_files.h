// The bytes of files and folders as a test compares them: a file read whole,
// a folder's files before and after a step.
#ifndef DOVAR7_TESTS_TESTING_FOLDER_FILES_H_
#define DOVAR7_TESTS_TESTING_FOLDER_FILES_H_

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dovar7::testing {

// The bytes of `path`, empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below `dir` with its bytes, by its path relative to `dir`. Paths
// that begin with `left_out` (when given) are not taken: a folder the program
// keeps for its own work, in no state a test compares.
inline std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& dir,
                                                         std::string_view left_out = {}) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = std::filesystem::relative(entry.path(), dir).string();
    if (!left_out.empty() && relative.starts_with(left_out)) continue;
    files[std::move(relative)] = ReadFile(entry.path());
  }
  return files;
}

// The names in `dir` (not below it), sorted.
inline std::vector<std::string> NamesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_FOLDER_FILES_H_
