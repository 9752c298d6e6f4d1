/*
 * Turns a history result into the per-day result files and CSV tables a history, backtest or rule
 * study writes, and writes them into a folder as one batch. Each Format*Csv function builds one
 * file's whole text in memory; it starts with a UTF-8 byte order mark and ends every row with
 * CRLF. HistoryFiles collects one result's files by name. WriteHistoryFiles creates the folder and
 * passes the set to WriteFileSet, which feeds WriteFileSets a single set. WriteFileSets stages
 * each file whose bytes differ from what is on disk, yields to the observer between sets, and
 * commits only after every set is staged. HistoryFolderLock and RemoveStaleHistoryTemporaries
 * guard and tidy the folder before a run, the latter matching the names written here.
 */
#include "history/history_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "history/verdict.h"
#include "run/result_file.h"
#include "util/civil_date.h"
#include "util/csv_cell.h"
#include "util/error.h"
#include "util/file_bytes.h"
#include "util/number_text.h"
#include "util/store_path.h"

namespace dovar7 {
namespace {

// Marks the text as UTF-8 so that readers such as spreadsheets decode the Japanese names; every
// CSV here begins with it.
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// Two decimals; empty for no value. A value that rounds to zero is "0.00".
std::string Percent2(const std::optional<double>& x) {
  // An empty cell, not "0", keeps a missing value apart from a measured zero.
  if (!x) return "";
  char buffer[64];
  // Fixed notation rounded to two decimals, e.g. 12.3456 gives "12.35".
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, *x, std::chars_format::fixed, 2).ptr;
  std::string text(buffer, end);
  // A small negative such as -0.004 rounds to "-0.00"; it is written "0.00" so that no sign shows
  // on a zero.
  return text == "-0.00" ? "0.00" : text;
}

// Yen with two decimals (a cost or a margin may hold fractions of a yen).
std::string Yen(double yen) { return Percent2(yen); }

}  // namespace

std::string HistoryResultFileName(std::int32_t date) {
  // Any 32-bit int printed with %d, sign included, takes at most 11 characters plus the
  // terminator.
  char digits[16];
  // Non-negative dates are zero-padded to eight digits, e.g. 5 gives "DOVar7.00000005.TXT". A
  // negative value keeps its minus sign unpadded, which is why the stale-name check also accepts
  // '-'.
  std::snprintf(digits, sizeof digits, date >= 0 ? "%08d" : "%d", static_cast<int>(date));
  return std::string("DOVar7.") + digits + ".TXT";
}

std::string IsoDateOfSlot(const HistoryResult& result, int slot) {
  // Slots count from 1, so slot k reads slot_dates[k-1]; slot 0 (no entry or exit) and any slot
  // past the end give an empty cell.
  if (slot < 1 || static_cast<std::size_t>(slot) > result.slot_dates.size()) return "";
  return IsoDate(result.slot_dates[static_cast<std::size_t>(slot) - 1]);
}

namespace {

// One end of a mean's interval, `low` choosing which. Both ends come out empty together when there
// is no interval.
std::string Interval2(const std::optional<MeanInterval>& x, bool low) {
  if (!x) return "";
  return Percent2(low ? x->low : x->high);
}

}  // namespace

