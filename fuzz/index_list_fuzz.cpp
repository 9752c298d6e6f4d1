// The index-list lookup on any "INDEXA.csv"; the first line of the input is
// the code looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "store/index_entry.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dovar7;
  const auto& store = fuzz::Scratch();
  const auto parts = fuzz::SplitParts(data, size, 2);
  store.Write("INDEXA.csv", parts[1]);
  IndexEntryFields fields;
  try {
    FindIndexEntry(store.data_path(), parts[0].substr(0, 4), fields);
  } catch (const Error&) {
  }
  return 0;
}
