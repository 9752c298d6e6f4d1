// Command-line parsing shared by the store-writing tools.
#ifndef DOVAR7_TOOLS_TOOL_OPTIONS_H_
#define DOVAR7_TOOLS_TOOL_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dovar7::tools {

// A wrong command line; the tools print it with their usage and exit with 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The arguments of a command line split into "--name value" options (also
// "--name=value") and the remaining operands, in order. `flags` lists the
// options that take no value. Throws UsageError for an option not in `flags`
// or `valued`, or a valued option without a value.
struct ParsedArgs {
  std::vector<std::pair<std::string, std::string>> options;  // name (with "--"), value
  std::vector<std::string> operands;
};
ParsedArgs ParseArgs(int argc, const char* const* argv, const std::vector<std::string_view>& flags,
                     const std::vector<std::string_view>& valued);

// Returns the whole number `text` in [low, high]; throws UsageError naming `option`.
std::uint64_t ParseWholeNumber(std::string_view option, std::string_view text, std::uint64_t low,
                               std::uint64_t high);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_TOOL_OPTIONS_H_
