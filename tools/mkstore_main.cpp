// dovar7-mkstore: writes a demo working folder with a simulated market store.
#include <cstdio>
#include <exception>
#include <string>

#include "demo_store.h"
#include "tool_options.h"

namespace {

// Help text. It goes to standard output for --help and to standard error after a usage error.
constexpr const char* kUsage =
    "Usage: dovar7-mkstore DIR [--seed N] [--instruments K] [--end-date YYYYMMDD]\n"
    "Writes a demo working folder DIR: \"driver\" and a simulated market-data store in\n"
    "DIR/store/ (calendars, daily/weekly/monthly bar files, master lists, listing table,\n"
    "code tables), with a few planted rallies that the screen finds on the newest day.\n"
    "Start dovar7 or dovar7-cli in DIR. DIR must not exist or be an empty folder.\n"
    "\n"
    "  --seed N            random seed (default 1); the same seed gives the same store\n"
    "  --instruments K     number of stocks, 1-8699 (default 3800), coded 1301-9999\n"
    "  --end-date YYYYMMDD the newest trading day, 1996-2068 (default 20261211)\n"
    "  --quiet             no progress and no summary\n"
    "  --help              show this help and exit\n";

// Follows the import tool's shape: a usage error returns 2, any failure while writing returns 1.
// The folder is the only operand, and it may stand before, between or after the options.
int Run(int argc, char** argv) {
  using namespace dovar7::tools;
  DemoOptions options;
  bool quiet = false;
  std::string dir;
  try {
    const ParsedArgs args = ParseArgs(argc, argv, {"--help", "-h", "--quiet", "-q"},
                                      {"--seed", "--instruments", "--end-date"});
    for (const auto& [name, value] : args.options) {
      if (name == "--help" || name == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
      }
      if (name == "--quiet" || name == "-q") quiet = true;
      // The seed may use the full unsigned 64-bit range, zero included.
      if (name == "--seed") options.seed = ParseWholeNumber(name, value, 0, UINT64_MAX);
      if (name == "--instruments") {
        // The bounds check keeps the value within int before the cast.
        options.instruments = static_cast<int>(ParseWholeNumber(name, value, 1, 8699));
      }
      if (name == "--end-date") {
        // Only the numeric range is checked here. Whether the number is a real calendar date is
        // left to WriteDemoStore.
        options.end_date =
            static_cast<std::int32_t>(ParseWholeNumber(name, value, 19960101, 20681231));
      }
    }
    // "--" before the folder lets its name begin with "-".
    if (args.operands.size() != 1) throw UsageError("give exactly one folder DIR");
    dir = args.operands[0];
  } catch (const UsageError& e) {
    std::fprintf(stderr, "dovar7-mkstore: %s\n\n%s", e.what(), kUsage);
    return 2;
  }
  try {
    Progress progress(!quiet && Progress::StderrIsTerminal());
    const DemoSummary summary = WriteDemoStore(dir, options, progress);
    if (!quiet) {
      std::fprintf(stderr,
                   "dovar7-mkstore: wrote %s: %d stocks and the index 1001, newest day %d\n",
                   dir.c_str(), summary.instruments, static_cast<int>(summary.newest_date));
      std::string rallies;
      // Builds a list such as " 1301 2001" to follow the colon in the message.
      for (int code : summary.rallies) rallies += " " + std::to_string(code);
      std::fprintf(
          stderr,
          "dovar7-mkstore: planted rallies:%s; the screen finds %zu of them (%d reshaped)\n",
          rallies.c_str(), summary.rally_hits.size(), summary.reshaped);
    }
    // This warning is printed even with --quiet, and the exit status stays 0.
    if (summary.rally_hits.empty()) {
      std::fprintf(stderr,
                   "dovar7-mkstore: warning: no planted rally is a hit on the newest day\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dovar7-mkstore: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
