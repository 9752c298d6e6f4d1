/*
 * Runs the history, backtest and rule-study commands of the command line. Each command holds
 * SIGINT and SIGTERM pending and builds an observer that draws progress to the error stream and
 * tells the run to stop once a stop signal waits. It then makes and locks the output folder,
 * completes a file batch a kill left half done, removes stale temporaries, runs the work and
 * writes its files. A stopped run or a failed write prints "stopped; nothing written" and returns
 * kInterruptedStatus. Otherwise, unless quiet, a summary built by the Cell, Yen, FiguresText and
 * BookText helpers goes to the error stream.
 */
#include "cli/history_cli.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "cli/progress_line.h"
#include "history/history_files.h"
#include "history/short_book.h"
#include "history/track_record.h"
#include "history/verdict.h"
#include "report/history_report.h"
#include "report/report_page.h"
#include "report/study_report.h"
#include "util/civil_date.h"
#include "util/file_bytes.h"

namespace dovar7 {
namespace {

// Holds SIGINT and SIGTERM pending while it lives, so that the work can stop
// between two records or two files instead of dying inside a write. A signal
// that arrived is taken off when it ends.
class HeldStopSignals {
 public:
  // Blocks both signals for the calling thread and keeps the earlier mask in previous_. A signal
  // that arrives meanwhile stays pending instead of running its handler or its default action.
  HeldStopSignals() {
    sigemptyset(&held_);
    sigaddset(&held_, SIGINT);
    sigaddset(&held_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held_, &previous_);
  }
  ~HeldStopSignals() {
    // A zero timeout makes sigtimedwait return at once. The loop takes off each pending stop
    // signal before the mask is restored, so that unblocking does not then deliver a stop the work
    // has already seen through Yield.
    const timespec no_wait{};
    while (Pending()) sigtimedwait(&held_, nullptr, &no_wait);
    // Restoring the saved mask, rather than unblocking the two signals, keeps any mask that was in
    // force before this object.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  // Copying is deleted because each copy would restore the mask when destroyed, and the observers
  // keep a reference to this one object.
  HeldStopSignals(const HeldStopSignals&) = delete;
  HeldStopSignals& operator=(const HeldStopSignals&) = delete;

  // Reads the signals waiting for this thread or process. The result is true once either stop
  // signal arrived while blocked; sigismember returns 1 for a member.
  bool Pending() const {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
  }

 private:
  sigset_t held_{}, previous_{};
};

// Progress of a history run: one redrawn line naming the search date and the instruments done. It
// is drawn only when the error stream is a terminal and the run is not quiet. Messages are printed
// either way.
class HistoryCliObserver : public HistoryObserver {
 public:
  HistoryCliObserver(std::ostream& err, bool terminal, bool quiet, const HeldStopSignals& signals)
      : progress_(err, std::chrono::milliseconds(100)),
        shows_(terminal && !quiet),
        signals_(signals) {}

  // Only the search-date status is kept, as the prefix of the progress line; every other status
  // line is dropped.
  void ShowStatus(StatusLine line, std::string_view text) override {
    if (line == StatusLine::kSearchDate) range_ = std::string(text);
  }

  void ShowMessage(std::string_view title, std::string_view text) override {
    progress_.PrintMessage(title, text);
  }

  // Returning false asks the run to stop, so any stop signal held pending ends the work at the
  // run's next check.
  bool Yield() override { return !signals_.Pending(); }

  // Worked example: the clock starts at record 1, and at record 11 of 101 five seconds have
  // passed. Then left = 5 / 10 * 90 = 45, and the line ends "あと約 45 秒". The + 0.5 rounds to the
  // nearest second.
  void ShowProgress(double done, double total) override {
    if (!shows_ || !progress_.Due(done >= total)) return;
    const auto now = std::chrono::steady_clock::now();
    // The clock starts only on a call for record 0 or 1 that gets past the Due gate above.
    if (done <= 1) start_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string estimate;
    // There is no estimate before the second record or on the last one. The elapsed time covers
    // done - 1 records and is scaled to the total - done that remain.
    if (done >= 2 && done < total) {
      const double left = elapsed / (done - 1) * (total - done);
      estimate = "  あと約 " + std::to_string(static_cast<long long>(left + 0.5)) + " 秒";
    }
    progress_.Draw(range_ + "  銘柄数: " + std::to_string(static_cast<long long>(done)) + "/" +
                   std::to_string(static_cast<long long>(total)) + estimate);
  }

