#include "cli/cli.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/command_line.h"
#include "cli/desktop_notification.h"
#include "cli/evening_mail.h"
#include "cli/history_cli.h"
#include "cli/progress_line.h"
#include "report/market_notes.h"
#include "report/report_collector.h"
#include "report/run_files.h"
#include "report/watchlist_file.h"
#include "run/day_lookup.h"
#include "run/evening_news.h"
#include "run/explain_file.h"
#include "run/hit_filter.h"
#include "run/result_file.h"
#include "run/screening_run.h"
#include "run/startup.h"
#include "store/market_archive.h"
#include "store/store_lock.h"
#include "store/store_timeline.h"
#include "util/civil_date.h"
#include "util/error.h"
#include "util/file_bytes.h"

namespace dovar7 {
namespace {

constexpr const char* kDescription =
    "Screens the data store named by \"driver\" in the working folder for sell candidates\n"
    "and writes the hits to DOVar7.TXT there, as the window does after \"実行\".";

constexpr const char* kFooter =
    "Exit status: 0 done, 1 an error (its number, description and file are printed),\n"
    "2 a wrong option, 130 a history stopped by Ctrl-C (no file is left half written).";

struct Options {
  std::optional<int> slot;
  std::optional<std::string> date;
  int category = 0;
  std::string user_list;
  std::optional<std::string> explain;
  std::optional<std::string> report;
  std::optional<std::string> watchlist;
  std::optional<std::filesystem::path> workdir;
  std::optional<std::string> history;   // a folder
  std::optional<std::string> backtest;  // a folder
  std::optional<std::string> from, to;
  RuleParameters rules;
  std::vector<RuleName> rules_set;  // the thresholds given as options
  HitFilter filter;
  std::vector<Variation> variations;              // --vary, in the order given
  std::optional<std::pair<int, int>> walk_years;  // --walk-forward IN:OUT
  std::optional<WalkCriterion> criterion;
  int episode_gap = 10;
  ShortSettings short_settings;
  BookSettings book_settings;
  std::optional<std::string> dividends, lending_fees;  // the charge files
  bool size_fraction_set = false;
  bool track_record_set = false;  // one of the track record's options was given
  bool quiet = false;
  bool version = false;
  // The evening's news of a single day.
  bool notify = false;
  std::optional<std::string> mail_to, smtp_url;
  std::optional<std::filesystem::path> smtp_auth_file;
};

int ParseIntInRange(std::string_view option, std::string_view text, int low, int high) {
  return static_cast<int>(ParseWholeNumber(option, text, static_cast<std::uint64_t>(low),
                                           static_cast<std::uint64_t>(high)));
}

// Declares the options of a single-date run on `app`: the day, the universe
// and the files beside the result, and the working folder.
void DeclareDayOptions(CommandLine& app, Options& options) {
  app.AddOption(
      "--slot", "N",
      [&options](const std::string& v) { options.slot = ParseIntInRange("--slot", v, 0, 300); },
      "screen daily calendar slot N (1-300; 0 = no date selected);\n"
      "default: the newest day of the reference instrument 1001");
  app.AddOption(
      "--date", "D", [&options](const std::string& v) { options.date = v; },
      "screen the trading day D, as YYYY-MM-DD, YYYYMMDD or YY/MM/DD");
  app.AddOption(
      "--category", "K",
      [&options](const std::string& v) {
        options.category = ParseIntInRange("--category", v, 0, 14);
      },
      "search universe category 0-14 (default 0, all instruments):\n"
      "1-12 and 14 a code table of the store, 13 a user list");
  app.AddOption(
      "--user-list", "NN",
      [&options](const std::string& v) {
        ParseIntInRange("--user-list", v, 1, 99);
        // The list number is at most two characters, as the window's field.
        if (v.size() > 2) throw UsageError("--user-list wants one or two digits");
        options.user_list = v;
      },
      "the user list of category 13: Myfund<NN>.txt in the store");
  AddTextOption(app, "--explain", "FILE", "file name", options.explain,
                "also write FILE, a CSV (UTF-8) with one row per instrument:\n"
                "the stage where it stopped and the values that decided it");
  AddTextOption(app, "--report", "FILE.html", "file name", options.report,
                "also write FILE, an HTML page that opens anywhere: the hits with\n"
                "their values and charts, or the stage counts when there are none;\n"
                "DIR/ (a folder, with its slash) names the page by the day screened:\n"
                "DIR/YYYY-MM-DD.html");
  AddTextOption(app, "--watchlist", "FILE", "file name", options.watchlist,
                "also write FILE, the hits and the watch list as a charting tool\n"
                "imports a watch list: sections ###HITS and ###WATCH, one TSE:CODE a line");
  AddWorkdirOption(app, options.workdir);
}

// Declares the options that screen a range of days on `app`: --history and
// --backtest with their first and last day.
void DeclareRangeOptions(CommandLine& app, Options& options) {
  AddTextOption(app, "--history", "DIR", "folder", options.history,
                "screen every day from --from to --to in one pass and write into the folder\n"
                "DIR (created when missing) DOVar7.YYYYMMDD.TXT for each day, history.csv\n"
                "(each hit with its episode and its returns after 1, 5, 10 and 20 days\n"
                "against the same day's universe and 1001), summary.csv, days.csv,\n"
                "events.csv, trades.csv (the simulated short), equity.csv, book.csv,\n"
                "skipped.csv and book_figures.csv (the short book) and\n"
                "report.html (an HTML page of all of it)");
  AddTextOption(app, "--backtest", "DIR", "folder", options.backtest,
                "screen every trading day from --from to --to that the working folder's\n"
                "market archive holds, each on the store that ended that day (as\n"
                "dovar7-import --end-date would have built it), and write into DIR what\n"
                "--history writes, the page with signals and excess returns per year");
  app.AddOption(
      "--from", "D", [&options](const std::string& v) { options.from = v; },
      "the first day of --history or --backtest, in any form of --date (default:\n"
      "the first day of the calendar or archive); a day that is no trading day\n"
      "moves to the next one");
  app.AddOption(
      "--to", "D", [&options](const std::string& v) { options.to = v; },
      "the last day of --history or --backtest, in any form of --date (default:\n"
      "the newest day of 1001, or of the archive; later days of the calendar may\n"
      "be given to --history); a day that is no trading day moves to the one\n"
      "before");
}

// The value of the threshold `name` given as its option: within its bounds
// (BoundsOfRule), which --vary takes too. Throws UsageError naming the option.
double ParseRuleValue(RuleName name, std::string_view text) {
  const RuleBounds bounds = BoundsOfRule(name);
  const std::string option = "--" + std::string(RuleNameText(name));
  if (bounds.whole) {
    return static_cast<double>(
        ParseIntInRange(option, text, static_cast<int>(bounds.low), static_cast<int>(bounds.high)));
  }
  return ParseDecimal(option, text, bounds.low, bounds.high);
}

// Declares the thresholds of the rule chain on `app`, for a single day and a
// range alike. Their bounds are those of AreValidRules.
void DeclareRuleOptions(CommandLine& app, Options& options) {
  app.AddOption(
      "--signal-line", "X",
      [&options](const std::string& v) {
        options.rules.signal_line = static_cast<float>(ParseRuleValue(RuleName::kSignalLine, v));
        options.rules_set.push_back(RuleName::kSignalLine);
      },
      "the least signal degree of last week (0-100, default 90); the watch list\n"
      "of the report starts 5 below it");
  app.AddOption(
      "--s-line", "X",
      [&options](const std::string& v) {
        options.rules.s_line = static_cast<float>(ParseRuleValue(RuleName::kSLine, v));
        options.rules_set.push_back(RuleName::kSLine);
      },
      "the least smoothed deviation S of last week after its peak, in per cent\n"
      "(0-1000, default 10)");
  app.AddOption(
      "--rising-months", "N",
      [&options](const std::string& v) {
        options.rules.rising_months = static_cast<int>(ParseRuleValue(RuleName::kRisingMonths, v));
        options.rules_set.push_back(RuleName::kRisingMonths);
      },
      "the months before the day's month that must each close above their open\n"
      "(1-12, default 3); the instrument needs N + 1 monthly bars before its month");
  app.AddOption(
      "--weekly-history", "N",
      [&options](const std::string& v) {
        options.rules.weekly_history =
            static_cast<int>(ParseRuleValue(RuleName::kWeeklyHistory, v));
        options.rules_set.push_back(RuleName::kWeeklyHistory);
      },
      "the weekly bars an instrument needs before the day's week (3-299, default 50)");
}

// Declares the filters of the hits on `app`, for a single day and a range
// alike: what a short seller can trade.
void DeclareFilterOptions(CommandLine& app, Options& options) {
  app.AddFlag("--shortable", options.filter.shortable_only,
              "keep only hits that can be shorted on standardized margin (貸借銘柄), as\n"
              "the market archive's instrument list says; one it says nothing of is left out");
  app.AddOption(
      "--min-turnover", "YEN",
      [&options](const std::string& v) {
        // Yen up to a hundred trillion, as the short book's amounts.
        options.filter.min_turnover = ParseDecimal("--min-turnover", v, 0, 1e14);
      },
      "keep only hits whose turnover (close x volume) averaged over the 20\n"
      "trading days up to the day is YEN or more");
  app.AddOption(
      "--sector", "CODES",
      [&options](const std::string& v) {
        std::optional<std::vector<std::string>> codes = ParseSectorCodes(v);
        if (!codes) {
          throw UsageError(
              "--sector wants 33-sector codes (0050-9050, 9999) separated by "
              "commas, such as 3650,3700, not \"" +
              v + "\"");
        }
        options.filter.sectors = std::move(*codes);
      },
      "keep only hits of these 33-sector codes, comma-separated (3650 電気機器,\n"
      "3700 輸送用機器 ...), as the market archive's instrument list says");
}

// Declares the options of a rule study: the grid of variants of a backtest
// and its walk forward.
void DeclareStudyOptions(CommandLine& app, Options& options) {
  app.AddRepeatedOption(
      "--vary", "NAME=V1,V2,...",
      [&options](const std::string& v) {
        try {
          options.variations.push_back(ParseVariation(v));
        } catch (const Error& e) {
          throw UsageError(e.what());
        }
      },
      "with --backtest: run a variant for each value of the threshold NAME\n"
      "(signal-line, s-line, rising-months, weekly-history); given again for\n"
      "another threshold, every combination (at most 64), in one pass. Writes\n"
      "DIR/variants.csv, DIR/report.html and each variant's files in\n"
      "DIR/variants/NAME-VALUE_.../");
  app.AddOption(
      "--walk-forward", "IN:OUT",
      [&options](const std::string& v) {
        const std::size_t colon = v.find(':');
        if (colon == std::string::npos) {
          throw UsageError("--walk-forward wants IN:OUT in years, such as 3:1");
        }
        options.walk_years = {ParseIntInRange("--walk-forward", v.substr(0, colon), 1, 50),
                              ParseIntInRange("--walk-forward", v.substr(colon + 1), 1, 50)};
      },
      "with --vary: at each step choose the variant best over IN years and\n"
      "keep its next OUT years; the chained years are the honest result");
  app.AddOption(
      "--criterion", "NAME",
      [&options](const std::string& v) {
        options.criterion = WalkCriterionOfName(v);
        if (!options.criterion) {
          throw UsageError("--criterion wants sharpe, sortino or cagr, not \"" + v + "\"");
        }
      },
      "what --walk-forward chooses by: the book's sharpe (default), sortino\n"
      "or cagr over the in-sample years");
}

// Declares the options of the track record that a range of days writes: the
// episodes and the simulated short.
void DeclareTrackRecordOptions(CommandLine& app, Options& options) {
  app.AddOption(
      "--episode-gap", "G",
      [&options](const std::string& v) {
        options.episode_gap = ParseIntInRange("--episode-gap", v, 1, 300);
        options.track_record_set = true;
      },
      "hits of one stock less than G trading days apart are one episode,\n"
      "whose first hit is the signal (default 10)");
  app.AddOption(
      "--hold", "H",
      [&options](const std::string& v) {
        options.short_settings.hold = ParseIntInRange("--hold", v, 1, 250);
        options.track_record_set = true;
      },
      "the simulated short of each signal is bought back at the close H trading\n"
      "days after the signal day (default 10)");
  app.AddOption(
      "--stop", "S",
      [&options](const std::string& v) {
        options.short_settings.stop = ParseDecimal("--stop", v, 0.01, 1000);
        options.track_record_set = true;
      },
      "... or earlier at a stop S per cent above the entry (default 10)");
  app.AddOption(
      "--cost-bps", "BPS",
      [&options](const std::string& v) {
        options.short_settings.cost_bps = ParseDecimal("--cost-bps", v, 0, 1000);
        options.track_record_set = true;
      },
      "commission and slippage of the short per side, in basis points (default 10)");
  app.AddOption(
      "--borrow-rate", "P",
      [&options](const std::string& v) {
        options.short_settings.borrow_rate = ParseDecimal("--borrow-rate", v, 0, 100);
        options.track_record_set = true;
      },
      "the cost of borrowing the shares, per cent a year of the entry (default 1.1)");
}

// Declares the options of the short book: the account that runs the signals'
// shorts with capital, whole lots and margin, and the files of its charges.
void DeclareBookOptions(CommandLine& app, Options& options) {
  // Yen up to a hundred trillion: far beyond any account, and exact in a double.
  constexpr double kMostYen = 1e14;
  app.AddOption(
      "--capital", "YEN",
      [&options](const std::string& v) {
        options.book_settings.capital = ParseDecimal("--capital", v, 1, kMostYen);
        options.track_record_set = true;
      },
      "the short book's capital at the start, in yen (default 10,000,000)");
  app.AddOption(
      "--size-yen", "YEN",
      [&options](const std::string& v) {
        options.book_settings.size_yen = ParseDecimal("--size-yen", v, 1, kMostYen);
        options.track_record_set = true;
      },
      "the size of each new short in yen, before rounding down to whole lots");
  app.AddOption(
      "--size-fraction", "F",
      [&options](const std::string& v) {
        options.book_settings.size_fraction = ParseDecimal("--size-fraction", v, 0.0001, 1);
        options.size_fraction_set = true;
        options.track_record_set = true;
      },
      "... or this share of the equity at the previous close (0.0001-1, default\n"
      "0.1); give --size-yen or --size-fraction, not both");
  app.AddOption(
      "--max-positions", "N",
      [&options](const std::string& v) {
        options.book_settings.max_positions = ParseIntInRange("--max-positions", v, 1, 10000);
        options.track_record_set = true;
      },
      "the most shorts the book holds at once; a signal beyond them is skipped\n"
      "(default 10)");
  app.AddOption(
      "--commission-min", "YEN",
      [&options](const std::string& v) {
        options.book_settings.commission_min_yen = ParseDecimal("--commission-min", v, 0, kMostYen);
        options.track_record_set = true;
      },
      "the least commission of one order of the book, in yen (default 0)");
  app.AddOption(
      "--dividends", "FILE",
      [&options](const std::string& v) {
        if (v.empty()) throw UsageError("--dividends needs a file name");
        options.dividends = v;
        options.track_record_set = true;
      },
      "a CSV of code, ex-date, yen per share: a short held across the ex-date\n"
      "pays the dividend (default: none charged)");
  app.AddOption(
      "--lending-fees", "FILE",
      [&options](const std::string& v) {
        if (v.empty()) throw UsageError("--lending-fees needs a file name");
        options.lending_fees = v;
        options.track_record_set = true;
      },
      "a CSV of code, date, yen per share (逆日歩): a short open at that day's\n"
      "close pays it (default: none charged)");
}

// Declares the options that deliver a single day's news: the desktop
// notification and the mail.
void DeclareNewsOptions(CommandLine& app, Options& options) {
  app.AddFlag("--notify", options.notify,
              "after the run, show a desktop notification naming the new hits (not\n"
              "hits of the trading day before) and the hits in the user lists");
  AddTextOption(app, "--mail", "TO", "mail address", options.mail_to,
                "after the run, mail the same to TO, with the page of --report attached;\n"
                "needs --smtp");
  AddTextOption(app, "--smtp", "URL", "server URL", options.smtp_url,
                "the server of --mail: smtp://HOST:587 (STARTTLS, required unless the\n"
                "server is this machine) or smtps://HOST:465");
  AddTextOption(app, "--smtp-auth-file", "F", "file name", options.smtp_auth_file,
                "the user and password of --smtp on two lines, in a file only you can\n"
                "read (default: ~/.config/dovar7/mail when present; none: no login)");
}

// The news options belong to a single day's run, and a mail to a server.
void CheckNewsOptions(const Options& options) {
  const bool ranged = options.history || options.backtest;
  if (ranged && (options.notify || options.mail_to)) {
    throw UsageError(std::string(options.notify ? "--notify" : "--mail") +
                     " tells of a single day's run, not of --history or --backtest");
  }
  if (options.mail_to && !options.smtp_url) throw UsageError("--mail needs --smtp URL");
  if (!options.mail_to && (options.smtp_url || options.smtp_auth_file)) {
    throw UsageError(std::string(options.smtp_url ? "--smtp" : "--smtp-auth-file") +
                     " needs --mail TO");
  }
  if (options.smtp_url) {
    std::string why;
    if (!PlanSmtp(*options.smtp_url, why)) throw UsageError(why);
  }
}

// Declares every option of dovar7-cli on `app`, each storing into `options`,
// in the order the help lists them. Checks that involve more than one option
// are in CheckOptions.
void DeclareOptions(CommandLine& app, Options& options) {
  DeclareDayOptions(app, options);
  DeclareRuleOptions(app, options);
  DeclareFilterOptions(app, options);
  DeclareRangeOptions(app, options);
  DeclareStudyOptions(app, options);
  DeclareTrackRecordOptions(app, options);
  DeclareBookOptions(app, options);
  DeclareNewsOptions(app, options);
  app.AddFlag("-q,--quiet", options.quiet, "print nothing but errors and warnings");
  app.AddFlag("--version", options.version, "show the version and exit");
}

void CheckOptions(const Options& options, const ParsedCommandLine& parsed) {
  if (!parsed.operands.empty()) throw UsageError("unexpected \"" + parsed.operands[0] + "\"");
  if (options.slot && options.date) throw UsageError("give --slot or --date, not both");
  if (options.history && options.backtest)
    throw UsageError("give --history or --backtest, not both");
  const char* const range = options.history ? "--history" : "--backtest";
  if ((options.history || options.backtest) && (options.slot || options.date || options.explain)) {
    throw UsageError(std::string(range) + " screens a range of days: give --from and --to, not " +
                     std::string(options.slot   ? "--slot"
                                 : options.date ? "--date"
                                                : "--explain"));
  }
  if ((options.history || options.backtest) && options.watchlist) {
    throw UsageError(std::string(range) + " screens a range of days; --watchlist is for one day");
  }
  if ((options.history || options.backtest) && options.report) {
    throw UsageError(std::string(range) +
                     " writes its report as DIR/report.html; --report is for one day");
  }
  const bool ranged = options.history || options.backtest;
  if (!ranged && (options.from || options.to)) {
    throw UsageError(std::string(options.from ? "--from" : "--to") +
                     " needs --history DIR or --backtest DIR");
  }
  if (!ranged && options.track_record_set) {
    throw UsageError(
        "--episode-gap, --hold, --stop, --cost-bps, --borrow-rate and the short book's options "
        "need --history DIR or --backtest DIR");
  }
  if (!options.variations.empty() && !options.backtest) {
    throw UsageError("--vary needs --backtest DIR");
  }
  if ((options.walk_years || options.criterion) && options.variations.empty()) {
    throw UsageError(std::string(options.walk_years ? "--walk-forward" : "--criterion") +
                     " needs --backtest DIR with --vary");
  }
  if (options.criterion && !options.walk_years) {
    throw UsageError("--criterion needs --walk-forward IN:OUT");
  }
  for (const Variation& v : options.variations) {
    if (std::find(options.rules_set.begin(), options.rules_set.end(), v.name) !=
        options.rules_set.end()) {
      throw UsageError("give --" + std::string(RuleNameText(v.name)) + " or --vary " +
                       std::string(RuleNameText(v.name)) + "=..., not both");
    }
  }
  if (!options.variations.empty()) {
    try {
      VariantGrid(options.rules, options.variations);
    } catch (const Error& e) {
      throw UsageError(e.what());
    }
  }
  if (options.book_settings.size_yen && options.size_fraction_set) {
    throw UsageError("give --size-yen or --size-fraction, not both");
  }
  if (options.category == kUserListCategory && options.user_list.empty()) {
    throw UsageError("category 13 needs --user-list NN");
  }
  CheckNewsOptions(options);
}

// Returns the list index of the trading day `text` names (ParseDayText), or,
// as `nearest` says, of the nearest trading day on one side of it. Throws
// UsageError naming the calendar's first and last day when there is none.
int FindDay(std::string_view text, const CalendarTables& calendar, Nearest nearest) {
  const FoundDay found = FindCalendarDay(text, calendar, nearest);
  if (!found.found) throw UsageError(found.missing);
  return static_cast<int>(found.index);
}

// The date of list index `index` as messages write it: YYYY-MM-DD.
std::string DateOfIndex(const CalendarTables& calendar, int index) {
  return IsoDate(calendar.day_date[static_cast<std::size_t>(index) + 1]);
}

// Says on `err` that the day `asked` of `option` is no trading day (`of`: of
// what), so that the `range` (history or backtest) starts (kLater) or ends
// (kEarlier) on `day`.
void WarnNoTradingDay(std::ostream& err, const char* option, std::int32_t asked,
                      std::string_view of, std::string_view range, Nearest nearest,
                      std::int32_t day) {
  err << "dovar7-cli: warning: " << option << " " << IsoDate(asked) << " is no trading day" << of
      << "; the " << range << " " << (nearest == Nearest::kLater ? "starts" : "ends") << " on "
      << IsoDate(day) << "\n";
}

// Returns the list index of the bound `text` of --from (kLater) or --to
// (kEarlier) and says on `err` when it is no trading day.
int FindHistoryBound(const char* option, const std::string& text, const CalendarTables& calendar,
                     Nearest nearest, std::ostream& err) {
  const FoundDay found = FindCalendarDay(text, calendar, nearest);
  if (!found.found) throw UsageError(found.missing);
  if (!found.exact) {
    WarnNoTradingDay(err, option, *ParseDayText(text), "", "history", nearest,
                     calendar.day_date[found.index + 1]);
  }
  return static_cast<int>(found.index);
}

// The index into `days` of the bound `text` of --from (kLater) or --to
// (kEarlier) of a backtest; says on `err` when it is no trading day of the
// archive. Throws UsageError when the archive has none on that side.
std::size_t FindBacktestBound(const char* option, const std::string& text,
                              const std::vector<std::int32_t>& days, Nearest nearest,
                              std::ostream& err) {
  const std::optional<std::int32_t> date = ParseDayText(text);
  if (!date) throw UsageError(std::string(option) + " wants a day, not \"" + text + "\"");
  const FoundDay found = FindArchiveDay(*date, days, nearest);
  if (!found.found) throw UsageError(found.missing);
  if (!found.exact) {
    WarnNoTradingDay(err, option, *date, " of the archive", "backtest", nearest, days[found.index]);
  }
  return found.index;
}

// The charges of the short book from the files of --dividends and
// --lending-fees, read before any day is screened so that a file that cannot
// be read stops the command at once. Throws the errors of ReadChargeFile.
BookCharges ReadBookCharges(const Options& options) {
  BookCharges charges;
  if (options.dividends) {
    charges.dividends = ReadChargeFile(*options.dividends);
    charges.dividends_given = true;
  }
  if (options.lending_fees) {
    charges.lending_fees = ReadChargeFile(*options.lending_fees);
    charges.lending_fees_given = true;
  }
  return charges;
}

// `--backtest DIR` on the working folder's market archive.
int RunBacktestOption(const Options& options, Session& session,
                      const std::filesystem::path& working_dir, std::ostream& err,
                      bool err_is_terminal, FileSystem& file_system) {
  const std::filesystem::path archive_path = MarketArchive::PathIn(working_dir);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archive_path, ec)) {
    err << "dovar7-cli: --backtest needs the working folder's market archive " << kArchiveFileName
        << ", and " << working_dir.string()
        << " has none: its store comes from another source. dovar7-import makes one from the "
           "data service's daily files: dovar7-import --daily FILE... --listing FILE --out "
           "FOLDER, then dovar7-cli --workdir FOLDER --backtest DIR\n";
    return 1;
  }
  MarketArchive archive(archive_path, MarketArchive::Mode::kRead);
  archive.HoldSnapshot();
  StoreTimeline timeline(archive);
  const std::vector<std::int32_t>& days = timeline.days();
  if (days.empty()) throw UsageError(archive_path.string() + " holds no trading day");
  BacktestRequest request;
  request.first_day =
      options.from
          ? FindBacktestBound("--from", *options.from, days, Nearest::kLater, err)
          : static_cast<std::size_t>(std::lower_bound(days.begin(), days.end(), kFirstNewestDay) -
                                     days.begin());
  request.last_day = options.to
                         ? FindBacktestBound("--to", *options.to, days, Nearest::kEarlier, err)
                         : days.size() - 1;
  if (request.first_day >= days.size() || days[request.first_day] < kFirstNewestDay) {
    throw UsageError("the store's calendars (two-digit years) cannot end before " +
                     IsoDate(kFirstNewestDay) + ": give --from " + IsoDate(kFirstNewestDay) +
                     " or later");
  }
  if (request.first_day > request.last_day) {
    throw UsageError("the backtest would start on " + IsoDate(days[request.first_day]) +
                     ", after its last day " + IsoDate(days[request.last_day]));
  }
  request.universe = {options.category, options.user_list};
  request.rules = options.rules;
  request.filter = options.filter;
  request.episode_gap = options.episode_gap;
  request.short_settings = options.short_settings;
  request.book_settings = options.book_settings;
  request.charges = ReadBookCharges(options);
  if (!options.variations.empty()) {
    StudyRequest study;
    study.variations = options.variations;
    study.variants = VariantGrid(options.rules, options.variations);
    study.walk_years = options.walk_years;
    study.criterion = options.criterion.value_or(WalkCriterion::kSharpe);
    return RunStudyCommand(session, timeline, request, study, *options.backtest,
                           ReadMarketNotes(session, working_dir), options.quiet, err,
                           err_is_terminal, file_system);
  }
  return RunBacktestCommand(session, timeline, request, *options.backtest,
                            ReadMarketNotes(session, working_dir), options.quiet, err,
                            err_is_terminal, file_system);
}