std::string FormatHistoryCsv(const HistoryResult& result) {
  std::string text = kByteOrderMark;
  text += "date,daySlot,code,name,market,close,volume,signalDegree,S";
  // Each per-horizon group of columns (ret, indexRet, base) is built from kHorizons, so the row
  // loops below must produce one value per horizon in the same order or the columns shift.
  for (int h : kHorizons) text += ",ret" + std::to_string(h);
  text += ",maxRise" + std::to_string(kMaxRiseDays);
  for (int h : kHorizons) text += ",indexRet" + std::to_string(h);
  text += ",episode,firstOfEpisode";
  for (int h : kHorizons) text += ",base" + std::to_string(h);
  // kHitFactsCsvColumns is appended with no comma of its own, so it must carry its leading commas,
  // as HitFactsCsvCells does for the cells.
  text += kHitFactsCsvColumns;
  text += "\r\n";
  // One row per hit, in result.hits order; the date and day slot come from the day the hit was
  // screened on, found through hit.day.
  for (const HistoryHit& hit : result.hits) {
    const RunResult& day = result.days[hit.day];
    // Code, name and market are CSV-quoted, since a name may hold commas or quotes.
    text += IsoDate(day.search_date) + "," + GeneralNumber(day.day_slot, kSingleDigits, true) +
            "," + CsvQuoted(hit.hit.code) + "," + CsvQuoted(ShownName(hit.hit)) + "," +
            CsvQuoted(hit.hit.market) + "," + GeneralNumber(hit.hit.close, kSingleDigits, true) +
            "," + GeneralNumber(hit.hit.volume, kDoubleDigits, true) + "," +
            ExactSingleText(hit.signal_degree) + "," + ExactSingleText(hit.smoothed);
    for (const auto& r : hit.ret) text += "," + Percent2(r);
    text += "," + Percent2(hit.max_rise);
    for (const auto& r : hit.index_ret) text += "," + Percent2(r);
    // firstOfEpisode is "1" exactly when hit.is_signal is set.
    text += "," + std::to_string(hit.episode) + "," + (hit.is_signal ? "1" : "0");
    for (const auto& r : hit.base) text += "," + Percent2(r);
    text += HitFactsCsvCells(hit.hit.facts) + "\r\n";
  }
  return text;
}

std::string FormatSummaryCsv(const TrackRecord& track) {
  std::string text = kByteOrderMark;
  text +=
      "view,horizon,hitsWithReturn,meanReturn,medianReturn,fellPercent,"
      "hitsWithBaseline,meanBaseline,meanExcessOverBaseline,excessOverBaselineLow95,"
      "excessOverBaselineHigh95,hitsWithIndex,meanExcessReturn,excessOverIndexLow95,"
      "excessOverIndexHigh95\r\n";
  // Signal rows come first, then the rows over all hits, with one row per horizon summary in each.
  for (const HitView view : {HitView::kSignals, HitView::kAll}) {
    for (const HorizonSummary& s : track.of(view)) {
      // base_count and excess_count are written even when zero, while their means and intervals
      // stay empty without a value.
      text += std::string(HitViewName(view)) + "," + std::to_string(s.horizon) + "," +
              std::to_string(s.count) + "," + Percent2(s.mean) + "," + Percent2(s.median) + "," +
              Percent2(s.fell_percent) + "," + std::to_string(s.base_count) + "," +
              Percent2(s.mean_base) + "," +
              Percent2(s.excess_base ? std::optional(s.excess_base->mean) : std::nullopt) + "," +
              Interval2(s.excess_base, true) + "," + Interval2(s.excess_base, false) + "," +
              std::to_string(s.excess_count) + "," + Percent2(s.mean_excess) + "," +
              Interval2(s.excess_index, true) + "," + Interval2(s.excess_index, false) + "\r\n";
    }
  }
  return text;
}

std::string FormatDaysCsv(const HistoryResult& result) {
  // Counts the signals of each day. A hit whose day index lies outside result.days is not counted.
  std::vector<int> signals(result.days.size(), 0);
  for (const HistoryHit& hit : result.hits) {
    if (hit.is_signal && hit.day < signals.size()) ++signals[hit.day];
  }
  std::string text = kByteOrderMark;
  text += "date,daySlot,hits,signals\r\n";
  // A day with no hits still gets its row, with 0 hits and 0 signals.
  for (std::size_t d = 0; d < result.days.size(); ++d) {
    const RunResult& day = result.days[d];
    text += IsoDate(day.search_date) + "," + GeneralNumber(day.day_slot, kSingleDigits, true) +
            "," + std::to_string(day.hits.size()) + "," + std::to_string(signals[d]) + "\r\n";
  }
  return text;
}

