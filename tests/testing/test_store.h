// A store written by a test into a fresh temporary folder, removed afterwards.
#ifndef DOVAR7_TESTS_TESTING_TEST_STORE_H_
#define DOVAR7_TESTS_TESTING_TEST_STORE_H_

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "store/bar_file.h"

namespace dovar7::testing {

class TempStore {
 public:
  TempStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dovar7-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  ~TempStore() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The data root as "driver" gives it: the folder followed by a separator.
  std::string data_path() const { return root_.string() + "/"; }

  // Writes `bytes` to root/relative, creating its folders.
  void Write(const std::string& relative, std::string_view bytes) const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Writes a bar file whose record k is bars[k - 1].
  void WriteBars(const std::string& relative, const std::vector<BarRecord>& bars) const {
    std::string bytes(bars.size() * kBarRecordSize, '\0');
    for (std::size_t i = 0; i < bars.size(); ++i) {
      EncodeBarRecord(bars[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kBarRecordSize);
    }
    Write(relative, bytes);
  }

  std::string Read(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
};

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_TEST_STORE_H_