// Prints the run's status lines. On a terminal, the progress lines (1 and 2)
// share one line that is rewritten at most every 50 ms; every hit gets a line.
class CliObserver : public RunObserver {
 public:
  CliObserver(std::ostream& err, bool terminal, bool quiet)
      : err_(err),
        terminal_(terminal),
        quiet_(quiet),
        progress_(err, std::chrono::milliseconds(50)) {}

  void ShowStatus(StatusLine line, std::string_view text) override {
    if (quiet_) return;
    if (line == StatusLine::kSearchDate) {
      date_line_ = std::string(text);
    } else if (line == StatusLine::kLatestHit) {
      ClearProgress();
      err_ << text << "\n";
    } else if (terminal_ && (line == StatusLine::kRecordCount || line == StatusLine::kInstrument)) {
      status_[line == StatusLine::kRecordCount ? 0 : 1] = std::string(text);
      if (!progress_.Due()) return;
      progress_.Draw(date_line_ + "  " + status_[0] + "  " + status_[1]);
    }
  }

  bool ShowsStatus(StatusLine line) const override {
    if (quiet_) return false;
    if (line == StatusLine::kRecordCount || line == StatusLine::kInstrument) return terminal_;
    return line != StatusLine::kHitCount;
  }

  void ShowMessage(std::string_view title, std::string_view text) override {
    progress_.PrintMessage(title, text);
  }

