// Command-line handling shared by dovar7-cli and the store-writing tools.
#ifndef DOVAR7_CLI_COMMAND_LINE_H_
#define DOVAR7_CLI_COMMAND_LINE_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.h"

namespace dovar7 {

// A wrong command line, a plain Error 5. The programs print it after their
// name and exit with 2.
struct UsageError : Error {
  explicit UsageError(std::string message)
      : Error(kInvalidProcedureCall, {}, std::move(message), Wording::kPlain) {}
};

// The outcome of CommandLine::Parse: `help` when --help was given (nothing else
// is checked then), and the arguments that are not options, in order.
struct ParsedCommandLine {
  bool help = false;
  std::vector<std::string> operands;
};

// What CommandLine::Parse does with an option that is not declared.
enum class UnknownOptions {
  kRefuse,  // a UsageError
  kKeep,    // kept among the operands, for a library that reads its own options
};

// The options of one program, its help and the parsing of its arguments.
// `--help` (also -h) prints "Usage: " + `usage`, the description, one line per
// option (its names, value name and description, continuation lines indented)
// and the footer, a layout help2man reads. An option given twice keeps its
// last value. Each option stores into its target (or calls its function) as
// Parse meets it; the targets must outlive the parse.
class CommandLine {
 public:
  // Takes `-h, --help`; `name` is the program's, for its messages.
  CommandLine(std::string name, std::string description, std::string usage);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  const std::string& name() const { return name_; }
  // The text the help ends with.
  void SetFooter(std::string footer);

  // Declares the option `names` ("--slot", "-q,--quiet") taking one value,
  // named `value_name` in the help, handed to `take` as it is given. A
  // UsageError that `take` throws ends the parse unchanged.
  void AddOption(const std::string& names, const std::string& value_name,
                 std::function<void(const std::string&)> take, const std::string& description);
  // Declares an option that may be given more than once, one value each
  // time; `take` is called for each value in the order given.
  void AddRepeatedOption(const std::string& names, const std::string& value_name,
                         std::function<void(const std::string&)> take,
                         const std::string& description);
  // Declares an option whose one value is stored into `target`.
  void AddOption(const std::string& names, const std::string& value_name,
                 std::filesystem::path& target, const std::string& description);
  // Declares an option taking one value or more (up to the next option),
  // stored into `targets`.
  void AddOptions(const std::string& names, const std::string& value_name,
                  std::vector<std::filesystem::path>& targets, const std::string& description);
  // Declares a flag, an option without a value, that sets `target`.
  void AddFlag(const std::string& names, bool& target, const std::string& description);

  // Parses argv into the options declared. Throws UsageError for an unknown
  // option ("unknown option \"--x\"") unless `unknown` keeps it, an option
  // without its value ("--x needs a value") and a flag given a value ("--x
  // takes no value"). A UsageError thrown by an option's own function passes
  // through unchanged.
  ParsedCommandLine Parse(int argc, const char* const* argv,
                          UnknownOptions unknown = UnknownOptions::kRefuse);

  // The help text.
  std::string Help() const;

 private:
  struct Parser;

  std::string name_;
  std::unique_ptr<Parser> parser_;
};

// Parses the command line of a store tool: `check` looks at the operands and
// throws UsageError when they are wrong. Returns 0 after printing the help to
// standard output for --help, and 2 after printing "<name>: <message>", an
// empty line and the help to standard error for a wrong command line; returns
// nothing when the tool is to go on.
std::optional<int> ParseToolCommandLine(CommandLine& command_line, int argc,
                                        const char* const* argv,
                                        const std::function<void(const ParsedCommandLine&)>& check);

// Declares the option `name` whose value is a text that must not be empty
// (UsageError "NAME needs a WHAT"), stored into `target`.
template <typename Text>
void AddTextOption(CommandLine& command_line, const std::string& name,
                   const std::string& value_name, const std::string& what,
                   std::optional<Text>& target, const std::string& description) {
  command_line.AddOption(
      name, value_name,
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
void AddWorkdirOption(CommandLine& command_line, std::optional<std::filesystem::path>& workdir);

// Returns the whole number `text` in [low, high]; throws UsageError naming `option`.
std::uint64_t ParseWholeNumber(std::string_view option, std::string_view text, std::uint64_t low,
                               std::uint64_t high);

}  // namespace dovar7

#endif  // DOVAR7_CLI_COMMAND_LINE_H_
