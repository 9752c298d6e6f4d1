// Helpers shared by the fuzz targets: splitting one input into the files of a
// store, and a scratch folder that lives as long as the fuzzing process.
#ifndef DOVAR7_FUZZ_FUZZ_INPUT_H_
#define DOVAR7_FUZZ_FUZZ_INPUT_H_

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace dovar7::fuzz {

// The line that separates the parts of an input holding several files.
constexpr std::string_view kPartSeparator = "\n--8<--\n";

// Returns `count` parts of the input; parts beyond the separators present
// are empty.
inline std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size,
                                           std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    const std::size_t at = rest.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + kPartSeparator.size());
  }
  parts.emplace_back(rest);
  parts.resize(count);
  return parts;
}

// A folder created once per process and removed when it ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dovar7-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder followed by a separator, as "driver" gives a data root.
  std::string data_path() const { return root_.string() + "/"; }
  const std::filesystem::path& root() const { return root_; }

  void Write(const std::string& relative, std::string_view bytes) const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path root_;
};

// The scratch folder of this process.
inline const ScratchFolder& Scratch() {
  static const ScratchFolder folder;
  return folder;
}

}  // namespace dovar7::fuzz

#endif  // DOVAR7_FUZZ_FUZZ_INPUT_H_
