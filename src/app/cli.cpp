/*
 * Runs one screening from the command line and maps every outcome to an exit status. RunCli turns
 * argv into Options, and a wrong option ends at once with status 2. Otherwise it reads the
 * start-up files of the current folder and holds the store lock until it returns. It picks the day
 * from --slot, --date or the calendar's own selection, and runs RunScreening with a CliObserver
 * that writes its status to standard error. It then writes the result file and, on request, the
 * explain CSV. Usage errors exit with 2, store errors with 1.
 */
#include "app/cli.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/explain_file.h"
#include "app/result_file.h"
#include "app/screening_run.h"
#include "app/startup.h"
#include "app/store_lock.h"
#include "util/error.h"

namespace dovar7 {
namespace {

// Printed to standard output by --help; the process then exits with 0 before any file is read.
constexpr std::string_view kUsage =
    "Usage: dovar7-cli [OPTION]...\n"
    "Screens the data store named by \"driver\" in the current folder for sell candidates\n"
    "and writes the hits to DOVar7.TXT there, as the window does after \"実行\".\n"
    "\n"
    "  --slot N         screen daily calendar slot N (1-300; 0 = no date selected);\n"
    "                   default: the newest day of the reference instrument 1001\n"
    "  --date D         screen the trading day D, as YYYYMMDD or YY/MM/DD\n"
    "  --category K     search universe category 0-14 (default 0, all instruments):\n"
    "                   1-12 and 14 a code table of the store, 13 a user list\n"
    "  --user-list NN   the user list of category 13: Myfund<NN>.txt in the store\n"
    "  --explain FILE   also write FILE, a CSV (UTF-8) with one row per instrument:\n"
    "                   the stage where it stopped and the values that decided it\n"
    "  --quiet          print nothing but errors\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 an error (its number, description and file are printed),\n"
    "2 a wrong option.\n";

// Filled by ParseOptions; --slot and --date exclude each other, and a repeated option keeps its
// last value.
struct Options {
  // As typed, 1-300 or 0; RunCli subtracts 1 to get the date list index, so 0 becomes -1, no date.
  std::optional<int> slot;
  std::optional<std::string> date;
  int category = 0;
  // Kept as the typed text, not as a number, so "07" and "7" stay distinct; empty means not given.
  std::string user_list;
  std::optional<std::string> explain;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Thrown while reading options and by FindDate; RunCli turns it into exit status 2.
struct UsageError {
  std::string message;
};

// The whole text must be a decimal integer: "12" gives 12, while "12x", " 12", "+12", an empty
// text and a value that overflows int all give nullopt.
std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// For example "--slot", "301", 0, 300 throws: --slot wants a whole number from 0 to 300, not
// "301".
int ParseIntInRange(std::string_view option, std::string_view text, int low, int high) {
  const std::optional<int> value = ParseInt(text);
  if (!value || *value < low || *value > high) {
    throw UsageError{std::string(option) + " wants a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not \"" + std::string(text) + "\""};
  }
  return *value;
}

// Skips argv[0] and takes each option either as "--name=value" or as "--name value".
Options ParseOptions(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool has_value = false;
    // Only long options are split, at the first '=': "--explain=a=b.csv" names the file "a=b.csv",
    // while "-q=1" stays whole and is rejected as unknown.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    // Takes the next argument whatever it looks like, so "--date --quiet" makes "--quiet" the
    // date.
    auto need_value = [&]() -> std::string_view {
      if (has_value) return value;
      if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (arg == "--slot") {
      options.slot = ParseIntInRange(arg, need_value(), 0, 300);
    } else if (arg == "--date") {
      options.date = std::string(need_value());
    } else if (arg == "--category") {
      options.category = ParseIntInRange(arg, need_value(), 0, 14);
    } else if (arg == "--user-list") {
      const std::string_view number = need_value();
      // Called only to validate the range 1-99; "007" passes it and is then refused by the length
      // check.
      ParseIntInRange(arg, number, 1, 99);
      // The list number is at most two characters, as the window's field.
      if (number.size() > 2) throw UsageError{"--user-list wants one or two digits"};
      options.user_list = std::string(number);
    } else if (arg == "--explain") {
      options.explain = std::string(need_value());
      // Catches "--explain=" with nothing after the '='.
      if (options.explain->empty()) throw UsageError{"--explain needs a file name"};
    } else {
      // Quotes argv[i], so the message shows the whole argument, including any "=value".
      throw UsageError{"unknown option \"" + std::string(argv[i]) + "\""};
    }
    // Checked after the branch has run, so "--quiet=1" is refused here rather than silently
    // accepted.
    if (has_value && (arg == "--help" || arg == "--version" || arg == "--quiet")) {
      throw UsageError{std::string(arg) + " takes no value"};
    }
  }
  // These checks run after the loop, so the order of the options does not matter.
  if (options.slot && options.date) throw UsageError{"give --slot or --date, not both"};
  // A user list given with any other category is accepted and passed along with that category.
  if (options.category == kUserListCategory && options.user_list.empty()) {
    throw UsageError{"category 13 needs --user-list NN"};
  }
  return options;
}

// Returns the list index of the trading day `date` (YYYYMMDD or YY/MM/DD).
int FindDate(const std::string& date, const CalendarTables& calendar, const DateList& list) {
  // Eight digits are matched against the calendar's day dates at slots 1..kBarCount, and slot i
  // gives index i-1. Any other text must equal a date list entry exactly. For example, "20240315"
  // found at slot 57 returns 56, and RunScreening adds 1 back.
  if (const std::optional<int> yyyymmdd = ParseInt(date); yyyymmdd && date.size() == 8) {
    for (int i = 1; i <= kBarCount; ++i) {
      if (calendar.day_date[i] == *yyyymmdd) return i - 1;
    }
  } else {
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      if (list.entries[i] == date) return static_cast<int>(i);
    }
  }
  // Raised after the store lock is taken; RunCli still reports it as a wrong option, with status
  // 2.
  throw UsageError{"the trading calendar has no day " + date};
}

// Prints the run's status lines. On a terminal, the progress lines (1 and 2)
// share one line that is rewritten at most every 50 ms; every hit gets a line.
class CliObserver : public RunObserver {
 public:
  CliObserver(std::ostream& err, bool terminal, bool quiet)
      : err_(err), terminal_(terminal), quiet_(quiet) {}

