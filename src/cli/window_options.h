#ifndef DOVAR7_CLI_WINDOW_OPTIONS_H_
#define DOVAR7_CLI_WINDOW_OPTIONS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dovar7 {

// What the window program's command line asks for.
struct WindowCommandLine {
  // Set when the program ends before Qt starts: --help or --version printed
  // (0), or a wrong option reported (2).
  std::optional<int> exit_status;
  std::optional<std::filesystem::path> workdir;  // --workdir DIR
  bool desktop = false;                          // --desktop
  std::vector<std::string> qt_arguments;         // the rest, for Qt (-platform, -style ...)
};

// Reads the window program's own options from argv, before Qt starts, so that
// --help and --version print without a display. Prints the help, the version
// or a usage error itself (to stdout or stderr) and then sets exit_status.
WindowCommandLine ParseWindowCommandLine(int argc, const char* const* argv);

}  // namespace dovar7

#endif  // DOVAR7_CLI_WINDOW_OPTIONS_H_