std::string FormatEventsCsv(const EventStudy& events) {
  std::string text = kByteOrderMark;
  text += "offset,signals,meanExcessOverBaseline,low95,high95\r\n";
  // Offsets run from -kEventDaysBefore upward: with kEventDaysBefore 5, t = 0 writes offset -5 and
  // t = 5 writes offset 0.
  for (int t = 0; t < kEventOffsets; ++t) {
    const std::optional<MeanInterval>& e = events[static_cast<std::size_t>(t)];
    // An offset with no measure writes a count of 0 and empty figures.
    text += std::to_string(t - kEventDaysBefore) + "," + std::to_string(e ? e->count : 0) + "," +
            Percent2(e ? std::optional(e->mean) : std::nullopt) + "," + Interval2(e, true) + "," +
            Interval2(e, false) + "\r\n";
  }
  return text;
}

std::string FormatTradesCsv(const HistoryResult& result, const ShortRecord& shorts) {
  std::string text = kByteOrderMark;
  text +=
      "code,name,signalDate,entryDate,entryPrice,exitDate,exitPrice,exitReason,daysHeld,"
      "returnAfterCosts,entryYen,stopYen,exitYen\r\n";
  for (std::size_t i = 0; i < shorts.trades.size(); ++i) {
    const Trade& t = shorts.trades[i];
    // shorts.hits[i] is the index into result.hits of trade i's hit, so shorts.hits must be at
    // least as long as shorts.trades.
    const HistoryHit& hit = result.hits[shorts.hits[i]];
    // A trade never entered leaves all entry, exit and yen cells empty. One entered without a
    // return fills its entry cells but leaves the exit date, exit price, days held and exit yen
    // empty. The reason is written in every row.
    const bool entered = t.entry_slot != 0, done = t.ret.has_value();
    text += CsvQuoted(hit.hit.code) + "," + CsvQuoted(ShownName(hit.hit)) + "," +
            IsoDateOfSlot(result, t.signal_slot) + "," +
            (entered ? IsoDateOfSlot(result, t.entry_slot) : "") + "," +
            (entered ? GeneralNumber(t.entry, kSingleDigits, true) : "") + "," +
            (done ? IsoDateOfSlot(result, t.exit_slot) : "") + "," +
            (done ? GeneralNumber(t.exit, kSingleDigits, true) : "") + "," +
            std::string(ExitReasonName(t.reason)) + "," +
            (done ? std::to_string(t.days_held) : "") + "," + Percent2(t.ret) + "," +
            (entered ? Yen(t.entry_yen) : "") + "," + (entered ? Yen(t.stop_yen) : "") + "," +
            (done ? Yen(t.exit_yen) : "") + "\r\n";
  }
  return text;
}

std::string FormatEquityCsv(const ShortBook& book) {
  std::string text = kByteOrderMark;
  text += "date,daySlot,positions,shortValue,equity,dayReturn,indexEquity,marginCall,warmUp\r\n";
  // dayReturn is held as a fraction and scaled by 100 for the percent column, e.g. 0.0123 gives
  // "1.23"; the money columns keep two decimals of yen.
  for (const BookDay& d : book.days) {
    text += IsoDate(d.date) + "," + std::to_string(d.slot) + "," + std::to_string(d.positions) +
            "," + Yen(d.short_value) + "," + Yen(d.equity) + "," + Percent2(d.day_return * 100) +
            "," + Yen(d.index_equity) + "," + (d.margin_call ? "1" : "0") + "," +
            (d.warm_up ? "1" : "0") + "\r\n";
  }
  return text;
}

namespace {

// The code and shown name of trade `trade` of `shorts` as CSV cells.
std::string TradeStock(const HistoryResult& result, const ShortRecord& shorts, std::size_t trade) {
  // shorts.hits maps a trade's index to its hit in result.hits, which gives the code and the shown
  // name.
  const HistoryHit& hit = result.hits[shorts.hits[trade]];
  return CsvQuoted(hit.hit.code) + "," + CsvQuoted(ShownName(hit.hit));
}

}  // namespace