  void ShowStatus(int line, std::string_view text) override {
    if (quiet_) return;
    if (line == 0) {
      date_line_ = std::string(text);
    } else if (line == 4) {
      ClearProgress();
      err_ << text << "\n";
    } else if (terminal_ && (line == 1 || line == 2)) {
      status_[line - 1] = std::string(text);
      const auto now = std::chrono::steady_clock::now();
      if (now - last_draw_ < std::chrono::milliseconds(50)) return;
      last_draw_ = now;
      // "\r\033[K" returns to the start of the line and erases it, so the progress text overwrites
      // itself in place.
      err_ << "\r\033[K" << date_line_ << "  " << status_[0] << "  " << status_[1] << std::flush;
      progress_shown_ = true;
    }
  }

  // Unlike ShowStatus this ignores quiet, so messages reach standard error even with --quiet; each
  // "\n\r" pair is cut to "\n".
  void ShowMessage(std::string_view title, std::string_view text) override {
    ClearProgress();
    std::string plain(text);
    for (std::size_t p; (p = plain.find("\n\r")) != std::string::npos;) plain.replace(p, 2, "\n");
    err_ << "[" << title << "] " << plain << "\n";
  }

  // The command line never stops a run, so RunResult::stopped stays false and the result file is
  // always written.
  bool Yield() override { return true; }

  // Erases only a line that was actually drawn, so output that is not a terminal never receives
  // escape codes.
  void ClearProgress() {
    if (progress_shown_) err_ << "\r\033[K" << std::flush;
    progress_shown_ = false;
  }

 private:
  std::ostream& err_;
  bool terminal_;
  bool quiet_;
  bool progress_shown_ = false;
  std::string date_line_;
  std::string status_[2];
  // Starts at the clock's epoch, so the first progress update is always drawn.
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool err_is_terminal) {
  // Declared outside the try because ParseOptions reports its errors only through UsageError.
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& e) {
    err << "dovar7-cli: " << e.message << "\nTry 'dovar7-cli --help' for more information.\n";
    return 2;
  }
  // Checked before --version, so with both options only the help is printed.
  if (options.help) {
    out << kUsage;
    return 0;
  }
  if (options.version) {
    out << "dovar7-cli " << DOVAR7_VERSION << "\n";
    return 0;
  }
  // Created before the try so that every catch can erase a progress line before printing its
  // error.
  CliObserver observer(err, err_is_terminal, options.quiet);
  try {
    Session session;
    ReadStartupFiles(session, std::filesystem::current_path());
    // The lock lives until RunCli returns, so the result and explain files are written while it is
    // held.
    const StoreLock lock(session.data_path);
    const DateList list = LoadStartupCalendar(session);
    RunRequest request;
    request.selected_index = list.selected;
    // --slot N gives index N-1; without --slot or --date the calendar's own selection stays.
    if (options.slot) request.selected_index = *options.slot - 1;
    if (options.date) request.selected_index = FindDate(*options.date, session.calendar, list);
    request.universe = {options.category, options.user_list};

    ExplainCsv explain;
    // The explain sink is passed only with --explain, which also makes the screener keep its
    // series.
    const RunResult result =
        RunScreening(session, request, observer, options.explain ? &explain : nullptr);
    observer.ClearProgress();
    // Written before the explain file, so a failure writing the explain file leaves the result
    // file in place and exits with 1.
    WriteResultFile(kResultFileName, result);
    if (options.explain) explain.Write(*options.explain);
    if (!options.quiet) {
      // An empty date list or index -1 is shown as "00/00/00"; slot 1 gives index 0 and the first
      // entry.
      const std::string date = list.entries.empty() || request.selected_index < 0
                                   ? "00/00/00"
                                   : list.entries[static_cast<std::size_t>(request.selected_index)];
      // For example: DOVar7.TXT-style name, then "1 hit" or "3 hits", the date, the daily slot
      // (index + 1) and the record count as a whole number.
      err << kResultFileName << ": " << result.hits.size() << " hit"
          << (result.hits.size() == 1 ? "" : "s") << " on " << date << " (daily slot "
          << request.selected_index + 1 << ", " << static_cast<long long>(result.record_count)
          << " instruments screened)\n";
    }
    return 0;
  } catch (const UsageError& e) {
    observer.ClearProgress();
    err << "dovar7-cli: " << e.message << "\n";
    return 2;
  } catch (const Error& e) {
    observer.ClearProgress();
    // An Error prints its number and description, then its detail and path when they are not
    // empty.
    err << "dovar7-cli: エラー番号 " << e.number() << ": " << e.description();
    if (!e.detail().empty()) err << " " << e.detail();
    if (!e.path().empty()) err << " (" << e.path().string() << ")";
    err << "\n";
    return 1;
  } catch (const std::exception& e) {
    // A fault outside the classic errors (the working folder removed, no
    // memory): reported the same way, never an abort.
    observer.ClearProgress();
    err << "dovar7-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace dovar7
