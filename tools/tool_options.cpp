/*
 * Shared command-line helpers for the tools. ParseArgs splits argv into named options, kept in the
 * order given, and operands. ParseWholeNumber checks a numeric option value. Both throw
 * UsageError, which the tools' Run functions turn into the help text and exit status 2.
 */
#include "tool_options.h"

#include <algorithm>
#include <charconv>

namespace dovar7::tools {

ParsedArgs ParseArgs(int argc, const char* const* argv, const std::vector<std::string_view>& flags,
                     const std::vector<std::string_view>& valued) {
  ParsedArgs parsed;
  bool only_operands = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A lone "-" counts as an operand. After "--", every argument is an operand, even one
    // beginning with "-".
    if (only_operands || !arg.starts_with("-") || arg == "-") {
      parsed.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      only_operands = true;
      continue;
    }
    std::string_view value;
    bool has_value = false;
    // Supports "--out=DIR". A flag given this way, such as "--quiet=1", is rejected below.
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const bool is_flag = std::find(flags.begin(), flags.end(), arg) != flags.end();
    const bool is_valued = std::find(valued.begin(), valued.end(), arg) != valued.end();
    // The message quotes the argument as typed, including any "=value".
    if (!is_flag && !is_valued) throw UsageError("unknown option \"" + std::string(argv[i]) + "\"");
    if (is_flag && has_value) throw UsageError(std::string(arg) + " takes no value");
    if (is_valued && !has_value) {
      if (i + 1 >= argc) throw UsageError(std::string(arg) + " needs a value");
      // The next argument is taken as the value whatever it looks like. For example, "--out
      // --quiet" sets --out to "--quiet".
      value = argv[++i];
    }
    parsed.options.emplace_back(std::string(arg), std::string(value));
  }
  return parsed;
}

std::uint64_t ParseWholeNumber(std::string_view option, std::string_view text, std::uint64_t low,
                               std::uint64_t high) {
  std::uint64_t value = 0;
  // from_chars accepts no sign or leading space, so "+5", " 5" and "5x" are all rejected. A value
  // beyond 64 bits gives result_out_of_range and is rejected the same way.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < low ||
      value > high) {
    throw UsageError(std::string(option) + " wants a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not \"" + std::string(text) + "\"");
  }
  return value;
}

}  // namespace dovar7::tools