std::string FormatBookCsv(const HistoryResult& result, const ShortRecord& shorts) {
  std::string text = kByteOrderMark;
  text +=
      "code,name,signalDate,entryDate,shares,entryPrice,exitDate,exitPrice,exit,commission,"
      "borrow,lendingFees,dividends,pnl\r\n";
  // One row per position in the book; p.trade links it to its trade for the signal date.
  for (const BookPosition& p : shorts.book.positions) {
    const Trade& t = shorts.trades[p.trade];
    // An exit slot of 0 leaves exitDate empty, while exitYen is still written.
    text += TradeStock(result, shorts, p.trade) + "," + IsoDateOfSlot(result, t.signal_slot) + "," +
            IsoDateOfSlot(result, p.entry_slot) + "," + std::to_string(p.shares) + "," +
            Yen(p.entry_yen) + "," + (p.exit_slot != 0 ? IsoDateOfSlot(result, p.exit_slot) : "") +
            "," + Yen(p.exit_yen) + "," + std::string(BookExitName(p.exit)) + "," +
            Yen(p.commission) + "," + Yen(p.borrow) + "," + Yen(p.lending_fees) + "," +
            Yen(p.dividends) + "," + Yen(p.pnl) + "\r\n";
  }
  return text;
}

std::string FormatSkippedCsv(const HistoryResult& result, const ShortRecord& shorts) {
  std::string text = kByteOrderMark;
  text += "code,name,signalDate,reason\r\n";
  // Each trade the book skipped, with its reason. The trade index points into shorts.trades and,
  // through shorts.hits, to its stock.
  for (const auto& [trade, reason] : shorts.book.skipped) {
    text += TradeStock(result, shorts, trade) + "," +
            IsoDateOfSlot(result, shorts.trades[trade].signal_slot) + "," +
            std::string(SkipReasonName(reason)) + "\r\n";
  }
  return text;
}

namespace {

// One row of "book_figures.csv": `period` ("all" or a year) and `side`
// ("book" or "index") before the figures; the index short has no positions
// of its own, so its counts are empty.
std::string FiguresRow(std::string_view period, std::string_view side, const BookFigures& f) {
  // Only the book side fills the positions count and the skipped counts. The index side still
  // writes one separator per skip reason, so both rows have the same columns.
  const bool book = side == "book";
  // A drawdown peak or trough date of 0 leaves its cell empty.
  std::string row = std::string(period) + "," + std::string(side) + "," + std::to_string(f.days) +
                    "," + Yen(f.start_equity) + "," + Yen(f.end_equity) + "," +
                    Percent2(f.total_return) + "," + Percent2(f.cagr) + "," +
                    Percent2(f.volatility) + "," + Percent2(f.sharpe) + "," + Percent2(f.sortino) +
                    "," + Percent2(f.max_drawdown) + "," +
                    (f.drawdown_peak != 0 ? IsoDate(f.drawdown_peak) : "") + "," +
                    (f.drawdown_trough != 0 ? IsoDate(f.drawdown_trough) : "") + "," +
                    Percent2(f.exposure) + "," + Percent2(f.mean_positions) + "," +
                    Percent2(f.turnover) + "," + (book ? std::to_string(f.positions_opened) : "");
  for (const int skipped : f.skipped) row += "," + (book ? std::to_string(skipped) : "");
  return row + "\r\n";
}

}  // namespace

