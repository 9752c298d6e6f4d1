// A fresh temporary folder, removed with everything in it when the object goes.
// Tests, fuzzers and benchmarks all write their stores into one.
#ifndef DOVAR7_TESTS_TESTING_TEMP_FOLDER_H_
#define DOVAR7_TESTS_TESTING_TEMP_FOLDER_H_

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "testing/folder_files.h"

namespace dovar7::testing {

class TempFolder {
 public:
  // Creates "<prefix>-XXXXXX" in the system's temporary folder; the prefix
  // tells whose folder a leftover one was.
  explicit TempFolder(std::string_view prefix = "dovar7-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The data root as "driver" gives it: the folder followed by a separator.
  std::string data_path() const { return root_.string() + "/"; }

  // Writes `bytes` to root/relative, replacing the file and creating its folders.
  void Write(const std::string& relative, std::string_view bytes) const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The bytes of root/relative, empty when it cannot be read.
  std::string Read(const std::string& relative) const { return ReadFile(root_ / relative); }

 private:
  std::filesystem::path root_;
};

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_TEMP_FOLDER_H_
