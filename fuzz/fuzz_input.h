// Helpers shared by the fuzz targets: splitting one input into the files of a
// store, and a scratch folder that lives as long as the fuzzing process.
#ifndef DOVAR7_FUZZ_FUZZ_INPUT_H_
#define DOVAR7_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_folder.h"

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

// The scratch folder of this process, created on first use and removed when
// the process ends.
inline const testing::TempFolder& Scratch() {
  static const testing::TempFolder folder("dovar7-fuzz");
  return folder;
}

}  // namespace dovar7::fuzz

#endif  // DOVAR7_FUZZ_FUZZ_INPUT_H_