std::string FormatBookFiguresCsv(const ShortBook& book) {
  std::string text = kByteOrderMark;
  text +=
      "period,side,days,startEquity,endEquity,totalReturn,cagr,volatility,sharpe,sortino,"
      "maxDrawdown,drawdownPeak,drawdownTrough,exposure,meanPositions,turnover,positions";
  // One skipped column per SkipReason in enum order 0 to kSkipReasons-1; f.skipped must follow the
  // same order.
  for (std::size_t r = 0; r < kSkipReasons; ++r) {
    // "too-dear" heads its column as "skippedTooDear".
    text += ",skipped";
    bool upper = true;
    // Camel-cases the reason's hyphenated name after "skipped". The first letter and every letter
    // after a hyphen are upper-cased, and hyphens are dropped. Only ASCII a to z changes.
    for (const char c : SkipReasonName(static_cast<SkipReason>(r))) {
      if (c == '-') {
        upper = true;
        continue;
      }
      text += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    }
  }
  text += "\r\n";
  // The whole range comes first, book then index, then one such pair of rows per year in
  // book.years order.
  text += FiguresRow("all", "book", book.figures) + FiguresRow("all", "index", book.index_figures);
  for (const BookYear& y : book.years) {
    const std::string year = std::to_string(y.year);
    text += FiguresRow(year, "book", y.book) + FiguresRow(year, "index", y.index);
  }
  return text;
}

