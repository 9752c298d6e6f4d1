// A store written by a test into a fresh temporary folder, removed afterwards.
#ifndef DOVAR7_TESTS_TESTING_TEST_STORE_H_
#define DOVAR7_TESTS_TESTING_TEST_STORE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/bar_file.h"
#include "testing/temp_folder.h"

namespace dovar7::testing {

class TempStore : public TempFolder {
 public:
  // Writes a bar file whose record k is bars[k - 1].
  void WriteBars(const std::string& relative, const std::vector<BarRecord>& bars) const {
    std::string bytes(bars.size() * kBarRecordSize, '\0');
    for (std::size_t i = 0; i < bars.size(); ++i) {
      EncodeBarRecord(bars[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kBarRecordSize);
    }
    Write(relative, bytes);
  }
};

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_TEST_STORE_H_
