/*
 * Reads the window program's command line before Qt starts. It declares --workdir, --desktop and
 * --version, and prints the help, the version or a usage error itself. It then sets exit_status so
 * that the caller ends without opening a display. Otherwise the operands are handed on untouched
 * as qt_arguments, and exit_status stays empty to tell the caller to go on into Qt.
 */
#include "cli/window_options.h"

#include <cstdio>

#include "cli/command_line.h"

namespace dovar7 {
namespace {

// Declares the window program's own options; the rest go to Qt.
void DeclareOptions(CommandLine& command_line, WindowCommandLine& options, bool& version) {
  AddWorkdirOption(command_line, options.workdir);
  command_line.AddFlag("--desktop", options.desktop,
                       "start as the desktop entry does: in the last working folder used (or\n"
                       "one chosen in a folder dialog when there is none or it has no \"driver\";\n"
                       "--workdir wins over both); the window offers the universe beside the\n"
                       "dates (all instruments, or a code table or user list the store holds)\n"
                       "and remembers the one chosen; after the run the day's report is written\n"
                       "beside DOVar7.TXT and opened in the browser");
  command_line.AddFlag("--version", version, "show the version and exit");
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(int argc, const char* const* argv) {
  WindowCommandLine options;
  // Kept local because it only decides an early exit and is never returned.
  bool version = false;
  CommandLine command_line(
      "dovar7",
      "Screens the data store named by \"driver\" in the working folder for sell candidates\n"
      "in a window: pick the day (with --desktop also the universe), then \"実行\".",
      "dovar7 [OPTION]... [Qt option]...");
  // These are the statuses this function sets: 2 after a usage error, 0 after the help or the
  // version.
  command_line.SetFooter("Exit status: 0 done, 1 an error, 2 a wrong option.");
  DeclareOptions(command_line, options, version);
  ParsedCommandLine parsed;
  try {
    // Options this program does not declare are kept rather than refused, so Qt's own options such
    // as -platform reach the operands and from there qt_arguments.
    parsed = command_line.Parse(argc, argv, UnknownOptions::kKeep);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "dovar7: %s\nTry 'dovar7 --help' for more information.\n", e.what());
    // Only exit_status is set, so workdir, desktop and qt_arguments stay at their defaults.
    options.exit_status = 2;
    return options;
  }
  if (parsed.help) {
    std::fputs(command_line.Help().c_str(), stdout);
    options.exit_status = 0;
    return options;
  }
  // --help is tested first, so with both flags given only the help prints.
  if (version) {
    std::printf("dovar7 %s\n", DOVAR7_VERSION);
    options.exit_status = 0;
    return options;
  }
  // Reached only when no early exit is due, so exit_status stays empty here.
  options.qt_arguments = std::move(parsed.operands);
  return options;
}

}  // namespace dovar7