  bool Yield() override { return true; }

  void ClearProgress() { progress_.Clear(); }

 private:
  std::ostream& err_;
  bool terminal_;
  bool quiet_;
  ProgressLine progress_;
  std::string date_line_;
  std::string status_[2];
};

// Names the thresholds of a run that departs from the classic screen, so that
// its output says which screen made it.
void PrintRules(std::ostream& err, const RuleParameters& rules) {
  err << "dovar7-cli: rules: signal line " << rules.signal_line << ", S line " << rules.s_line
      << ", " << rules.rising_months << " rising month" << (rules.rising_months == 1 ? "" : "s")
      << ", " << rules.weekly_history << " weekly bars (classic: " << kLeastSignalDegree << ", "
      << kLeastPeakS << ", " << kRuleMonths << ", " << kLeastWeeksOfHistory << ")\n";
}

void PrintError(std::ostream& err, const Error& e) {
  if (e.wording() == Wording::kPlain) {
    err << "dovar7-cli: " << e.what() << "\n";
    return;
  }
  err << "dovar7-cli: エラー番号 " << e.number() << ": " << e.description();
  if (!e.detail().empty()) err << " " << e.detail();
  if (!e.path().empty()) err << " (" << e.path().string() << ")";
  err << "\n";
}

// `--history DIR` on the store of the working folder `working_dir`, whose
// calendar is loaded into `session` and whose newest day of 1001 is
// list.selected.
int RunHistoryOption(const Options& options, Session& session, const DateList& list,
                     const std::filesystem::path& working_dir, std::ostream& err,
                     bool err_is_terminal, FileSystem& file_system) {
  HistoryRequest history;
  history.first_index = options.from ? FindHistoryBound("--from", *options.from, session.calendar,
                                                        Nearest::kLater, err)
                                     : 0;
  history.last_index =
      options.to ? FindHistoryBound("--to", *options.to, session.calendar, Nearest::kEarlier, err)
                 : list.selected;
  if (history.last_index < 0) {
    throw UsageError("the reference instrument 1001 has no bars: give --to D");
  }
  if (history.first_index > history.last_index) {
    throw UsageError("the history would start on " +
                     DateOfIndex(session.calendar, history.first_index) + ", after its last day " +
                     DateOfIndex(session.calendar, history.last_index));
  }
  if (const auto late = AfterNewestBar(session.calendar, list.selected, history.first_index)) {
    // As for a single day: the store was not refreshed yet.
    err << "dovar7-cli: warning: no instrument has a bar from " << IsoDate(late->day) << " to "
        << DateOfIndex(session.calendar, history.last_index) << "; the newest bar of 1001 is on "
        << IsoDate(late->newest) << "\n";
  }
  history.universe = {options.category, options.user_list};
  history.first_bar_day = ArchivedFirstDay(working_dir);
  history.rules = options.rules;
  history.filter = options.filter;
  history.episode_gap = options.episode_gap;
  history.short_settings = options.short_settings;
  history.book_settings = options.book_settings;
  history.charges = ReadBookCharges(options);
  return RunHistoryCommand(session, history, *options.history,
                           ReadMarketNotes(session, working_dir), options.quiet, err,
                           err_is_terminal, file_system);
}