  void ClearProgress() { progress_.Clear(); }

 private:
  ProgressLine progress_;
  bool shows_;
  // A reference, so the HeldStopSignals must outlive this observer. In each command both are
  // locals, with the signals declared first.
  const HeldStopSignals& signals_;
  std::string range_;
  std::chrono::steady_clock::time_point start_{};
};

// The progress of a backtest: on a terminal a line redrawn with the day and
// an estimate of the time left; elsewhere a line at the end of each year.
class BacktestCliObserver : public BacktestObserver {
 public:
  // `variants`: the rule study's variants walked at once; 1 for a backtest.
  BacktestCliObserver(std::ostream& err, bool terminal, bool quiet, const HeldStopSignals& signals,
                      std::size_t variants = 1)
      : err_(err),
        progress_(err, std::chrono::milliseconds(100)),
        terminal_(terminal),
        quiet_(quiet),
        signals_(signals),
        variants_(variants) {}

  void ShowStatus(StatusLine, std::string_view) override {}
  bool ShowsStatus(StatusLine) const override { return false; }
  void ShowMessage(std::string_view title, std::string_view text) override {
    progress_.PrintMessage(title, text);
  }
  bool Yield() override { return !signals_.Pending(); }

  // Dates are YYYYMMDD integers, so date / 10000 is the year (20240104 gives 2024). year_end is
  // true when that year differs from the previous call's, and so on the first day of each new
  // year.
  void ShowDay(std::size_t done, std::size_t total, std::int32_t date) override {
    if (quiet_) return;
    const bool year_end = date / 10000 != year_;
    year_ = date / 10000;
    // The estimate goes by the days after the first, whose time holds the
    // passing of the archive's earlier years.
    const auto now = std::chrono::steady_clock::now();
    // Unlike the history observer, the clock resets here on every call with done of 1 or less,
    // before any drawing gate.
    if (done <= 1) start_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string text = "検索日付：" + IsoDate(date) + "  日数: " + std::to_string(done) + "/" +
                       std::to_string(total);
    if (variants_ > 1) text += "  閾値の組: " + std::to_string(variants_);
    if (done >= 2 && done < total) {
      // Worked example: on day 101 of 251, after 50 seconds, left = 50 / 100 * 150 = 75 seconds.
      const double left =
          elapsed / static_cast<double>(done - 1) * static_cast<double>(total - done);
      text += "  あと約 " + std::to_string(static_cast<long long>(left + 0.5)) + " 秒";
    }
    // On a terminal each redraw goes through Due, which is told whether this is the last day.
    // Elsewhere a line is printed on the first day of each year and on the last day.
    if (terminal_) {
      if (progress_.Due(done >= total)) progress_.Draw(text);
    } else if (year_end || done == total) {
      // With more than one variant the line is labelled as a rule study.
      err_ << "dovar7-cli: " << (variants_ > 1 ? "rule study" : "backtest") << ": " << text << "\n";
    }
  }

  void ClearProgress() { progress_.Clear(); }

