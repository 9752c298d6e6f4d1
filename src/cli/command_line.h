// Command-line handling shared by dovar7-cli and the store-writing tools.
#ifndef DOVAR7_CLI_COMMAND_LINE_H_
#define DOVAR7_CLI_COMMAND_LINE_H_

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dovar7 {

// A wrong command line. The programs print it after their name and exit with 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Prepares `app` for the programs' help and parsing: `--help` (also -h) prints
// "Usage: " + `usage`, the app's description, one line per option (its names,
// value name and description, continuation lines indented) and the footer, a
// layout help2man reads. An option given twice keeps its last value.
// Declare the options after this call.
void SetUpCommandLine(CLI::App& app, std::string usage);

// The outcome of ParseCommandLine: `help` when --help was given (nothing else
// is checked then), and the arguments that are not options, in order.
struct ParsedCommandLine {
  bool help = false;
  std::vector<std::string> operands;
};

// What ParseCommandLine does with an option `app` does not declare.
enum class UnknownOptions {
  kRefuse,  // a UsageError
  kKeep,    // kept among the operands, for a library that reads its own options
};

// Parses argv into the options declared on `app`. Throws UsageError for an
// unknown option ("unknown option \"--x\"") unless `unknown` keeps it, an
// option without its value ("--x needs a value") and a flag given a value
// ("--x takes no value"). A UsageError thrown by an option's own callback
// passes through unchanged.
ParsedCommandLine ParseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                   UnknownOptions unknown = UnknownOptions::kRefuse);

// Declares the option `name` whose value is a text that must not be empty
// (UsageError "NAME needs a WHAT"), stored into `target`.
template <typename Text>
CLI::Option* AddTextOption(CLI::App& app, const std::string& name, const std::string& what,
                           std::optional<Text>& target, const std::string& description) {
  return app.add_option_function<std::string>(
      name,
      [name, what, &target](const std::string& v) {
        if (v.empty()) throw UsageError(name + " needs a " + what);
        target = v;
      },
      description);
}

// Returns the decimal number `text` ("1.1", "10") in [low, high]; throws
// UsageError naming `option`.
double ParseDecimal(std::string_view option, std::string_view text, double low, double high);

// Declares --workdir DIR of the screening programs.
CLI::Option* AddWorkdirOption(CLI::App& app, std::optional<std::filesystem::path>& workdir);

// Returns the whole number `text` in [low, high]; throws UsageError naming `option`.
std::uint64_t ParseWholeNumber(std::string_view option, std::string_view text, std::uint64_t low,
                               std::uint64_t high);

}  // namespace dovar7

#endif  // DOVAR7_CLI_COMMAND_LINE_H_