// Tells of the run `result` of `request` as --notify and --mail ask: the new
// hits (against the trading day before, screened again without writing a
// file; `carried_last_bar` as the run started) and those among the user
// lists. A delivery that fails is a warning on `err`, never a failed run.
void DeliverEveningNews(const Options& options, const Session& session, const RunRequest& request,
                        const RunResult& result, float carried_last_bar,
                        const std::filesystem::path& report_path, std::ostream& err) {
  if (!options.notify && !options.mail_to) return;
  EveningNews news;
  try {
    news = NewsOfRun(session, request, result, carried_last_bar);
  } catch (const Error& e) {
    // The day's files are written: a bar file of the day before that cannot
    // be read costs the news, not the run.
    err << "dovar7-cli: warning: no news of the day: " << e.what() << "\n";
    return;
  }
  if (options.notify) {
    if (const std::optional<std::string> why = SendDesktopNotification(news.title, news.body)) {
      err << "dovar7-cli: warning: no desktop notification: " << *why << "\n";
    }
  }
  if (options.mail_to) {
    MailRequest mail;
    mail.to = *options.mail_to;
    mail.smtp_url = *options.smtp_url;
    mail.attachment = report_path;
    const std::filesystem::path auth =
        options.smtp_auth_file ? *options.smtp_auth_file : DefaultMailCredentialsPath();
    std::error_code ec;
    if (options.smtp_auth_file || (!auth.empty() && std::filesystem::exists(auth, ec))) {
      std::string why;
      mail.credentials = ReadMailCredentials(auth, why);
      if (!mail.credentials) {
        err << "dovar7-cli: warning: no mail sent: " << why << "\n";
        return;
      }
    }
    if (const std::optional<std::string> why = SendEveningMail(mail, news)) {
      err << "dovar7-cli: warning: no mail sent: " << *why << "\n";
    } else if (!options.quiet) {
      err << "mail sent to " << mail.to << "\n";
    }
  }
}

