// The universe builder on any user list "Myfund01.txt".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "store/search_universe.h"
#include "testing/silent_observer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dovar7;
  const auto& store = fuzz::Scratch();
  store.Write("Myfund01.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  testing::SilentObserver quiet;
  const UniverseBuild build = BuildSearchUniverse(store.data_path(), {13, "01"}, quiet);
  // Records must come in whole kUniverseRecordSize units, and a partial one traps. Nothing catches
  // exceptions here, so a throw from the builder also counts as a crash.
  if (build.records.size() % kUniverseRecordSize != 0) __builtin_trap();
  return 0;
}
