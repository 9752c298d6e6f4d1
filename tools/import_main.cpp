// dovar7-import: builds a working folder and store from CSV files.
#include <cstdio>
#include <exception>
#include <string>

#include "csv_import.h"
#include "tool_options.h"

namespace {

// Help text, printed to standard output for --help and after every usage error to standard error,
// below the error message.
constexpr const char* kUsage =
    "Usage: dovar7-import --daily FILE.csv --listing FILE.csv --out DIR\n"
    "                     [--encoding utf-8|shift-jis|auto]\n"
    "Builds a working folder DIR (\"driver\" and a market-data store in DIR/store/) from\n"
    "daily bars and a listing, so that dovar7 or dovar7-cli started in DIR screens them.\n"
    "\n"
    "  --daily FILE    one line per instrument and day:\n"
    "                    code,date,open,high,low,close,volume[,split rate]\n"
    "                  code 1001-9999; date YYYY-MM-DD, YYYYMMDD or YYYY/MM/DD; all four\n"
    "                  prices 0 for a day without trade; split rate in per cent on the\n"
    "                  first day of the new share count (100: one share became two)\n"
    "  --listing FILE  one line per instrument: code,name,market code (T1, T2, T3, M1, J7 ...)\n"
    "  --out DIR       the folder to build; it must not exist or be empty\n"
    "  --encoding E    of both files: utf-8, shift-jis or auto (default: UTF-8 when the\n"
    "                  bytes are valid UTF-8, Shift-JIS otherwise)\n"
    "  --quiet         no progress and no summary\n"
    "  --help          show this help and exit\n"
    "\n"
    "A header line is allowed in each file. The calendars are the trading days of the\n"
    "daily file and run a few weekdays past its newest day. Without bars of code 1001\n"
    "(the reference instrument) an equal-weight index of all closes is made for it.\n"
    "A malformed line is reported as FILE:LINE: reason, and nothing is written.\n"
    "Exit status: 0 done, 1 an error, 2 a wrong option.\n";

// Runs in two stages. Option errors return 2 and print the help. Any exception from the import
// returns 1. Options apply in the order given, so a repeated option keeps its last value: "--out a
// --out b" builds b.
int Run(int argc, char** argv) {
  using namespace dovar7::tools;
  ImportOptions options;
  bool quiet = false;
  try {
    // ParseArgs throws on an unknown or malformed option before the loop runs. So "--bogus --help"
    // exits with 2 and does not show the help.
    const ParsedArgs args = ParseArgs(argc, argv, {"--help", "-h", "--quiet", "-q"},
                                      {"--daily", "--listing", "--out", "--encoding"});
    for (const auto& [name, value] : args.options) {
      if (name == "--help" || name == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
      }
      if (name == "--quiet" || name == "-q") quiet = true;
      if (name == "--daily") options.daily_file = value;
      if (name == "--listing") options.listing_file = value;
      if (name == "--out") options.out_dir = value;
      // An unknown encoding throws as soon as it is met. A --help that comes after it is never
      // reached.
      if (name == "--encoding") {
        if (value == "utf-8" || value == "utf8") {
          options.encoding = TextEncoding::kUtf8;
        } else if (value == "shift-jis" || value == "sjis" || value == "cp932") {
          options.encoding = TextEncoding::kShiftJis;
        } else if (value == "auto") {
          options.encoding = TextEncoding::kAuto;
        } else {
          throw UsageError("--encoding wants utf-8, shift-jis or auto, not \"" + value + "\"");
        }
      }
    }
    // Nothing may be given without an option name. A stray "x.csv" is reported by name.
    if (!args.operands.empty()) throw UsageError("unexpected \"" + args.operands[0] + "\"");
    // The required options are checked only after the loop, so they may appear in any order.
    if (options.daily_file.empty() || options.listing_file.empty() || options.out_dir.empty()) {
      throw UsageError("--daily, --listing and --out are all needed");
    }
  } catch (const UsageError& e) {
    std::fprintf(stderr, "dovar7-import: %s\n\n%s", e.what(), kUsage);
    return 2;
  }
  try {
    // The progress line is drawn only when standard error is a terminal and --quiet is absent. It
    // is not drawn when output is piped.
    Progress progress(!quiet && Progress::StderrIsTerminal());
    const ImportSummary summary = ImportStore(options, progress);
    // Warnings are printed even with --quiet. Only the progress line and the summary are
    // suppressed.
    for (const std::string& warning : summary.warnings) {
      std::fprintf(stderr, "dovar7-import: warning: %s\n", warning.c_str());
    }
    if (!quiet) {
      // The summary goes to standard error, so standard output stays empty unless --help is given.
      std::fprintf(stderr,
                   "dovar7-import: wrote %s: %zu daily bars, %d instruments, newest day %d%s\n",
                   options.out_dir.c_str(), summary.rows, summary.instruments,
                   static_cast<int>(summary.newest_date),
                   summary.synthesized_reference ? "; 1001 made as an equal-weight index" : "");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dovar7-import: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