 private:
  std::ostream& err_;
  ProgressLine progress_;
  bool terminal_, quiet_;
  const HeldStopSignals& signals_;
  std::chrono::steady_clock::time_point start_{};
  // Starts at 0, which matches no date's year, so the first day always counts as a new year.
  std::int32_t year_ = 0;
  std::size_t variants_;
};

// Two decimals followed by `suffix`, and "-" without a value. For example, 3.14159 with "%" gives
// "3.14%".
std::string Cell(const std::optional<double>& x, const char* suffix = "") {
  if (!x) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%s", *x, suffix);
  return text;
}

// "-1.23 [-2.10, -0.35]"; "-" without a value.
std::string IntervalCell(const std::optional<MeanInterval>& x) {
  if (!x) return "-";
  return Cell(x->mean) + " [" + Cell(x->low) + ", " + Cell(x->high) + "]";
}

// Whole yen with a comma between thousands: "10,000,000".
std::string Yen(double yen) {
  // Worked example: -1234567.4 rounds to -1234567, giving digits "-1234567" and sign 1. A comma
  // goes before each digit whose count of remaining digits is a multiple of 3: before '2' (6
  // remain) and '5' (3 remain). The result is "-1,234,567".
  const std::string digits = std::to_string(static_cast<long long>(std::llround(yen)));
  const std::size_t sign = digits.starts_with('-') ? 1 : 0;
  std::string text = digits.substr(0, sign);
  for (std::size_t i = sign; i < digits.size(); ++i) {
    if (i > sign && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// The figures of a stretch of the book (or of the index short beside it, which
// trades nothing of its own and so has no exposure, positions or turnover),
// as one line's items.
std::string FiguresText(const BookFigures& f, bool index = false) {
  std::string text = "total " + Cell(f.total_return, "%") + ", CAGR " + Cell(f.cagr, "%") +
                     ", volatility " + Cell(f.volatility, "%") + ", Sharpe " + Cell(f.sharpe) +
                     ", Sortino " + Cell(f.sortino) + ", max drawdown " + Cell(f.max_drawdown, "%");
  // A drawdown_peak of 0 means the figures carry no dated drawdown, so the dates are left out.
  if (f.drawdown_peak != 0) {
    text += " (" + IsoDate(f.drawdown_peak) + " to " + IsoDate(f.drawdown_trough) + ")";
  }
  // The index's line stops before exposure, positions and turnover.
  if (index) return text;
  return text + ", exposure " + Cell(f.exposure, "%") + ", mean positions " +
         Cell(f.mean_positions) + ", turnover " + Cell(f.turnover) + " a year";
}

// The lines of the short book: its settings, its figures beside the index
// short's, its margin calls and ruin, and the charges no file was given for.
std::string BookText(const ShortBook& book, const ShortSettings& trade) {
  const BookSettings& s = book.settings;
  std::string text = "  book (capital " + Yen(s.capital) + " yen, each short ";
  char number[64];
  // A set size_yen is a fixed yen size for each short. Otherwise the fraction of equity is shown
  // as a percentage with %g, so 0.05 gives "5%".
  if (s.size_yen) {
    text += Yen(*s.size_yen) + " yen";
  } else {
    std::snprintf(number, sizeof number, "%g%%", s.size_fraction * 100);
    text += std::string(number) + " of the equity";
  }
  std::snprintf(number, sizeof number, "%g bp a side", trade.cost_bps);
  text += " in lots of " + std::to_string(s.lot) + ", at most " + std::to_string(s.max_positions) +
          " positions, commission " + number + ", at least " + Yen(s.commission_min_yen) +
          " yen an order";
  std::snprintf(number, sizeof number, "%g%%", s.margin_rate * 100);
  text += ", margin " + std::string(number) + " (at least " + Yen(s.margin_minimum) + " yen)";
  std::snprintf(number, sizeof number, "%g%%", s.maintenance_rate * 100);
  text += ", call below " + std::string(number) + ")\n";
  const BookFigures& f = book.figures;
  text += "    book:  " + Yen(f.start_equity) + " to " + Yen(f.end_equity) + " yen; " +
          FiguresText(f) + "; " + std::to_string(f.positions_opened) + " positions";
  // Adds up the skipped signals over every skip reason, naming only the reasons with a count. With
  // counts 3 and 1 for two reasons, the text reads "4 signals skipped (first 3, second 1)".
  int skipped = 0;
  std::string reasons;
  for (std::size_t r = 0; r < kSkipReasons; ++r) {
    if (f.skipped[r] == 0) continue;
    skipped += f.skipped[r];
    reasons += (reasons.empty() ? "" : ", ") +
               std::string(SkipReasonName(static_cast<SkipReason>(r))) + " " +
               std::to_string(f.skipped[r]);
  }
  text += ", " + std::to_string(skipped) + " signals skipped" +
          (reasons.empty() ? "" : " (" + reasons + ")") + "\n";
  text += "    index: " + FiguresText(book.index_figures, true) +
          " (shorting 1001 with the same exposure)\n";
  if (!book.margin_calls.empty()) {
    text += "    margin call" + std::string(book.margin_calls.size() == 1 ? "" : "s") + " on";
    for (std::size_t i = 0; i < book.margin_calls.size(); ++i) {
      text += (i == 0 ? " " : ", ") + IsoDate(book.margin_calls[i]);
    }
    text += ": every position bought back at the next open\n";
  }
  if (book.ruined) {
    text +=
        "    ruined on " + IsoDate(*book.ruined) + ": the equity reached 0 and the book stopped\n";
  }
  // Names whichever of the two charges had no file: both, only dividends, or only 逆日歩.
  if (!book.dividends_given || !book.lending_fees_given) {
    text += std::string("    no ") +
            (!book.dividends_given && !book.lending_fees_given ? "dividends or 逆日歩"
             : !book.dividends_given                           ? "dividends"
                                                               : "逆日歩") +
            " charged: no file given\n";
  }
  return text;
}

}  // namespace

// A day counts toward days_with_hits when it has at least one hit. The day range comes from the
// first and last day of the result, and it is left out when there are no days.
std::string HistorySummaryText(const HistoryResult& result, const std::filesystem::path& dir,
                               std::string_view what) {
  std::size_t days_with_hits = 0;
  for (const RunResult& day : result.days) days_with_hits += day.hits.empty() ? 0 : 1;
  std::string text =
      "dovar7-cli: " + std::string(what) + " of " + std::to_string(result.days.size()) + " days";
  if (!result.days.empty()) {
    text += " (" + IsoDate(result.days.front().search_date) + " to " +
            IsoDate(result.days.back().search_date) + ")";
  }
  text += ", " + std::to_string(static_cast<long long>(result.record_count)) +
          " instruments: " + std::to_string(result.hits.size()) + " hits on " +
          std::to_string(days_with_hits) + " days, written to " + dir.string() + "\n";
  // Both counts are summed over all days. The unknown-borrowability count is a part of left_out
  // and is shown only when something was left out.
  int left_out = 0, unknown = 0;
  for (const RunResult& day : result.days) {
    left_out += day.left_out;
    unknown += day.left_out_unknown_borrowability;
  }
  if (left_out > 0) {
    text += "  filters left out " + std::to_string(left_out) + " hits";
    if (unknown > 0) {
      text += ", " + std::to_string(unknown) +
              " of them as the market archive does not say their borrowability";
    }
    text += "\n";
  }
  text += "  " + VerdictSentence(JudgeScreen(result)) + "\n";
  text += "  " + std::to_string(result.signal_count) +
          " signals: the first hit of each episode (hits of one stock less than " +
          std::to_string(result.episode_gap) + " trading days apart)\n";
  // Two tables, signals first and then all hits, each with one row per horizon that track.of gives
  // for the view.
  for (const HitView view : {HitView::kSignals, HitView::kAll}) {
    text += view == HitView::kSignals ? "  signals" : "  all hits";
    text += "\n  after   count    mean  median    fell  same day  excess [95%]           vs 1001\n";
    for (const HorizonSummary& s : result.track.of(view)) {
      char line[192];
      // Columns are the horizon in days, count, mean, median, the share that fell, the same-day
      // base mean, the excess interval, and the mean excess.
      std::snprintf(line, sizeof line, "  %3dd %7d %7s %7s %7s %9s  %-22s %7s\n", s.horizon,
                    s.count, Cell(s.mean).c_str(), Cell(s.median).c_str(),
                    Cell(s.fell_percent, "%").c_str(), Cell(s.mean_base).c_str(),
                    IntervalCell(s.excess_base).c_str(), Cell(s.mean_excess).c_str());
      text += line;
    }
  }
  // One line for the simple short trades, with the settings they were made under, followed by the
  // book's own lines.
  const TradeSummary& t = result.track.shorts.summary;
  const ShortSettings& settings = result.short_settings;
  char line[320];
  std::snprintf(line, sizeof line,
                "  short (hold %d days, stop %g%%, costs %g bp a side, borrow %g%% a year): %d "
                "trades, %d open; won %s, mean %s, median %s, profit factor %s, worst %s, "
                "%s days held\n",
                settings.hold, settings.stop, settings.cost_bps, settings.borrow_rate, t.trades,
                t.open, Cell(t.win_rate, "%").c_str(), Cell(t.mean, "%").c_str(),
                Cell(t.median, "%").c_str(), Cell(t.profit_factor).c_str(),
                Cell(t.worst, "%").c_str(), Cell(t.mean_days).c_str());
  text += line;
  return text + BookText(result.track.shorts.book, settings);
}

// The study's results must not be empty, since the day range and the day count are read from the
// first variant's result.
std::string StudySummaryText(const RuleStudy& study, const std::filesystem::path& dir) {
  const HistoryResult& first = study.results.front();
  std::string text = "dovar7-cli: rule study of " + std::to_string(study.variants.size()) +
                     " variants over " + std::to_string(first.days.size()) + " days";
  if (!first.days.empty()) {
    text += " (" + IsoDate(first.days.front().search_date) + " to " +
            IsoDate(first.days.back().search_date) + ")";
  }
  text += ", written to " + dir.string() + "\n";
  // The verdict shown is the classic variant's when the study has one, otherwise variant 0's. Only
  // that second case names the variant's label.
  const std::size_t shown = study.classic.value_or(0);
  text += "  " +
          std::string(study.classic ? "the classic variant"
                                    : "the first variant, " +
                                          VariantLabel(study.variants[shown], study.variations)) +
          ": " + VerdictSentence(JudgeScreen(study.results[shown])) + "\n";
  // The wording follows the probability: 0.5 or more is "likely chosen by luck", 0.1 or less
  // "holds up", anything between "may be chosen". For example, 0.3 gives "may be chosen by luck".
  if (study.overfit) {
    char line[200];
    std::snprintf(
        line, sizeof line, "  probability of overfitting: %.0f%% (%d trials of %d blocks): %s\n",
        study.overfit->probability * 100, study.overfit->trials, study.overfit->blocks,
        study.overfit->probability >= 0.5
            ? "the best variant is likely chosen by luck"
            : (study.overfit->probability <= 0.1 ? "the best variant holds up out of sample"
                                                 : "the best variant may be chosen by luck"));
    text += line;
  } else {
    text += "  probability of overfitting: not estimated (too few variants or days)\n";
  }
  text +=
      "  variant                                   signals  excess20 [95%]          sharpe "
      "   cagr  max dd\n";
  for (std::size_t v = 0; v < study.variants.size(); ++v) {
    const Verdict verdict = JudgeScreen(study.results[v]);
    const BookFigures& f = study.results[v].track.shorts.book.figures;
    // One row per variant. The classic one is marked " *", because comparing the optional classic
    // with v is true only when it holds v.
    char line[256];
    std::snprintf(
        line, sizeof line, "  %-40s %8d  %-22s %7s %7s %7s\n",
        (VariantLabel(study.variants[v], study.variations) + (study.classic == v ? " *" : ""))
            .c_str(),
        study.results[v].signal_count, IntervalCell(verdict.excess).c_str(), Cell(f.sharpe).c_str(),
        Cell(f.cagr, "%").c_str(), Cell(f.max_drawdown, "%").c_str());
    text += line;
  }
  // Shown only when the study made a walk-forward. It sets the chained out-of-sample figures
  // beside those of the variant best in sample over the same days.
  if (study.walk) {
    const WalkForward& w = *study.walk;
    char line[320];
    std::snprintf(line, sizeof line,
                  "  walk forward %d:%d by %s, %zu steps: total %s, cagr %s, sharpe %s, max "
                  "drawdown %s; the in-sample best (%s) over the same days: total %s, sharpe %s\n",
                  w.in_years, w.out_years, std::string(WalkCriterionName(w.criterion)).c_str(),
                  w.steps.size(), Cell(w.figures.total_return, "%").c_str(),
                  Cell(w.figures.cagr, "%").c_str(), Cell(w.figures.sharpe).c_str(),
                  Cell(w.figures.max_drawdown, "%").c_str(),
                  VariantLabel(study.variants[w.best], study.variations).c_str(),
                  Cell(w.best_figures.total_return, "%").c_str(),
                  Cell(w.best_figures.sharpe).c_str());
    text += line;
  }
  return text;
}

namespace {

// Makes and locks the folder `dir` of a history or a backtest (`what`), runs
// it (`run` returns its result), and writes its files and page (with `notes`)
// there through `file_system`.
template <typename Observer, typename Run>
int RunIntoFolder(std::string_view what, const std::string& data_path,
                  const std::filesystem::path& dir, const UniverseChoice& universe,
                  const MarketNotes& notes, bool quiet, std::ostream& err, Observer& observer,
                  FileSystem& file_system, Run run) {
  // The folder first, so that one that cannot be made fails before the run.
  CreateHistoryFolder(dir);
  // The lock lives until the function returns, so the batch completion, the removal of
  // temporaries, the run and the writes all happen while it is held.
  const HistoryFolderLock lock(dir, data_path);
  // Before the stale temporaries go: those a kill left between two renames
  // are the new files of the folder.
  CompleteFileBatch(dir, file_system);
  // The count of removed temporaries is reported only when not quiet.
  if (const int removed = RemoveStaleHistoryTemporaries(dir); removed > 0 && !quiet) {
    err << "dovar7-cli: removed " << removed << " temporary file" << (removed == 1 ? "" : "s")
        << " left in " << dir.string() << " by a " << what << " that did not finish\n";
  }
  // The run happens inside the locked folder; the progress line is cleared afterwards so that
  // later messages start on a clean line.
  const HistoryResult result = run();
  observer.ClearProgress();
  if (result.universe_error) {
    // Reported by the builder; thrown on so that the caller names the file.
    throw *result.universe_error;
  }
  // A stop during the run and a write that returns false take the same path. The summary is
  // printed only after a complete write.
  if (result.stopped ||
      !WriteHistoryFiles(dir, result, observer,
                         HistoryReportPage(HistoryReportJson(result, universe, notes)),
                         file_system)) {
    err << "dovar7-cli: stopped; nothing written\n";
    return kInterruptedStatus;
  }
  if (!quiet) err << HistorySummaryText(result, dir, what);
  return 0;
}

}  // namespace

// The signals are declared before the observer and so are destroyed after it. They stay held from
// before the folder is made until the files are written.
int RunHistoryCommand(Session& session, const HistoryRequest& request,
                      const std::filesystem::path& dir, const MarketNotes& notes, bool quiet,
                      std::ostream& err, bool err_is_terminal, FileSystem& file_system) {
  const HeldStopSignals signals;
  HistoryCliObserver observer(err, err_is_terminal, quiet, signals);
  return RunIntoFolder("history", session.data_path, dir, request.universe, notes, quiet, err,
                       observer, file_system,
                       [&] { return RunHistory(session, request, observer); });
}

// Like the history command, but the backtest walks `timeline` day by day, so its observer reports
// days instead of instruments.
int RunBacktestCommand(Session& session, StoreTimeline& timeline, const BacktestRequest& request,
                       const std::filesystem::path& dir, const MarketNotes& notes, bool quiet,
                       std::ostream& err, bool err_is_terminal, FileSystem& file_system) {
  const HeldStopSignals signals;
  BacktestCliObserver observer(err, err_is_terminal, quiet, signals);
  return RunIntoFolder("backtest", session.data_path, dir, request.universe, notes, quiet, err,
                       observer, file_system,
                       [&] { return RunBacktest(timeline, session, request, observer); });
}

}  // namespace dovar7

namespace dovar7 {

// Follows the same steps as RunIntoFolder, but it also sweeps stale temporaries in each variant's
// folder that already exists. folders[v] matches study.variants[v] and study.results[v].
int RunStudyCommand(Session& session, StoreTimeline& timeline, const BacktestRequest& request,
                    const StudyRequest& study_request, const std::filesystem::path& dir,
                    const MarketNotes& notes, bool quiet, std::ostream& err, bool err_is_terminal,
                    FileSystem& file_system) {
  const HeldStopSignals signals;
  BacktestCliObserver observer(err, err_is_terminal, quiet, signals, study_request.variants.size());
  CreateHistoryFolder(dir);
  const HistoryFolderLock lock(dir, session.data_path);
  CompleteFileBatch(dir, file_system);
  std::vector<std::string> folders;
  int removed = RemoveStaleHistoryTemporaries(dir);
  for (const RuleParameters& rules : study_request.variants) {
    folders.push_back(std::string(kVariantsFolder) + "/" +
                      VariantFolder(rules, study_request.variations));
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path count as no folder instead of
    // throwing.
    if (std::filesystem::is_directory(dir / folders.back(), ec)) {
      removed += RemoveStaleHistoryTemporaries(dir / folders.back());
    }
  }
  if (removed > 0 && !quiet) {
    err << "dovar7-cli: removed " << removed << " temporary file" << (removed == 1 ? "" : "s")
        << " left in " << dir.string() << " by a rule study that did not finish\n";
  }
  RuleStudy study;
  study.variations = study_request.variations;
  study.variants = study_request.variants;
  // One result per variant, in the variants' order. The request must hold at least one variant,
  // since front() is read below.
  study.results = RunBacktestVariants(timeline, session, request, study.variants, observer);
  observer.ClearProgress();
  const HistoryResult& first = study.results.front();
  // Only the first variant's result is checked for a universe error or a stop.
  if (first.universe_error) throw *first.universe_error;
  if (first.stopped) {
    err << "dovar7-cli: stopped; nothing written\n";
    return kInterruptedStatus;
  }
  // The files and summary below are built from the study as FinishStudy leaves it.
  FinishStudy(study, study_request.walk_years, study_request.criterion);

  // The study's own files, small, first: the variants' results go once
  // their files are staged, so that one variant's files are held at a time.
  HistoryFileSet own;
  own.emplace_back("variants.csv", FormatVariantsCsv(study));
  if (study.walk) {
    own.emplace_back("walk_forward.csv", FormatWalkForwardCsv(study, *study.walk));
    own.emplace_back("walk_equity.csv", FormatWalkEquityCsv(*study.walk));
  }
  own.emplace_back(kHistoryPageName,
                   StudyReportPage(StudyReportJson(study, request.universe, notes)));
  // Built now because the summary reads every variant's result, and those results are emptied one
  // by one as their files are staged below.
  const std::string summary = StudySummaryText(study, dir);
  // next counts the sets handed out: variants 0 to n - 1, then the study's own set at n, then
  // none. With 3 variants, the calls give 0, 1, 2, own, and then nullopt.
  std::size_t next = 0;
  const bool written = WriteFileSets(
      dir,
      [&]() -> std::optional<HistoryFileSet> {
        if (next > study.variants.size()) return std::nullopt;
        // The study's page last, after every variant's.
        if (next == study.variants.size()) {
          ++next;
          return std::move(own);
        }
        const std::size_t v = next++;
        // Each variant's folder is made only when its files are staged.
        CreateHistoryFolder(dir / folders[v]);
        HistoryFileSet files;
        for (auto& [name, bytes] : HistoryFiles(
                 study.results[v],
                 HistoryReportPage(HistoryReportJson(study.results[v], request.universe, notes)))) {
          files.emplace_back(folders[v] + "/" + name, std::move(bytes));
        }
        // Emptying the result once its files are built means only one variant's files and result
        // are held beyond the summary at a time.
        study.results[v] = HistoryResult();
        return files;
      },
      observer, file_system);
  // A stop or a failed write at any set ends with the same message and status, and the summary is
  // not printed.
  if (!written) {
    err << "dovar7-cli: stopped; nothing written\n";
    return kInterruptedStatus;
  }
  if (!quiet) err << summary;
  return 0;
}

}  // namespace dovar7