namespace {

// Returns true iff `path` is a regular file that holds exactly `bytes`.
bool HoldsBytes(const std::filesystem::path& path, std::string_view bytes) {
  // O_NOFOLLOW makes the open fail on a symbolic link, so a link is never taken as already holding
  // the bytes and is always restaged. O_NONBLOCK keeps a FIFO at the name from blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // The type and size are checked first, so a file of another length is rejected without reading
  // its contents.
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::size_t>(st.st_size) == bytes.size();
  std::string held(same ? bytes.size() : 0, '\0');
  // Reads until every byte is in: EINTR retries, and an error or an early end of file counts as a
  // difference.
  for (std::size_t done = 0; same && done < held.size();) {
    const ssize_t n = ::read(fd, held.data() + done, held.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) same = false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // An empty regular file matches empty bytes without any read.
  return same && held == bytes;
}

}  // namespace

std::string FormatVariantsCsv(const RuleStudy& study) {
  std::string text = kByteOrderMark;
  text += "variant,folder";
  for (const RuleName name : kRuleNames) text += "," + std::string(RuleNameText(name));
  text +=
      ",classic,hits,signals,signalsJudged,excess20,excess20Low95,excess20High95,verdict,"
      "totalReturn,cagr,volatility,sharpe,sortino,maxDrawdown,positionsOpened,ruined,"
      "warmUpDays\r\n";
  // study.variants and study.results are indexed alike; each variant's verdict is judged here by
  // JudgeScreen.
  for (std::size_t v = 0; v < study.variants.size(); ++v) {
    const RuleParameters& rules = study.variants[v];
    const HistoryResult& result = study.results[v];
    const Verdict verdict = JudgeScreen(result);
    const ShortBook& book = result.track.shorts.book;
    const BookFigures& f = book.figures;
    text += CsvQuoted(VariantLabel(rules, study.variations)) + "," +
            CsvQuoted(VariantFolder(rules, study.variations));
    for (const RuleName name : kRuleNames) {
      char value[32];
      // %g writes each rule value in its shortest general form, e.g. 20.0 as "20" and 0.5 as
      // "0.5".
      std::snprintf(value, sizeof value, "%g", RuleValue(rules, name));
      text += std::string(",") + value;
    }
    // classic is "1" only on the variant at index study.classic. ruined stays empty unless the
    // book has a ruin date. warmUpDays counts the entries of result.warm_up that are 1.
    text += std::string(",") + (study.classic == v ? "1" : "0") + "," +
            std::to_string(result.hits.size()) + "," + std::to_string(result.signal_count) + "," +
            std::to_string(verdict.signals) + "," +
            Percent2(verdict.excess ? std::optional(verdict.excess->mean) : std::nullopt) + "," +
            Interval2(verdict.excess, true) + "," + Interval2(verdict.excess, false) + "," +
            std::string(VerdictName(verdict.kind)) + "," + Percent2(f.total_return) + "," +
            Percent2(f.cagr) + "," + Percent2(f.volatility) + "," + Percent2(f.sharpe) + "," +
            Percent2(f.sortino) + "," + Percent2(f.max_drawdown) + "," +
            std::to_string(f.positions_opened) + "," +
            (book.ruined ? IsoDate(*book.ruined) : std::string()) + "," +
            std::to_string(std::count(result.warm_up.begin(), result.warm_up.end(), 1)) + "\r\n";
  }
  return text;
}

std::string FormatWalkForwardCsv(const RuleStudy& study, const WalkForward& walk) {
  std::string text = kByteOrderMark;
  text +=
      "inFirst,inLast,outFirst,outLast,chosen,criterion,inFigure,outDays,outTotalReturn,"
      "outCagr,outSharpe,outMaxDrawdown\r\n";
  // One row per walk step: the in-sample and out-of-sample bounds as plain integers, the variant
  // chosen in sample, and that variant's out-of-sample figures.
  for (const WalkStep& step : walk.steps) {
    const BookFigures& out = step.out;
    text += std::to_string(step.in_first) + "," + std::to_string(step.in_last) + "," +
            std::to_string(step.out_first) + "," + std::to_string(step.out_last) + "," +
            CsvQuoted(VariantLabel(study.variants[step.chosen], study.variations)) + "," +
            std::string(WalkCriterionName(walk.criterion)) + "," + Percent2(step.in_figure) + "," +
            std::to_string(out.days) + "," + Percent2(out.total_return) + "," + Percent2(out.cagr) +
            "," + Percent2(out.sharpe) + "," + Percent2(out.max_drawdown) + "\r\n";
  }
  return text;
}

std::string FormatWalkEquityCsv(const WalkForward& walk) {
  std::string text = kByteOrderMark;
  text += "date,walkForward,inSampleBest\r\n";
  // walk.equity and walk.best_equity are read at each date's index, so they must be at least as
  // long as walk.dates.
  for (std::size_t i = 0; i < walk.dates.size(); ++i) {
    text += IsoDate(walk.dates[i]) + "," + Yen(walk.equity[i]) + "," + Yen(walk.best_equity[i]) +
            "\r\n";
  }
  return text;
}

void CreateHistoryFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  // create_directories also succeeds when the folder already exists, so only a real failure goes
  // on.
  std::filesystem::create_directories(dir, ec);
  if (!ec) return;
  // The first part of the path that is there but no folder is the one named.
  std::filesystem::path part;
  // Walks the path one part at a time to name the first existing part that is not a folder. For
  // a/b/c with a file at a/b, the error names a/b. Without such a part, the errno of the failure
  // is reported against dir.
  for (const auto& name : dir) {
    part /= name;
    struct stat st;
    if (::stat(part.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      throw Error(kPathFileAccessError, part, "フォルダーではありません。");
    }
  }
  throw ErrorFromErrno(ec.value(), dir);
}

HistoryFolderLock::HistoryFolderLock(const std::filesystem::path& dir, const std::string& data_path,
                                     FileSystem& file_system) {
  struct stat folder, store;
  // An empty data_path stands for the current folder.
  const std::filesystem::path store_folder = ResolveStorePath(data_path.empty() ? "." : data_path);
  // Comparing device and inode numbers catches the same folder reached by two paths, such as "."
  // and its full name.
  if (::stat(dir.c_str(), &folder) == 0 && ::stat(store_folder.c_str(), &store) == 0 &&
      folder.st_dev == store.st_dev && folder.st_ino == store.st_ino) {
    // A second lock of this program on the store's folder would refuse the
    // program itself.
    return;
  }
  // Any other folder gets its own lock, kept in lock_ for this object's life.
  lock_.emplace(
      dir, dir,
      "このフォルダーには別の DOVar7 が履歴を書き込み中です。終了してから実行して下さい。",
      file_system);
}

int RemoveStaleHistoryTemporaries(const std::filesystem::path& dir) {
  // The predicate accepts exactly the names written into a history folder: the fixed CSV names,
  // the page, and the per-day result files.
  return RemoveStaleTemporaries(dir, [](std::string_view name) {
    for (const char* csv :
         {"history.csv", "summary.csv", "days.csv", "events.csv", "trades.csv", "equity.csv",
          "book.csv", "skipped.csv", "book_figures.csv", "variants.csv", "walk_forward.csv",
          "walk_equity.csv", kHistoryPageName}) {
      if (name == csv) return true;
    }
    // "DOVar7.<date>.TXT", as HistoryResultFileName makes it.
    if (!name.starts_with("DOVar7.") || !name.ends_with(".TXT")) return false;
    // Takes what lies between "DOVar7." (7 characters) and ".TXT" (4), e.g. "DOVar7.00000005.TXT"
    // gives "00000005". An empty middle is refused.
    const std::string_view date = name.substr(7, name.size() - 11);
    return !date.empty() && std::all_of(date.begin(), date.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
  });
}

HistoryFileSet HistoryFiles(const HistoryResult& result, std::string_view page) {
  HistoryFileSet files;
  // Per-day result files come first, one per screened day and named by its date, then the fixed
  // CSVs.
  for (const RunResult& day : result.days) {
    files.emplace_back(HistoryResultFileName(day.search_date), FormatResultFile(day));
  }
  files.emplace_back("history.csv", FormatHistoryCsv(result));
  files.emplace_back("summary.csv", FormatSummaryCsv(result.track));
  files.emplace_back("days.csv", FormatDaysCsv(result));
  files.emplace_back("events.csv", FormatEventsCsv(result.track.events));
  files.emplace_back("trades.csv", FormatTradesCsv(result, result.track.shorts));
  files.emplace_back("equity.csv", FormatEquityCsv(result.track.shorts.book));
  files.emplace_back("book.csv", FormatBookCsv(result, result.track.shorts));
  files.emplace_back("skipped.csv", FormatSkippedCsv(result, result.track.shorts));
  files.emplace_back("book_figures.csv", FormatBookFiguresCsv(result.track.shorts.book));
  // The page is added only when it is not empty.
  if (!page.empty()) files.emplace_back(kHistoryPageName, std::string(page));
  return files;
}

bool WriteHistoryFiles(const std::filesystem::path& dir, const HistoryResult& result,
                       RunObserver& observer, std::string_view page, FileSystem& file_system) {
  // The folder is created first because the batch stages its temporaries inside it.
  CreateHistoryFolder(dir);
  return WriteFileSet(dir, HistoryFiles(result, page), observer, file_system);
}

bool WriteFileSet(const std::filesystem::path& dir, HistoryFileSet files, RunObserver& observer,
                  FileSystem& file_system) {
  // The one set is handed over once; the next call returns nullopt, which ends WriteFileSets'
  // loop.
  bool given = false;
  return WriteFileSets(
      dir,
      [&]() -> std::optional<HistoryFileSet> {
        if (given) return std::nullopt;
        given = true;
        return std::move(files);
      },
      observer, file_system);
}

bool WriteFileSets(const std::filesystem::path& dir,
                   const std::function<std::optional<HistoryFileSet>()>& next,
                   RunObserver& observer, FileSystem& file_system) {
  // Yielding first lets a stop asked during the run return before any batch is made.
  if (!observer.Yield()) return false;
  // Every file goes to a temporary file in the folder first; only when all
  // are written and on disk are they renamed into place, the page last. A
  // link at a name is replaced, never written through: nothing outside the
  // folder changes. The batch's list lies in the folder, whose next history
  // completes it.
  FileBatch batch(file_system, dir);
  // Sets arrive one at a time from `next`, so a caller can build each variant's files only when
  // they are needed. All of them are staged into this one batch.
  while (std::optional<HistoryFileSet> files = next()) {
    for (const auto& [name, bytes] : *files) {
      // A file that already holds its bytes (a day screened by an earlier
      // history) is left as it is.
      if (!HoldsBytes(dir / name, bytes)) batch.Stage(dir / name, bytes, AtLink::kReplaceLink);
    }
    // A stop between sets returns false before Commit, so no file of this batch has been renamed
    // into place.
    if (!observer.Yield()) return false;
  }
  batch.Commit();
  // True also when every file already held its bytes and nothing was staged.
  return true;
}

}  // namespace dovar7
