// The importer on any daily and listing CSV: decoding and parsing always, and
// the whole store written when both parse.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "import/csv_import.h"
#include "testing/folder_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dovar7;
  using namespace dovar7::tools;
  const auto& scratch = fuzz::Scratch();
  const auto parts = fuzz::SplitParts(data, size, 2);
  scratch.Write("daily.csv", parts[0]);
  scratch.Write("listing.csv", parts[1]);
  ImportOptions options;
  options.daily_files = {scratch.root() / "daily.csv"};
  options.listing_file = scratch.root() / "listing.csv";
  options.out_dir = scratch.root() / "out";
  options.lenient = size % 2 == 1;
  Progress quiet(false);
  try {
    ImportStore(options, quiet);
  } catch (const Error&) {
  }
  std::filesystem::remove_all(options.out_dir);
  // Nothing but the inputs and the store may remain.
  if (testing::NamesIn(scratch.root()) != std::vector<std::string>{"daily.csv", "listing.csv"}) {
    __builtin_trap();
  }
  return 0;
}
