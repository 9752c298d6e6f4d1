/*
 * Wraps CLI11 behind CommandLine, which keeps its CLI::App inside Parser. The constructor sets the
 * help layout, the help flag, the pass-through of undeclared arguments and the last-value-wins
 * policy. The Add* methods then declare options that write into caller-owned targets or call
 * functions during Parse. Parse first looks for a flag given "=value", then runs CLI11 and turns
 * its exceptions into UsageError. Undeclared arguments are sorted into operands or refusals.
 * ParseToolCommandLine puts the printing and exit codes around Parse, and the number parsers check
 * option values for the callbacks.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>

namespace dovar7 {
namespace {

// "  --name VALUE   description", the description's further lines indented
// to the same column, the help option last; positional operands are named
// in the usage line instead.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {}

  // The name and mode CLI11 passes are ignored. Positional options are dropped, and
  // stable_partition moves only the help option to the end, so the others keep their declaration
  // order.
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::vector<const CLI::Option*> options;
    for (const CLI::Option* option : app->get_options()) {
      if (!option->nonpositional()) continue;
      options.push_back(option);
    }
    std::stable_partition(options.begin(), options.end(), [app](const CLI::Option* option) {
      return option != app->get_help_ptr();
    });
    std::vector<std::string> names;
    std::size_t width = 0;
    for (const CLI::Option* option : options) {
      names.push_back(OptionName(*option));
      width = std::max(width, names.back().size());
    }
    // The longest name sets the column for every line. With "--workdir DIR" (13 characters) as the
    // longest, width is 17, and "  --workdir DIR" (15) is padded with two spaces.
    width += 4;  // two spaces before the name, at least two after it

    std::ostringstream out;
    out << "Usage: " << usage_ << "\n";
    if (!app->get_description().empty()) out << app->get_description() << "\n";
    out << "\n";
    for (std::size_t i = 0; i < options.size(); ++i) {
      std::string line = "  " + names[i];
      // Every line is shorter than width, so resize only pads and never cuts a name.
      line.resize(width, ' ');
      out << line;
      // After each newline in a description, width spaces are written, so continuation lines start
      // in the same column as the first line.
      for (const char c : options[i]->get_description()) {
        out << c;
        if (c == '\n') out << std::string(width, ' ');
      }
      out << "\n";
    }
    if (!app->get_footer().empty()) out << "\n" << app->get_footer() << "\n";
    return out.str();
  }

 private:
  // "-q, --quiet" or "--slot N".
  static std::string OptionName(const CLI::Option& option) {
    std::string name;
    // Names are joined with ", ", and the resize drops the last separator. A nonpositional option
    // has at least one name, so those two characters are always there.
    for (const std::string& s : option.get_snames()) name += "-" + s + ", ";
    for (const std::string& l : option.get_lnames()) name += "--" + l + ", ";
    name.resize(name.size() - 2);
    // A flag expects no value (expected_max 0), so "-q, --quiet" gets no value name.
    if (option.get_expected_max() > 0 && !option.get_type_name().empty()) {
      name += " " + option.get_type_name();
    }
    return name;
  }

  std::string usage_;
};

// The option name at the start of a CLI11 message ("--slot: 1 required N missing").
std::string LeadingName(std::string_view message) {
  // The name ends at the first colon or space; with neither, the whole message is returned.
  return std::string(message.substr(0, message.find_first_of(": ")));
}

}  // namespace

// The header only declares Parser, so CLI::App stays out of command_line.h.
struct CommandLine::Parser {
  explicit Parser(std::string description, const std::string& name)
      : app(std::move(description), name) {}

  CLI::App app;
};

CommandLine::CommandLine(std::string name, std::string description, std::string usage)
    : name_(std::move(name)), parser_(std::make_unique<Parser>(std::move(description), name_)) {
  CLI::App& app = parser_->app;
  app.formatter(std::make_shared<HelpFormatter>(std::move(usage)));
  app.set_help_flag("-h,--help", "show this help and exit");
  // CLI11 leaves undeclared arguments in remaining() instead of failing, and Parse then applies
  // UnknownOptions.
  app.allow_extras();
  // option_defaults applies to options added after it, so this must come before the Add* calls.
  // "--slot 1 --slot 2" keeps 2.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CommandLine::~CommandLine() = default;

void CommandLine::SetFooter(std::string footer) { parser_->app.footer(std::move(footer)); }

void CommandLine::AddOption(const std::string& names, const std::string& value_name,
                            std::function<void(const std::string&)> take,
                            const std::string& description) {
  parser_->app.add_option_function<std::string>(names, std::move(take), description)
      ->type_name(value_name);
}

void CommandLine::AddRepeatedOption(const std::string& names, const std::string& value_name,
                                    std::function<void(const std::string&)> take,
                                    const std::string& description) {
  // Each occurrence takes one value, and TakeAll keeps them all. "--x a --x b" hands "a" and then
  // "b" to take.
  parser_->app
      .add_option_function<std::vector<std::string>>(
          names,
          [take = std::move(take)](const std::vector<std::string>& values) {
            for (const std::string& v : values) take(v);
          },
          description)
      ->type_name(value_name)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void CommandLine::AddOption(const std::string& names, const std::string& value_name,
                            std::filesystem::path& target, const std::string& description) {
  parser_->app.add_option(names, target, description)->type_name(value_name);
}

void CommandLine::AddOptions(const std::string& names, const std::string& value_name,
                             std::vector<std::filesystem::path>& targets,
                             const std::string& description) {
  // expected(1, -1) takes values until the next option: "--in a b -q" stores {a, b}.
  parser_->app.add_option(names, targets, description)->type_name(value_name)->expected(1, -1);
}

void CommandLine::AddFlag(const std::string& names, bool& target, const std::string& description) {
  parser_->app.add_flag(names, target, description);
}

std::string CommandLine::Help() const { return parser_->app.help(); }

ParsedCommandLine CommandLine::Parse(int argc, const char* const* argv, UnknownOptions unknown) {
  CLI::App& app = parser_->app;
  ParsedCommandLine parsed;
  // A flag takes no value: "--quiet=1" is a mistake, not "true".
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    const std::size_t eq = arg.find('=');
    if (!arg.starts_with("--") || eq == std::string_view::npos) continue;
    const std::string option_name(arg.substr(0, eq));
    const CLI::Option* option = app.get_option_no_throw(option_name);
    if (option != nullptr && option->get_expected_max() == 0)
      throw UsageError(option_name + " takes no value");
  }
  try {
    // Option functions run inside parse. A UsageError they throw is not a CLI::ParseError, so it
    // passes through the handlers below unchanged.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    parsed.help = true;
    return parsed;
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11's "--slot: 1 required N missing" becomes "--slot needs a value".
    throw UsageError(LeadingName(e.what()) + " needs a value");
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  for (const std::string& arg : app.remaining()) {
    // A lone "-" is kept as an operand. Anything else starting with '-' is refused under kRefuse.
    if (unknown == UnknownOptions::kRefuse && arg.size() > 1 && arg.front() == '-')
      throw UsageError("unknown option \"" + arg + "\"");
    parsed.operands.push_back(arg);
  }
  return parsed;
}

std::optional<int> ParseToolCommandLine(
    CommandLine& command_line, int argc, const char* const* argv,
    const std::function<void(const ParsedCommandLine&)>& check) {
  try {
    const ParsedCommandLine parsed = command_line.Parse(argc, argv);
    // check runs only when help was not asked for. Its UsageError gets the same message and exit
    // status 2 as a parse error.
    if (parsed.help) {
      std::fputs(command_line.Help().c_str(), stdout);
      return 0;
    }
    check(parsed);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n\n%s", command_line.name().c_str(), e.what(),
                 command_line.Help().c_str());
    return 2;
  }
  return std::nullopt;
}

namespace {

// `x` as the help writes it: "0", "1.1", "1000".
std::string NumberWords(double x) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 1.1 gives "1.1", 1000 gives "1000".
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

}  // namespace

std::uint64_t ParseWholeNumber(std::string_view option, std::string_view text, std::uint64_t low,
                               std::uint64_t high) {
  std::uint64_t value = 0;
  // from_chars takes no sign or spaces and reports a value above 2^64-1 as out of range. The
  // end-pointer check refuses trailing text, as in "10x".
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < low ||
      value > high) {
    throw UsageError(std::string(option) + " wants a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not \"" + std::string(text) + "\"");
  }
  return value;
}

double ParseDecimal(std::string_view option, std::string_view text, double low, double high) {
  double value = 0;
  const auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() ||
      !(value >= low && value <= high)) {
    throw UsageError(std::string(option) + " wants a number from " + NumberWords(low) + " to " +
                     NumberWords(high) + ", not \"" + std::string(text) + "\"");
  }
  return value;
}

void AddWorkdirOption(CommandLine& command_line, std::optional<std::filesystem::path>& workdir) {
  // An empty value ("--workdir=") is refused as "--workdir needs a folder".
  AddTextOption(command_line, "--workdir", "DIR", "folder", workdir,
                "the working folder, with \"driver\" and DOVar7.TXT (default: the\n"
                "current folder); a relative store path in \"driver\" is taken from it");
}

}  // namespace dovar7
