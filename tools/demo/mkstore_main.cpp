// dovar7-mkstore: writes a demo working folder with a simulated market store.
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "demo/demo_store.h"

namespace {

// The help text lists what the store holds; the rule of exactly one folder operand is enforced by
// the parse callback in Run.
constexpr const char* kDescription =
    "Writes a demo working folder DIR: \"driver\" and a simulated market-data store in\n"
    "DIR/store/ (calendars, daily/weekly/monthly bar files, master lists, listing table,\n"
    "code tables), with a few planted rallies that the screen finds on the newest day.\n"
    "Start dovar7 or dovar7-cli in DIR. DIR must not exist or be an empty folder.";

// Declares every option of dovar7-mkstore on `command_line`, storing into
// `options` and `quiet`.
void DeclareOptions(dovar7::CommandLine& command_line, dovar7::tools::DemoOptions& options,
                    bool& quiet) {
  using dovar7::ParseWholeNumber;
  command_line.AddOption(
      "--seed", "N",
      [&options](const std::string& v) {
        // The bounds 0 to UINT64_MAX accept every 64-bit value as a seed.
        options.seed = ParseWholeNumber("--seed", v, 0, UINT64_MAX);
      },
      "random seed (default 1); the same seed gives the same store");
  command_line.AddOption(
      "--instruments", "K",
      [&options](const std::string& v) {
        // The upper bound matches the code range: codes 1301 to 9999 are 9999 - 1301 + 1 = 8699
        // codes, one per stock.
        options.instruments = static_cast<int>(ParseWholeNumber("--instruments", v, 1, 8699));
      },
      "number of stocks, 1-8699 (default 3800), coded 1301-9999");
  command_line.AddOption(
      "--end-date", "YYYYMMDD",
      [&options](const std::string& v) {
        // The bounds compare the YYYYMMDD number as a whole, so 19960101 to 20681231 spans the
        // years 1996 to 2068.
        options.end_date =
            static_cast<std::int32_t>(ParseWholeNumber("--end-date", v, 19960101, 20681231));
      },
      "the newest trading day, 1996-2068 (default 20261211)");
  command_line.AddFlag("-q,--quiet", quiet, "no progress and no summary");
}

int Run(int argc, char** argv) {
  using namespace dovar7;
  using namespace dovar7::tools;
  DemoOptions options;
  bool quiet = false;
  std::string dir;
  CommandLine command_line("dovar7-mkstore", kDescription,
                           "dovar7-mkstore DIR [--seed N] [--instruments K] [--end-date YYYYMMDD]");
  DeclareOptions(command_line, options, quiet);
  // A value here means the run ends at once, and it becomes the exit status; otherwise the
  // callback has already set dir.
  const std::optional<int> usage =
      ParseToolCommandLine(command_line, argc, argv, [&dir](const ParsedCommandLine& parsed) {
        // No operand and two or more operands both throw UsageError from inside the callback.
        if (parsed.operands.size() != 1) throw UsageError("give exactly one folder DIR");
        dir = parsed.operands[0];
      });
  if (usage) return *usage;
  try {
    // Progress is drawn only when the run is not quiet and stderr is a terminal, so redirected
    // output gets none.
    Progress progress(!quiet && Progress::StderrIsTerminal());
    const DemoSummary summary = WriteDemoStore(dir, options, progress);
    if (!quiet) {
      std::fprintf(stderr,
                   "dovar7-mkstore: wrote %s: %d stocks and the index 1001, newest day %d\n",
                   dir.c_str(), summary.instruments, static_cast<int>(summary.newest_date));
      std::string rallies;
      for (int code : summary.rallies) rallies += " " + std::to_string(code);
      std::fprintf(
          stderr,
          "dovar7-mkstore: planted rallies:%s; the screen finds %zu of them (%d reshaped)\n",
          rallies.c_str(), summary.rally_hits.size(), summary.reshaped);
    }
    // Printed even with --quiet: a store in which no planted rally is a hit is always reported.
    if (summary.rally_hits.empty()) {
      std::fprintf(stderr,
                   "dovar7-mkstore: warning: no planted rally is a hit on the newest day\n");
    }
  } catch (const Error& e) {
    // A store Error and an allocation failure both end with the message on stderr and exit status
    // 1.
    std::fprintf(stderr, "dovar7-mkstore: %s\n", e.what());
    return 1;
  } catch (const std::bad_alloc& e) {
    std::fprintf(stderr, "dovar7-mkstore: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