// The single-date run: screens the day of --slot or --date (default: the
// newest day of 1001, list.selected) and writes the result file into
// `working_dir`, with the --explain and --report files where given.
int RunOneDay(const Options& options, Session& session, const DateList& list,
              const std::filesystem::path& working_dir, CliObserver& observer, std::ostream& err,
              FileSystem& file_system) {
  RunRequest request;
  request.selected_index = list.selected;
  if (options.slot) request.selected_index = *options.slot - 1;
  if (options.date) {
    request.selected_index = FindDay(*options.date, session.calendar, Nearest::kNone);
  }
  request.universe = {options.category, options.user_list};
  request.rules = options.rules;
  request.filter = options.filter;
  if (const auto late = AfterNewestBar(session.calendar, list.selected, request.selected_index)) {
    // The store was not refreshed yet, and the empty result means nothing.
    err << "dovar7-cli: warning: no instrument has a bar on " << IsoDate(late->day)
        << "; the newest bar of 1001 is on " << IsoDate(late->newest) << "\n";
  }

  ExplainCsv explain;
  ExplainSink* explain_sink = options.explain ? &explain : nullptr;
  WatchListCollector watchlist(WatchDegree(options.rules.signal_line), explain_sink);
  if (options.watchlist) explain_sink = &watchlist;
  // The report's series (and what it says of the market) are kept only when
  // a report is asked for.
  ReportCollector report(session.calendar, explain_sink,
                         options.report ? ReadMarketNotes(session, working_dir) : MarketNotes{},
                         options.rules);
  if (options.report) explain_sink = &report;
  const float carried_last_bar = session.bars.last_bar;
  const RunResult result =
      RunScreening(session, request, observer, explain_sink, options.report ? &report : nullptr);
  observer.ClearProgress();
  if (result.universe_error) {
    // The builder has shown its message; the earlier result stays as it was.
    PrintError(err, *result.universe_error);
    return 1;
  }
  RunFiles files;
  files.result = working_dir / kResultFileName;
  if (options.explain) {
    files.explain = &explain;
    files.explain_path = *options.explain;
  }
  std::filesystem::path report_path;
  if (options.report) {
    report_path = *options.report;
    if (options.report->ends_with('/')) {
      // Named by the day screened, not by the clock: an evening that ran
      // late or a day screened again keeps its name.
      report_path /=
          (request.selected_index < 0 ? std::string("no-day")
                                      : DateOfIndex(session.calendar, request.selected_index)) +
          ".html";
    }
    files.report = &report;
    files.report_path = report_path;
  }
  WriteRunFiles(files, result, request.universe, file_system);
  // Beside the run's files, not among them: the list is the user's to take
  // elsewhere, and an old one is of no harm next to a new result.
  if (options.watchlist) watchlist.Write(*options.watchlist, result, file_system);
  if (result.left_out_unknown_borrowability > 0) {
    err << "dovar7-cli: warning: --shortable left out " << result.left_out_unknown_borrowability
        << " hit" << (result.left_out_unknown_borrowability == 1 ? "" : "s")
        << " whose borrowability the market archive does not say\n";
  }
  if (!options.quiet) {
    const std::string date = request.selected_index < 0
                                 ? "no day"
                                 : DateOfIndex(session.calendar, request.selected_index);
    err << kResultFileName << ": " << result.hits.size() << " hit"
        << (result.hits.size() == 1 ? "" : "s") << " on " << date << " (daily slot "
        << request.selected_index + 1 << ", " << static_cast<long long>(result.record_count)
        << " instruments screened)\n";
    if (!options.filter.empty()) {
      err << "filters left out " << result.left_out << " instrument"
          << (result.left_out == 1 ? "" : "s") << " that passed the rules\n";
    }
    if (options.report) {
      // Named whole, so that it can be opened from wherever the line is read.
      std::error_code ec;
      const std::filesystem::path page = std::filesystem::absolute(report_path, ec);
      err << "report written to " << (ec ? report_path : page).string() << "\n";
    }
  }
  DeliverEveningNews(options, session, request, result, carried_last_bar, report_path, err);
  return 0;
}

