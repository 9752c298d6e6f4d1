// dovar7-import: builds a working folder and store from CSV files.
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli/command_line.h"
#include "import/csv_import.h"
#include "util/civil_date.h"

namespace {

constexpr const char* kDescription =
    "Builds a working folder DIR (\"driver\" and a market-data store in DIR/store/) from\n"
    "daily bars and a listing, so that dovar7 or dovar7-cli started in DIR screens them.";

constexpr const char* kFooter =
    "A header line is allowed in each file. The calendars are the trading days of the\n"
    "daily file and run a few weekdays past its newest day. Without bars of code 1001\n"
    "(the reference instrument) an equal-weight index of all closes is made for it.\n"
    "A malformed line is reported as FILE:LINE: reason, and nothing is written;\n"
    "Ctrl-C (or SIGTERM) also leaves nothing behind.\n"
    "Exit status: 0 done, 1 an error, 2 a wrong option, 128 + N ended by signal N.";

struct CommandLine {
  dovar7::tools::ImportOptions import;
  bool quiet = false;
};

// Declares every option of dovar7-import on `app`, each storing into `options`.
void DeclareOptions(CLI::App& app, CommandLine& options) {
  using namespace dovar7;
  using namespace dovar7::tools;
  app.add_option("--daily", options.import.daily_file,
                 "one line per instrument and day:\n"
                 "  code,date,open,high,low,close,volume[,split rate]\n"
                 "code 1001-9999; date YYYY-MM-DD, YYYYMMDD or YYYY/MM/DD; all four\n"
                 "prices 0 for a day without trade; split rate in per cent on the\n"
                 "first day of the new share count (100: one share became two)")
      ->type_name("FILE");
  app.add_option("--listing", options.import.listing_file,
                 "one line per instrument: code,name,market code (T1, T2, T3, M1, J7 ...)")
      ->type_name("FILE");
  app.add_option("--out", options.import.out_dir,
                 "the folder to build; it must not exist or be empty (see --replace)")
      ->type_name("DIR");
  app.add_option_function<std::string>(
         "--encoding",
         [&options](const std::string& value) {
           if (value == "utf-8" || value == "utf8") {
             options.import.encoding = TextEncoding::kUtf8;
           } else if (value == "shift-jis" || value == "sjis" || value == "cp932") {
             options.import.encoding = TextEncoding::kShiftJis;
           } else if (value == "auto") {
             options.import.encoding = TextEncoding::kAuto;
           } else {
             throw UsageError("--encoding wants utf-8, shift-jis or auto, not \"" + value + "\"");
           }
         },
         "of both files: utf-8, shift-jis or auto (default: UTF-8 when the\n"
         "bytes are valid UTF-8, Shift-JIS otherwise)")
      ->type_name("E");
  app.add_option_function<std::string>(
         "--end-date",
         [&options](const std::string& value) {
           const std::optional<std::int32_t> date = dovar7::ParseDate(value);
           if (!date) {
             throw UsageError("--end-date wants a day as YYYY-MM-DD or YYYYMMDD, not \"" + value +
                              "\"");
           }
           options.import.end_date = *date;
         },
         "the newest day of the store: later lines are left out, and the\n"
         "300 days of the date list end on D (default: the newest day of the file)")
      ->type_name("D");
  app.add_flag("--replace", options.import.replace,
               "refresh DIR when it holds a working folder already: its store is\n"
               "replaced in one step (its user lists Myfund*.txt kept); when the\n"
               "import fails, the old store stays as it was");
  app.add_flag("--lenient", options.import.lenient,
               "store values the store cannot hold as near as it can (a price\n"
               "that rounds to 0 as a day without trade, a character that\n"
               "Shift-JIS lacks as \"?\") and warn, instead of stopping");
  app.add_flag("-q,--quiet", options.quiet, "no progress and no summary");
}

int Run(int argc, char** argv) {
  using namespace dovar7;
  using namespace dovar7::tools;
  CommandLine command_line;
  ImportOptions& options = command_line.import;
  const bool& quiet = command_line.quiet;
  CLI::App app(kDescription, "dovar7-import");
  SetUpCommandLine(
      app,
      "dovar7-import --daily FILE.csv --listing FILE.csv --out DIR\n"
      "                     [--encoding utf-8|shift-jis|auto] [--end-date D] [--replace]");
  app.footer(kFooter);
  DeclareOptions(app, command_line);
  try {
    const ParsedCommandLine parsed = ParseCommandLine(app, argc, argv);
    if (parsed.help) {
      std::fputs(app.help().c_str(), stdout);
      return 0;
    }
    if (!parsed.operands.empty()) throw UsageError("unexpected \"" + parsed.operands[0] + "\"");
    if (options.daily_file.empty() || options.listing_file.empty() || options.out_dir.empty()) {
      throw UsageError("--daily, --listing and --out are all needed");
    }
  } catch (const UsageError& e) {
    std::fprintf(stderr, "dovar7-import: %s\n\n%s", e.what(), app.help().c_str());
    return 2;
  }
  // Write errors are reported (and the partial store removed) instead of a
  // signal ending the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGINT and SIGTERM are blocked in every thread and taken by one that
  // waits for them: before the import has written anything it ends the
  // program at once; afterwards the import stops at its next step and
  // removes what it wrote.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  const auto interruption = std::make_shared<Interruption>();
  options.interruption = interruption.get();
  std::thread([interruption, stop_signals] {
    int signal = 0;
    if (sigwait(&stop_signals, &signal) != 0) return;
    if (interruption->Request(signal)) {
      std::fputs("dovar7-import: interrupted; nothing was written\n", stderr);
      std::_Exit(128 + signal);
    }
  }).detach();
  try {
    Progress progress(!quiet && Progress::StderrIsTerminal());
    const ImportSummary summary = ImportStore(options, progress);
    for (const std::string& warning : summary.warnings) {
      std::fprintf(stderr, "dovar7-import: warning: %s\n", warning.c_str());
    }
    if (!quiet) {
      std::fprintf(stderr,
                   "dovar7-import: wrote %s: %zu daily bars, %d instruments, newest day %d%s\n",
                   options.out_dir.c_str(), summary.rows, summary.instruments,
                   static_cast<int>(summary.newest_date),
                   summary.synthesized_reference ? "; 1001 made as an equal-weight index" : "");
      const auto iso = [](std::int32_t d) {
        return std::to_string(d / 10000) + "-" + std::to_string(d / 100 % 100 + 100).substr(1) +
               "-" + std::to_string(d % 100 + 100).substr(1);
      };
      std::fprintf(stderr, "dovar7-import: the date list can screen %s to %s",
                   iso(summary.oldest_daily_date).c_str(), iso(summary.newest_date).c_str());
      if (summary.rows_after_end > 0) {
        std::fprintf(stderr, "; %zu lines after it left out", summary.rows_after_end);
      }
      std::fprintf(stderr, "\n");
    }
  } catch (const ImportInterrupted& e) {
    std::fprintf(stderr, "dovar7-import: %s\n", e.what());
    return 128 + interruption->signal();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dovar7-import: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
