// The data service's reader on any daily file, CSV or JSON: read whole and
// again in small chunks (1 to 64 bytes, the first byte of the input telling
// how many), both readings must give the same bars, warnings and summary, or
// the same bars up to the same error. The rest of the input is the file; it
// is read as an instrument list too, for its faults alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "import/daily_file.h"

namespace {

using namespace dovar7;
using namespace dovar7::tools;

// What one reading gave: a line per bar, then the warnings, then the summary
// or the error.
std::vector<std::string> Reading(const std::filesystem::path& file, std::size_t chunk_bytes,
                                 bool lenient) {
  std::vector<std::string> seen;
  std::vector<std::string> warnings;
  try {
    const DailyFileSummary summary = ReadDailyFileInChunks(
        file,
        [&seen](const DailyRow& row) {
          char text[160];
          std::snprintf(text, sizeof text, "%zu: %d %d %a %a %a %a %a %d", row.line,
                        static_cast<int>(row.code), static_cast<int>(row.date),
                        static_cast<double>(row.bar.open), static_cast<double>(row.bar.high),
                        static_cast<double>(row.bar.low), static_cast<double>(row.bar.close),
                        row.bar.volume, static_cast<int>(row.bar.split_rate));
          seen.emplace_back(text);
        },
        chunk_bytes, nullptr, {lenient, &warnings});
    seen.insert(seen.end(), warnings.begin(), warnings.end());
    seen.push_back("bars " + std::to_string(summary.bars) + ", bytes " +
                   std::to_string(summary.bytes) + ", " + summary.left_out.Warning());
  } catch (const CsvError& e) {
    seen.insert(seen.end(), warnings.begin(), warnings.end());
    seen.push_back(std::string("error ") + e.what());
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& scratch = fuzz::Scratch();
  const std::size_t chunk_bytes = 1 + data[0] % 64;
  const bool lenient = (data[0] & 0x40) != 0;
  scratch.Write("daily", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::filesystem::path file = scratch.root() / "daily";
  if (Reading(file, kDailyChunkBytes, lenient) != Reading(file, chunk_bytes, lenient)) {
    __builtin_trap();
  }
  try {
    LeftOutCodes left_out;
    ReadListingFile(file, TextEncoding::kAuto, left_out);
  } catch (const CsvError&) {
  }
  return 0;
}
