// dovar7-mkstore: writes a demo working folder with a simulated market store.
#include <cstdio>
#include <exception>
#include <string>

#include "cli/command_line.h"
#include "demo/demo_store.h"

namespace {

constexpr const char* kDescription =
    "Writes a demo working folder DIR: \"driver\" and a simulated market-data store in\n"
    "DIR/store/ (calendars, daily/weekly/monthly bar files, master lists, listing table,\n"
    "code tables), with a few planted rallies that the screen finds on the newest day.\n"
    "Start dovar7 or dovar7-cli in DIR. DIR must not exist or be an empty folder.";

struct CommandLine {
  dovar7::tools::DemoOptions demo;
  bool quiet = false;
};

// Declares every option of dovar7-mkstore on `app`, each storing into `options`.
void DeclareOptions(CLI::App& app, CommandLine& options) {
  using namespace dovar7;
  using namespace dovar7::tools;
  app.add_option_function<std::string>(
         "--seed",
         [&options](const std::string& v) {
           options.demo.seed = ParseWholeNumber("--seed", v, 0, UINT64_MAX);
         },
         "random seed (default 1); the same seed gives the same store")
      ->type_name("N");
  app.add_option_function<std::string>(
         "--instruments",
         [&options](const std::string& v) {
           options.demo.instruments =
               static_cast<int>(ParseWholeNumber("--instruments", v, 1, 8699));
         },
         "number of stocks, 1-8699 (default 3800), coded 1301-9999")
      ->type_name("K");
  app.add_option_function<std::string>(
         "--end-date",
         [&options](const std::string& v) {
           options.demo.end_date =
               static_cast<std::int32_t>(ParseWholeNumber("--end-date", v, 19960101, 20681231));
         },
         "the newest trading day, 1996-2068 (default 20261211)")
      ->type_name("YYYYMMDD");
  app.add_flag("-q,--quiet", options.quiet, "no progress and no summary");
}

int Run(int argc, char** argv) {
  using namespace dovar7;
  using namespace dovar7::tools;
  CommandLine command_line;
  const DemoOptions& options = command_line.demo;
  const bool& quiet = command_line.quiet;
  std::string dir;
  CLI::App app(kDescription, "dovar7-mkstore");
  SetUpCommandLine(app, "dovar7-mkstore DIR [--seed N] [--instruments K] [--end-date YYYYMMDD]");
  DeclareOptions(app, command_line);
  try {
    const ParsedCommandLine parsed = ParseCommandLine(app, argc, argv);
    if (parsed.help) {
      std::fputs(app.help().c_str(), stdout);
      return 0;
    }
    if (parsed.operands.size() != 1) throw UsageError("give exactly one folder DIR");
    dir = parsed.operands[0];
  } catch (const UsageError& e) {
    std::fprintf(stderr, "dovar7-mkstore: %s\n\n%s", e.what(), app.help().c_str());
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
      for (int code : summary.rallies) rallies += " " + std::to_string(code);
      std::fprintf(
          stderr,
          "dovar7-mkstore: planted rallies:%s; the screen finds %zu of them (%d reshaped)\n",
          rallies.c_str(), summary.rally_hits.size(), summary.reshaped);
    }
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