// Reads the command line into `options`. Returns the exit status when the
// program ends here: 0 with the help printed on `out`, 2 with a wrong option
// reported on `err`.
std::optional<int> ReadCommandLine(CommandLine& app, Options& options, int argc,
                                   const char* const* argv, std::ostream& out, std::ostream& err) {
  try {
    const ParsedCommandLine parsed = app.Parse(argc, argv);
    if (parsed.help) {
      out << app.Help();
      return 0;
    }
    CheckOptions(options, parsed);
  } catch (const UsageError& e) {
    err << "dovar7-cli: " << e.what() << "\nTry 'dovar7-cli --help' for more information.\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool err_is_terminal, FileSystem& file_system) {
  Options options;
  CommandLine app("dovar7-cli", kDescription, "dovar7-cli [OPTION]...");
  app.SetFooter(kFooter);
  DeclareOptions(app, options);
  if (const std::optional<int> status = ReadCommandLine(app, options, argc, argv, out, err)) {
    return *status;
  }
  if (options.version) {
    out << "dovar7-cli " << DOVAR7_VERSION << "\n";
    return 0;
  }
  CliObserver observer(err, err_is_terminal, options.quiet);
  if (!options.quiet && options.rules != RuleParameters{}) PrintRules(err, options.rules);
  try {
    Session session;
    const std::filesystem::path working_dir =
        options.workdir ? *options.workdir
                        : WithFilesystemErrors([] { return std::filesystem::current_path(); });
    ReadStartupFiles(session, working_dir);
    if (options.filter.NeedsDetails() && session.details.empty()) {
      throw UsageError(std::string(options.filter.shortable_only ? "--shortable" : "--sector") +
                       " needs the instrument details (borrowability, sector) that the market "
                       "archive keeps from the data service's instrument list, and " +
                       working_dir.string() + " has none");
    }
    // A backtest reads the archive, not the store, which may be refreshed meanwhile.
    if (options.backtest) {
      return RunBacktestOption(options, session, working_dir, err, err_is_terminal, file_system);
    }
    const StoreLock lock(session.data_path);
    // Under the store's lock, which every run writing into this working
    // folder holds: the files a run killed while renaming left go into place.
    CompleteFileBatch(working_dir, file_system);
    const DateList list = LoadStartupCalendar(session);
    if (options.history) {
      return RunHistoryOption(options, session, list, working_dir, err, err_is_terminal,
                              file_system);
    }
    return RunOneDay(options, session, list, working_dir, observer, err, file_system);
  } catch (const UsageError& e) {
    observer.ClearProgress();
    err << "dovar7-cli: " << e.what() << "\n";
    return 2;
  } catch (const Error& e) {
    observer.ClearProgress();
    PrintError(err, e);
    return 1;
  } catch (const std::bad_alloc& e) {
    // No memory: reported as an error is, never an abort.
    observer.ClearProgress();
    err << "dovar7-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace dovar7
