// dovar7-import: builds a working folder and store from CSV files.
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "cli/command_line.h"
#include "import/csv_import.h"
#include "import/jquants_import.h"
#include "util/civil_date.h"

namespace {

constexpr const char* kDescription =
    "Adds daily bars and a listing, from files or fetched from the exchange group's\n"
    "data service (--jquants), to the market archive of the working folder DIR\n"
    "(DIR/market.sqlite, started when DIR is new) and builds DIR's store from the\n"
    "archive (\"driver\" and DIR/store/), so that dovar7 or dovar7-cli started in DIR\n"
    "screens them. Importing the same files again changes nothing.";

// The exit statuses named here match Run's returns: 0 for done or nothing new, 1 for Error or
// bad_alloc, and 128 + N after an interrupted import.
constexpr const char* kFooter =
    "A header line is allowed in each file; files of the exchange group's data service\n"
    "(CSV with its column names, or JSON) are told by their header. The calendars are\n"
    "the trading days of the archive and run a few weekdays past its newest day. A bar\n"
    "of a code and day already archived is replaced. Without bars of code 1001\n"
    "(the reference instrument) an equal-weight index of all closes is made for it.\n"
    "A malformed line is reported as FILE:LINE: reason, and nothing is changed;\n"
    "Ctrl-C (or SIGTERM) also leaves the archive and the store as they were (a fetch\n"
    "keeps the days it committed, and the next one goes on from there).\n"
    "Exit status: 0 done, also when there was nothing new (a holiday, a day not yet\n"
    "published, files already imported), 1 an error, 2 a wrong option, 128 + N ended\n"
    "by signal N.";

// What the options of the fetch from the data service ask.
struct FetchChoice {
  // When false, Run's check refuses every fetch option whose value differs from its default.
  bool fetch = false;  // --jquants
  // Empty unless --api-key-file was given; Fetch hands it to ReadServiceKey, and Run's check
  // counts it as a fetch option.
  std::filesystem::path key_file;
  // --from is noticed through this flag, while `to` is noticed by being nonzero.
  bool from_given = false;
  // Whether --requests-per-minute was given.
  bool budget_given = false;
  // Filled by the option handlers; Fetch then adds the folder, leniency, interruption and key
  // before calling FetchFromService.
  dovar7::tools::FetchOptions options;
};

// Parses a day option's value.
std::int32_t DayOption(const char* option, const std::string& value) {
  // A value ParseDate rejects becomes a UsageError raised from inside the option handler, naming
  // the option and quoting the value.
  const std::optional<std::int32_t> date = dovar7::ParseDate(value);
  if (!date) {
    throw dovar7::UsageError(std::string(option) +
                             " wants a day as YYYY-MM-DD or YYYYMMDD, not \"" + value + "\"");
  }
  return *date;
}

// Declares the options of the fetch from the data service.
void DeclareFetchOptions(dovar7::CommandLine& command_line, FetchChoice& choice) {
  using dovar7::UsageError;
  using namespace dovar7::tools;
  command_line.AddFlag("--jquants", choice.fetch,
                       "fetch from the exchange group's data service instead of files: every\n"
                       "trading day its calendar names after the archive's newest (or from\n"
                       "--from) up to the newest day it has, the instrument list and, when the\n"
                       "plan serves it, TOPIX as 1001; the store is rebuilt once at the end.\n"
                       "The key comes from $JQUANTS_API_KEY or --api-key-file");
  command_line.AddOption(
      "--from", "D",
      [&choice](const std::string& value) {
        choice.options.from = DayOption("--from", value);
        choice.from_given = true;
      },
      "with --jquants: the first day to fetch, for a first back-fill (days the\n"
      "archive holds are not fetched again)");
  command_line.AddOption(
      "--to", "D",
      [&choice](const std::string& value) { choice.options.to = DayOption("--to", value); },
      "with --jquants: the last day to fetch (default: today in Tokyo)");
  command_line.AddOption("--api-key-file", "F", choice.key_file,
                         "with --jquants: the file holding the key, readable by you alone");
  command_line.AddOption(
      "--api-base", "URL",
      [&choice](const std::string& value) { choice.options.service.base = value; },
      "with --jquants: the service's address (default https://api.jquants.com/v2);\n"
      "plain http only to this machine");
  command_line.AddOption(
      "--plan", "P",
      [&choice](const std::string& value) {
        // The plan only picks a request budget; an unknown name is a usage error.
        const std::optional<ServicePlan> plan = ParseServicePlan(value);
        if (!plan) {
          throw UsageError("--plan wants free, light, standard or premium, not \"" + value + "\"");
        }
        // An explicit --requests-per-minute keeps its value whichever comes first: given earlier,
        // it blocks the plan's rate here; given later, it overwrites it.
        if (!choice.budget_given) {
          choice.options.service.requests_per_minute = RequestsPerMinute(*plan);
        }
      },
      "with --jquants: your plan, free, light, standard or premium (default\n"
      "light), whose requests a minute the fetch keeps to");
  command_line.AddOption(
      "--requests-per-minute", "N",
      [&choice](const std::string& value) {
        // The checks below reject an empty value, a partial parse such as "60x" and a negative
        // number such as "-5", which from_chars itself accepts.
        int n = -1;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (error != std::errc() || end != value.data() + value.size() || n < 0) {
          throw UsageError("--requests-per-minute wants a number, 0 or more, not \"" + value +
                           "\"");
        }
        // A value of 0 is accepted and, per the option's help, means no limit.
        choice.options.service.requests_per_minute = n;
        choice.budget_given = true;
      },
      "with --jquants: the requests a minute instead of the plan's; 0 for none,\n"
      "for a mirror of the service that sets no limit");
}

// Declares every option of dovar7-import on `command_line`, storing into
// `options` and `quiet`.
void DeclareOptions(dovar7::CommandLine& command_line, dovar7::tools::ImportOptions& options,
                    bool& quiet) {
  using dovar7::UsageError;
  using dovar7::tools::TextEncoding;
  // Each --daily adds to daily_files in command-line order; the help says a later file corrects an
  // earlier one.
  command_line.AddOptions("--daily", "FILE", options.daily_files,
                          "daily bars, one file or more (a later file corrects an earlier\n"
                          "one); one line per instrument and day:\n"
                          "  code,date,open,high,low,close,volume[,split rate]\n"
                          "code 1001-9999; date YYYY-MM-DD, YYYYMMDD or YYYY/MM/DD; all four\n"
                          "prices 0 for a day without trade; split rate in per cent on the\n"
                          "first day of the new share count (100: one share became two);\n"
                          "or the data service's daily bars, CSV or JSON");
  command_line.AddOption(
      "--listing", "FILE", options.listing_file,
      "one line per instrument: code,name,market code (T1, T2, T3, M1, J7 ...),\n"
      "or the data service's instrument list; without it, the instruments\n"
      "the archive knows");
  command_line.AddOption("--out", "DIR", options.out_dir,
                         "the working folder: new or empty, or one with a market archive to\n"
                         "add to (see --replace)");
  // The names are compared exactly, so "UTF-8" in capitals is a usage error.
  command_line.AddOption(
      "--encoding", "E",
      [&options](const std::string& value) {
        if (value == "utf-8" || value == "utf8") {
          options.encoding = TextEncoding::kUtf8;
        } else if (value == "shift-jis" || value == "sjis" || value == "cp932") {
          options.encoding = TextEncoding::kShiftJis;
        } else if (value == "auto") {
          options.encoding = TextEncoding::kAuto;
        } else {
          throw UsageError("--encoding wants utf-8, shift-jis or auto, not \"" + value + "\"");
        }
      },
      "of the CSV files: utf-8, shift-jis or auto (default: UTF-8 when the\n"
      "bytes are valid UTF-8, Shift-JIS otherwise)");
  // This parses the day as DayOption does, with its own message; 0 stays "not given", which Run
  // uses to refuse --end-date with --jquants.
  command_line.AddOption(
      "--end-date", "D",
      [&options](const std::string& value) {
        const std::optional<std::int32_t> date = dovar7::ParseDate(value);
        if (!date) {
          throw UsageError("--end-date wants a day as YYYY-MM-DD or YYYYMMDD, not \"" + value +
                           "\"");
        }
        options.end_date = *date;
      },
      "the newest day of the store: later bars stay in the archive only, and\n"
      "the 300 days of the date list end on D (default: the archive's newest day)");
  command_line.AddFlag("--replace", options.replace,
                       "start over from these files: DIR's archive and store are replaced\n"
                       "by ones made from them alone (user lists Myfund*.txt and the rest of\n"
                       "DIR kept); when the import fails, the old ones stay as they were");
  command_line.AddFlag("--lenient", options.lenient,
                       "store values the store cannot hold as near as it can (a price\n"
                       "that rounds to 0 as a day without trade, a character that\n"
                       "Shift-JIS lacks as \"?\") and warn, instead of stopping");
  // -q and --quiet set the same flag; even so, warnings, errors and the nothing-new line still
  // print.
  command_line.AddFlag("-q,--quiet", quiet, "no progress and no summary");
}

// "nothing new": one line, said even when --quiet, since the evening's
// routine depends on it.
void PrintNothingNew(std::int32_t newest, const std::filesystem::path& dir) {
  std::fprintf(stderr,
               "dovar7-import: nothing new: the newest day of %s is %s, as before; the "
               "store is unchanged\n",
               dir.c_str(), dovar7::IsoDate(newest).c_str());
}

// Tells what a rebuild of the store gave.
void PrintStoreSummary(const dovar7::tools::ImportSummary& summary,
                       const std::filesystem::path& dir, bool quiet) {
  using dovar7::IsoDate;
  // Quiet hides this note about removed folders, but not the warnings just below.
  if (summary.removed_partials > 0 && !quiet) {
    std::fprintf(stderr,
                 "dovar7-import: removed %d unfinished folder%s left beside %s by an import "
                 "that did not finish\n",
                 summary.removed_partials, summary.removed_partials == 1 ? "" : "s", dir.c_str());
  }
  for (const std::string& warning : summary.warnings) {
    std::fprintf(stderr, "dovar7-import: warning: %s\n", warning.c_str());
  }
  if (!quiet) {
    const char* reference =
        summary.synthesized_reference ? "; 1001 made as an equal-weight index" : "";
    // rows counts the bars read from files in this run; refreshed picks "refreshed" over "wrote".
    if (summary.rows > 0) {
      std::fprintf(stderr,
                   "dovar7-import: %s %s: %zu daily bars read; the store has %d instruments%s\n",
                   summary.refreshed ? "refreshed" : "wrote", dir.c_str(), summary.rows,
                   summary.instruments, reference);
    } else {
      // A rebuild after a fetch, which has told its bars.
      std::fprintf(stderr, "dovar7-import: rebuilt the store of %s: %d instruments%s\n",
                   dir.c_str(), summary.instruments, reference);
    }
    // No newline yet, because the count of bars after the end date may follow on the same line.
    std::fprintf(stderr, "dovar7-import: the date list can screen %s to %s",
                 IsoDate(summary.oldest_daily_date).c_str(), IsoDate(summary.newest_date).c_str());
    if (summary.rows_after_end > 0) {
      std::fprintf(stderr, "; %zu bars after it are in the archive only", summary.rows_after_end);
    }
    std::fprintf(stderr, "\n");
    if (!summary.left_out_note.empty()) {
      std::fprintf(stderr, "dovar7-import: %s\n", summary.left_out_note.c_str());
    }
    // Names are cut only in the store; this line just reports how many were cut.
    if (summary.names_cut > 0) {
      std::fprintf(stderr,
                   "dovar7-import: %zu %s longer than the store's 16 bytes and cut there; the "
                   "archive, the report pages and the history files keep them whole\n",
                   summary.names_cut, summary.names_cut == 1 ? "name is" : "names are");
    }
  }
}

// The fetch from the data service, with what it tells.
int Fetch(FetchChoice& fetch, const dovar7::tools::ImportOptions& import, bool quiet,
          dovar7::tools::Interruption& interruption, dovar7::tools::Progress& progress) {
  using namespace dovar7;
  using namespace dovar7::tools;
  // The fetch shares --out and --lenient with the file import, along with the interruption that
  // the signal thread sets.
  FetchOptions& options = fetch.options;
  options.out_dir = import.out_dir;
  options.lenient = import.lenient;
  options.interruption = &interruption;
  // The key is read only here, after the command line has been checked, so a usage error never
  // touches the key file.
  options.service.key = ReadServiceKey(fetch.key_file);
  // Notes arrive while the fetch runs; quiet drops them, otherwise the progress is ended before
  // each note is printed.
  options.service.note = [quiet, &progress](const std::string& note) {
    if (quiet) return;
    progress.Done();
    std::fprintf(stderr, "dovar7-import: %s\n", note.c_str());
  };
  const FetchSummary summary = FetchFromService(options, progress);
  progress.Done();
  for (const std::string& warning : summary.warnings) {
    std::fprintf(stderr, "dovar7-import: warning: %s\n", warning.c_str());
  }
  // A suffix added to the nothing-new line or the fetched line; it stays empty when
  // unpublished_day is 0.
  std::string unpublished;
  if (summary.unpublished_day != 0) {
    unpublished = "; the data service has no bars of " + IsoDate(summary.unpublished_day) + " yet";
  }
  // Nothing new prints even when quiet and returns 0 without the store summary, as the file import
  // does.
  if (summary.nothing_new) {
    std::fprintf(stderr,
                 "dovar7-import: nothing new: the newest day of %s is %s, as before%s; the store "
                 "is unchanged\n",
                 options.out_dir.c_str(), IsoDate(summary.newest_day).c_str(), unpublished.c_str());
    return 0;
  }
  if (!quiet) {
    // The fetched line is skipped when days_fetched is 0.
    if (summary.days_fetched > 0) {
      std::fprintf(stderr,
                   "dovar7-import: fetched %zu trading day%s, %s to %s (%zu daily bars, %d "
                   "requests)%s\n",
                   summary.days_fetched, summary.days_fetched == 1 ? "" : "s",
                   IsoDate(summary.first_fetched).c_str(), IsoDate(summary.last_fetched).c_str(),
                   summary.bars, summary.requests, unpublished.c_str());
    }
    if (!summary.left_out_note.empty()) {
      std::fprintf(stderr, "dovar7-import: %s\n", summary.left_out_note.c_str());
    }
    // topix is checked before no_index; with neither set, nothing is said about 1001.
    if (summary.topix) {
      std::fprintf(stderr, "dovar7-import: 1001 is TOPIX, from the data service\n");
    } else if (summary.no_index) {
      std::fprintf(stderr,
                   "dovar7-import: the plan serves no index: 1001 stays the equal-weight average "
                   "of the store's stocks\n");
    }
  }
  // The summary of the store rebuilt at the end of the fetch, told as after a file import.
  PrintStoreSummary(summary.store, options.out_dir, quiet);
  return 0;
}

int Run(int argc, char** argv) {
  using namespace dovar7;
  using namespace dovar7::tools;
  ImportOptions options;
  bool quiet = false;
  CommandLine command_line("dovar7-import", kDescription,
                           // One line: the manual page's synopsis is this line, and its own one
                           // (packaging/dovar7-import.h2m) names every option.
                           "dovar7-import {--daily FILE... | --jquants} --out DIR [OPTION]...");
  command_line.SetFooter(kFooter);
  DeclareOptions(command_line, options, quiet);
  FetchChoice fetch;
  DeclareFetchOptions(command_line, fetch);
  // The lambda checks option combinations after every option has been parsed; a returned status
  // ends the program before any signal is touched or anything is written.
  const std::optional<int> usage = ParseToolCommandLine(
      command_line, argc, argv, [&options, &fetch](const ParsedCommandLine& parsed) {
        // No operands are accepted: files come only through --daily and --listing.
        if (!parsed.operands.empty()) {
          throw UsageError("unexpected \"" + parsed.operands[0] + "\"");
        }
        if (options.out_dir.empty()) throw UsageError("--out is needed");
        if (fetch.fetch) {
          if (!options.daily_files.empty() || !options.listing_file.empty() || options.replace ||
              options.end_date != 0) {
            throw UsageError(
                "--jquants fetches the bars itself: no --daily, --listing, "
                "--replace or --end-date with it");
          }
        } else if (fetch.from_given || fetch.options.to != 0 || !fetch.key_file.empty() ||
                   fetch.options.service.base != kServiceBase ||
                   fetch.options.service.requests_per_minute != 60) {
          // Reached when a fetch option differs from its default: from_given, a nonzero to, a key
          // file, a base other than kServiceBase, or a rate other than 60.
          throw UsageError("--from, --to, --api-key-file, --api-base and --plan go with --jquants");
        }
      });
  if (usage) return *usage;
  // Write errors are reported (and the partial store removed) instead of a
  // signal ending the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGXFSZ, raised when a file passes the size limit, is ignored too, so the write fails with an
  // error instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGINT and SIGTERM are blocked in every thread and taken by one that
  // waits for them: before the import has written anything it ends the
  // program at once; afterwards the import stops at its next step and
  // removes what it wrote.
  sigset_t stop_signals;
  // The mask is set before the waiting thread is created, so that thread and every later one
  // inherit it and only sigwait receives SIGINT or SIGTERM.
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Shared so that the detached thread's copy keeps the Interruption alive after Run returns.
  const auto interruption = std::make_shared<Interruption>();
  options.interruption = interruption.get();
  // The thread waits for one signal only; a second Ctrl-C stays blocked and pending.
  std::thread([interruption, stop_signals] {
    int signal = 0;
    // If sigwait fails, the thread returns without requesting anything.
    if (sigwait(&stop_signals, &signal) != 0) return;
    // A true result means nothing has been written yet: _Exit ends the process at once with 128 +
    // N and runs no destructors or atexit handlers. Otherwise the import is left to stop at its
    // next step, which Run reports through ImportInterrupted.
    if (interruption->Request(signal)) {
      std::fputs("dovar7-import: interrupted; nothing was written\n", stderr);
      std::_Exit(128 + signal);
    }
  }).detach();
  try {
    // Progress is drawn only when not quiet and stderr is a terminal, so redirected output gets no
    // progress lines.
    Progress progress(!quiet && Progress::StderrIsTerminal());
    // The fetch path returns its own status and never reaches ImportStore.
    if (fetch.fetch) return Fetch(fetch, options, quiet, *interruption, progress);
    const ImportSummary summary = ImportStore(options, progress);
    // Nothing new: the warnings come first, then the single nothing-new line, and the exit status
    // is 0.
    if (summary.nothing_new) {
      for (const std::string& warning : summary.warnings) {
        std::fprintf(stderr, "dovar7-import: warning: %s\n", warning.c_str());
      }
      PrintNothingNew(summary.newest_date, options.out_dir);
      return 0;
    }
    PrintStoreSummary(summary, options.out_dir, quiet);
  } catch (const ImportInterrupted& e) {
    std::fprintf(stderr, "dovar7-import: %s\n", e.what());
    return 128 + interruption->signal();
  } catch (const Error& e) {
    std::fprintf(stderr, "dovar7-import: %s\n", e.what());
    return 1;
  } catch (const std::bad_alloc& e) {
    std::fprintf(stderr, "dovar7-import: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

// All work and all exit statuses come from Run.
int main(int argc, char** argv) { return Run(argc, argv); }
