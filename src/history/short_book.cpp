#include "history/short_book.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <utility>

#include "util/civil_date.h"
#include "util/file_bytes.h"
#include "util/shift_jis.h"
#include "util/utf8.h"

namespace dovar7 {
namespace {

// The upper bound of each band of the tick grid and its step.
struct TickBand {
  double up_to;
  double tick;
};
constexpr TickBand kTickBands[] = {
    {3'000, 1},           {5'000, 5},           {30'000, 10},       {50'000, 50},
    {300'000, 100},       {500'000, 500},       {3'000'000, 1'000}, {5'000'000, 5'000},
    {30'000'000, 10'000}, {50'000'000, 50'000},
};
constexpr double kTopTick = 100'000;  // above the last band

// A price this close to a whole yen (relative to the price) is that whole yen:
// what a product such as 1,000 × 1.1 leaves beside its value.
constexpr double kWholeYenDrift = 1e-9;

constexpr double kTradingDaysAYear = 250;
constexpr double kCalendarDaysAYear = 365.25;

// The charge file.

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

[[noreturn]] void ThrowAtLine(const std::string& path, std::size_t line,
                              const std::string& reason) {
  throw Error::Plain(kTypeMismatch,
                     path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason,
                     path);
}

// `field` in double quotes for a message: escaped, and cut after 40
// characters so that a stray long field does not flood the terminal.
std::string Quoted(std::string_view field) {
  constexpr std::size_t kShown = 40;
  const bool cut = Utf8Length(field) > kShown;
  return "\"" + PrintableText(cut ? Utf8Left(field, kShown) : field) + (cut ? "...\"" : "\"");
}

// The line (from 1) of byte `offset` of `text`.
std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
  return 1 + static_cast<std::size_t>(std::count(
                 text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The text of a charge file as UTF-8: as it is when it is UTF-8 (a byte-order
// mark dropped), else read as Shift-JIS (code page 932).
std::string ChargeText(std::string bytes, const std::string& path) {
  if (bytes.find('\0') != std::string::npos) {
    ThrowAtLine(path, 0, "holds NUL bytes (UTF-16 text?); save it as UTF-8 or Shift-JIS");
  }
  const bool marked = bytes.starts_with(kUtf8ByteOrderMark);
  if (marked) bytes.erase(0, kUtf8ByteOrderMark.size());
  if (IsValidUtf8(bytes)) return bytes;
  if (marked) {
    ThrowAtLine(path, LineOfOffset(bytes, FirstInvalidUtf8(bytes)),
                "not valid UTF-8, which its byte-order mark says");
  }
  std::string text = SjisToUtf8(bytes);
  if (const std::size_t bad = text.find(kReplacement); bad != std::string::npos) {
    ThrowAtLine(path, LineOfOffset(text, bad), "neither UTF-8 nor Shift-JIS text");
  }
  return text;
}

// The fields of one line: separated by commas, blanks around a field dropped,
// a field in double quotes with "" for a quote inside it. Empty when a quote
// is not closed or text follows a closing quote.
std::optional<std::vector<std::string>> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string field;
    if (i < line.size() && line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return std::nullopt;
        if (line[i] != '"') {
          field += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < line.size() && line[i] != ',') return std::nullopt;
    } else {
      const std::size_t end = std::min(line.find(',', i), line.size());
      field = std::string(TrimBlanks(line.substr(i, end - i)));
      i = end;
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) return fields;
    ++i;  // the comma
  }
}

// The store's code for `text`: four ASCII digits or capital letters, or five
// ending in 0 as the data service writes a common share ("72030" -> "7203").
std::optional<std::string> ChargeCode(std::string_view text) {
  if (text.size() == 5 && text[4] == '0') text.remove_suffix(1);
  if (text.size() != 4) return std::nullopt;
  for (char c : text) {
    if (!(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z')) return std::nullopt;
  }
  return std::string(text);
}

std::optional<double> ChargeYen(std::string_view text) {
  double yen = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), yen);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(yen) || yen < 0) {
    return std::nullopt;
  }
  return yen;
}

// The book.

int DaysFromTo(std::int32_t from, std::int32_t to) {
  return static_cast<int>(
      (std::chrono::sys_days{CivilDay(to)} - std::chrono::sys_days{CivilDay(from)}).count());
}

double Commission(double order_yen, const ShortSettings& trade_settings,
                  const BookSettings& settings) {
  return std::max(trade_settings.cost_bps / 10'000 * order_yen, settings.commission_min_yen);
}

// The sum of the yen per share `by_date` lists for the dates after `after`
// up to `through`: the charges of one trading day, a listed date that is no
// trading day counting on the next.
double ChargeOf(const std::map<std::int32_t, double>* by_date, std::int32_t after,
                std::int32_t through) {
  if (by_date == nullptr) return 0;
  double yen = 0;
  for (auto it = by_date->upper_bound(after); it != by_date->end() && it->first <= through; ++it) {
    yen += it->second;
  }
  return yen;
}

const std::map<std::int32_t, double>* ChargesOf(
    const std::map<std::string, std::map<std::int32_t, double>>& charges, std::string_view code) {
  const auto it = charges.find(std::string(TrimBlanks(code)));
  return it == charges.end() ? nullptr : &it->second;
}

std::optional<double> IfFinite(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Returns true iff `value` can stand for a price or a share count: a finite
// number above 0. A store's bar always holds one; the book never lets another
// into its equity.
bool IsUsable(double value) { return std::isfinite(value) && value > 0; }

// A position while the book holds it.
struct Held {
  std::size_t position = 0;  // in ShortBook::positions
  const Trade* trade = nullptr;
  std::size_t day = 0;   // the trade's day the book has come to
  double shares = 0;     // sold at the entry
  double per_share = 1;  // shares held for each one sold: TradeDay::shares of the latest bar
  double price = 0;      // the latest traded price, in yen of its day
  double mark = 0;       // the same in yen of the entry day: price × per_share
  // shares × mark at the previous close; at the entry on the entry day.
  double value_at_previous_close = 0;
  bool called = false;  // a margin call buys it back at its next traded open
  const std::map<std::int32_t, double>* dividends = nullptr;
  const std::map<std::int32_t, double>* lending_fees = nullptr;
};

// The trade's day at `slot`, when it had a bar that day.
const TradeDay* BarAt(Held& held, int slot) {
  const std::vector<TradeDay>& days = held.trade->days;
  while (held.day < days.size() && days[held.day].slot < slot) ++held.day;
  return held.day < days.size() && days[held.day].slot == slot && days[held.day].traded
             ? &days[held.day]
             : nullptr;
}

// What a position held at the previous close owes for the day.
struct HeldInto {
  std::size_t position = 0;
  double entry_value = 0;  // borrowing is charged on it
  double shares_held = 0;  // on the day, for its dividends
  const std::map<std::int32_t, double>* dividends = nullptr;
};

class BookRun {
 public:
  BookRun(const BookInput& input, const ShortSettings& trade_settings, const BookSettings& settings,
          const BookCharges& charges, ShortBook& book)
      : in_(input),
        trade_settings_(trade_settings),
        settings_(settings),
        charges_(charges),
        book_(book) {}

  // Fills book_.positions, days, margin_calls, ruined and skipped.
  void Run();

  // The yen each day traded, both sides, by day of book_.days.
  const std::vector<double>& traded_yen() const { return traded_yen_; }

 private:
  std::int32_t DateOf(int slot) const {
    assert(slot >= 1 && static_cast<std::size_t>(slot) <= in_.slot_dates.size());
    return in_.slot_dates[static_cast<std::size_t>(slot - 1)];
  }
  double Equity() const {
    double equity = settings_.capital + realised_ - costs_;
    for (const Held& h : held_) equity += h.shares * (h.trade->entry_yen - h.mark);
    return equity;
  }
  double ShortValue() const {
    double value = 0;
    for (const Held& h : held_) value += h.shares * h.mark;
    return value;
  }
  void Pay(std::size_t position, double BookPosition::*what, double yen) {
    book_.positions[position].*what += yen;
    costs_ += yen;
  }
  void Day(int slot);
  void Open(std::size_t trade, int slot);
  // Buys held_[i] back at `price`, in yen of the day, and drops it.
  void Close(std::size_t i, int slot, double price, BookExit why);
  void CloseAll(int slot, BookExit why) {
    while (!held_.empty()) Close(0, slot, held_.front().price, why);
  }
  void Skip(std::size_t trade, SkipReason why) { book_.skipped.emplace_back(trade, why); }

  const BookInput& in_;
  const ShortSettings& trade_settings_;
  const BookSettings& settings_;
  const BookCharges& charges_;
  ShortBook& book_;
  std::multimap<int, std::size_t> entering_;  // entry slot -> trade
  std::vector<Held> held_;                    // in the order opened
  std::vector<HeldInto> held_into_;           // of the day
  std::vector<std::size_t> opened_;           // positions opened on the day
  std::vector<double> price_pnl_;  // by position: shares × (entry − exit), entry-day yen
  double realised_ = 0, costs_ = 0;
  double previous_equity_ = 0, previous_short_value_ = 0;
  double index_equity_ = 0;
  std::optional<double> last_index_;
  std::vector<double> traded_yen_;
};

void BookRun::Open(std::size_t trade_index, int slot) {
  const Trade& trade = in_.trades[trade_index];
  if (book_.ruined) return Skip(trade_index, SkipReason::kBookStopped);
  if (static_cast<int>(held_.size()) >= settings_.max_positions) {
    return Skip(trade_index, SkipReason::kBookFull);
  }
  const double size =
      settings_.size_yen ? *settings_.size_yen : settings_.size_fraction * previous_equity_;
  double lots = std::floor(size / (trade.entry_yen * settings_.lot));
  // No book sells more shares than an int counts; only trillions of yen on a
  // price of a yen would.
  lots = std::min(lots, std::floor(double(std::numeric_limits<int>::max()) / settings_.lot));
  if (!(lots >= 1)) return Skip(trade_index, SkipReason::kTooDear);  // NaN too
  const double shares = lots * settings_.lot;
  const double value = shares * trade.entry_yen;
  double short_value = value;
  for (const Held& h : held_) short_value += h.value_at_previous_close;
  if (previous_equity_ < std::max(settings_.margin_rate * short_value, settings_.margin_minimum)) {
    return Skip(trade_index, SkipReason::kMargin);
  }
  BookPosition p;
  p.trade = trade_index;
  p.shares = static_cast<int>(shares);
  p.entry_slot = slot;
  p.entry_yen = trade.entry_yen;
  Held h;
  h.position = book_.positions.size();
  h.trade = &trade;
  h.shares = shares;
  h.price = h.mark = trade.entry_yen;
  h.value_at_previous_close = value;
  if (trade_index < in_.codes.size()) {
    h.dividends = ChargesOf(charges_.dividends, in_.codes[trade_index]);
    h.lending_fees = ChargesOf(charges_.lending_fees, in_.codes[trade_index]);
  }
  book_.positions.push_back(p);
  price_pnl_.push_back(0);
  Pay(h.position, &BookPosition::commission, Commission(value, trade_settings_, settings_));
  traded_yen_.back() += value;
  opened_.push_back(h.position);
  held_.push_back(h);
}

void BookRun::Close(std::size_t i, int slot, double price, BookExit why) {
  const Held h = held_[i];
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
  BookPosition& p = book_.positions[h.position];
  const double mark = price * h.per_share;
  const double order = h.shares * mark;
  realised_ += h.shares * (h.trade->entry_yen - mark);
  price_pnl_[h.position] = h.shares * (h.trade->entry_yen - mark);
  Pay(h.position, &BookPosition::commission, Commission(order, trade_settings_, settings_));
  traded_yen_.back() += order;
  p.shares = static_cast<int>(std::llround(h.shares * h.per_share));
  p.exit_slot = slot;
  p.exit_yen = price;
  p.exit = why;
}

void BookRun::Day(int k) {
  const std::int32_t date = DateOf(k);
  // The bound of the day's listed charges: after the previous trading day.
  // Before the calendar's first day, the day itself alone.
  const std::int32_t previous_date =
      k >= 2 && static_cast<std::size_t>(k - 1) <= in_.slot_dates.size() ? DateOf(k - 1) : date - 1;
  traded_yen_.push_back(0);
  opened_.clear();
  held_into_.clear();
  BookDay day;
  day.slot = k;
  day.date = date;
  day.warm_up = static_cast<std::size_t>(k - 1) < in_.warm_up.size() &&
                in_.warm_up[static_cast<std::size_t>(k - 1)] != 0;

  // The open. A split takes effect with the first bar that carries it.
  for (Held& h : held_) {
    if (const TradeDay* bar = BarAt(h, k)) {
      if (IsUsable(bar->shares)) h.per_share = bar->shares;
      if (IsUsable(bar->open)) h.price = bar->open;
      h.mark = h.price * h.per_share;
    }
    held_into_.push_back(
        {h.position, h.shares * h.trade->entry_yen, h.shares * h.per_share, h.dividends});
  }
  if (!held_.empty() && Equity() <= 0) {
    // Gapped through the equity: every position goes at this open, one
    // without a bar at its last close.
    CloseAll(k, BookExit::kRuin);
    book_.ruined = date;
  }
  for (std::size_t i = 0; i < held_.size();) {
    if (held_[i].called && BarAt(held_[i], k) != nullptr) {
      Close(i, k, held_[i].price, BookExit::kMarginCall);
    } else {
      ++i;
    }
  }
  for (auto [it, end] = entering_.equal_range(k); it != end; ++it) Open(it->second, k);
  for (std::size_t i = 0; i < held_.size();) {
    if (const Trade& t = *held_[i].trade; t.exit_slot == k) {
      Close(i, k, IsUsable(t.exit_yen) ? t.exit_yen : held_[i].price, BookExit::kTrade);
    } else {
      ++i;
    }
  }

  // The charges. Borrowing accrues on each day after the entry day that a
  // position is held into, for the calendar days since the previous trading
  // day, so that a trade's days add up to its calendar days; a position
  // bought back on its entry day pays one day.
  const double borrow_rate = trade_settings_.borrow_rate / 100;
  const int days_since = DaysFromTo(k > in_.first_slot ? DateOf(k - 1) : date, date);
  for (const HeldInto& h : held_into_) {
    Pay(h.position, &BookPosition::borrow,
        borrow_rate * h.entry_value * days_since / kBorrowDayBasis);
    Pay(h.position, &BookPosition::dividends,
        h.shares_held * ChargeOf(h.dividends, previous_date, date));
  }
  for (std::size_t position : opened_) {
    const BookPosition& p = book_.positions[position];
    if (p.exit_slot != k) continue;
    Pay(position, &BookPosition::borrow, borrow_rate * p.shares * p.entry_yen / kBorrowDayBasis);
  }

  // The close: each position at its close, one without a bar at its last.
  for (Held& h : held_) {
    if (const TradeDay* bar = BarAt(h, k); bar != nullptr && IsUsable(bar->close)) {
      h.price = bar->close;
      h.mark = h.price * h.per_share;
    }
    Pay(h.position, &BookPosition::lending_fees,
        h.shares * h.per_share * ChargeOf(h.lending_fees, previous_date, date));
  }
  if (!book_.ruined && Equity() <= 0) {
    CloseAll(k, BookExit::kRuin);
    book_.ruined = date;
  }
  day.equity = book_.ruined ? 0 : Equity();
  day.short_value = ShortValue();
  day.positions = static_cast<int>(held_.size());
  if (!held_.empty() && day.equity < settings_.maintenance_rate * day.short_value) {
    for (Held& h : held_) h.called = true;
    day.margin_call = true;
    book_.margin_calls.push_back(date);
  }
  if (previous_equity_ > 0) day.day_return = day.equity / previous_equity_ - 1;

  // The index short: the book's exposure of the previous close, short the
  // index from its previous close (the latest before, after a day without
  // one).
  const std::optional<float> index = static_cast<std::size_t>(k - 1) < in_.index_closes.size()
                                         ? in_.index_closes[static_cast<std::size_t>(k - 1)]
                                         : std::nullopt;
  if (index && *index > 0 && std::isfinite(*index)) {
    if (last_index_ && previous_equity_ > 0) {
      const double move = *index / *last_index_ - 1;
      const double next = index_equity_ * (1 - move * previous_short_value_ / previous_equity_);
      if (std::isfinite(next)) index_equity_ = std::max(0.0, next);
    }
    last_index_ = *index;
  }
  day.index_equity = index_equity_;

  for (Held& h : held_) h.value_at_previous_close = h.shares * h.mark;
  previous_equity_ = day.equity;
  previous_short_value_ = day.short_value;
  book_.days.push_back(day);
}

void BookRun::Run() {
  // A trade is decided on its entry day; one never entered, or entered
  // outside the book's days, is no position of it.
  for (std::size_t i = 0; i < in_.trades.size(); ++i) {
    const Trade& t = in_.trades[i];
    if (t.entry_slot >= in_.first_slot && t.entry_slot <= in_.last_slot && IsUsable(t.entry_yen)) {
      entering_.emplace(t.entry_slot, i);
    } else {
      Skip(i, SkipReason::kNotEntered);
    }
  }
  previous_equity_ = index_equity_ = settings_.capital;
  for (int k = in_.first_slot; k <= in_.last_slot; ++k) Day(k);
  for (const Held& h : held_) {
    BookPosition& p = book_.positions[h.position];
    p.shares = static_cast<int>(std::llround(h.shares * h.per_share));
    p.exit_yen = h.price;
    price_pnl_[h.position] = h.shares * (h.trade->entry_yen - h.mark);
  }
  for (std::size_t i = 0; i < book_.positions.size(); ++i) {
    BookPosition& p = book_.positions[i];
    p.pnl = price_pnl_[i] - p.commission - p.borrow - p.lending_fees - p.dividends;
  }
  std::sort(book_.skipped.begin(), book_.skipped.end());
}

}  // namespace

BookFigures EquityFigures(std::span<const double> equity, std::span<const std::int32_t> dates,
                          double start_equity, std::int32_t start_date) {
  BookFigures f;
  f.days = static_cast<int>(equity.size());
  f.start_equity = f.end_equity = start_equity;
  if (equity.empty()) return f;
  f.end_equity = equity.back();
  if (start_equity > 0) {
    f.total_return = IfFinite((f.end_equity / start_equity - 1) * 100);
    const int days = DaysFromTo(start_date, dates.back());
    if (days >= 1) {
      f.cagr =
          IfFinite((std::pow(f.end_equity / start_equity, kCalendarDaysAYear / days) - 1) * 100);
    }
  }
  std::vector<double> returns;
  double previous = start_equity;
  for (double e : equity) {
    returns.push_back(previous > 0 ? e / previous - 1 : 0);
    previous = e;
  }
  const double n = static_cast<double>(returns.size());
  double sum = 0, downside = 0;
  for (double r : returns) {
    sum += r;
    downside += std::min(r, 0.0) * std::min(r, 0.0);
  }
  const double mean = sum / n;
  if (returns.size() >= 2) {
    double squares = 0;
    for (double r : returns) squares += (r - mean) * (r - mean);
    const double deviation = std::sqrt(squares / (n - 1));
    f.volatility = IfFinite(deviation * std::sqrt(kTradingDaysAYear) * 100);
    if (deviation > 0) f.sharpe = IfFinite(mean / deviation * std::sqrt(kTradingDaysAYear));
  }
  const double downside_deviation = std::sqrt(downside / n);
  if (downside_deviation > 0) {
    f.sortino = IfFinite(mean / downside_deviation * std::sqrt(kTradingDaysAYear));
  }
  double peak = start_equity, deepest = 0;
  std::int32_t peak_date = start_date;
  for (std::size_t i = 0; i < equity.size(); ++i) {
    if (equity[i] > peak) {
      peak = equity[i];
      peak_date = dates[i];
    }
    if (peak <= 0) continue;
    if (const double fall = (1 - equity[i] / peak) * 100; fall > deepest) {
      deepest = fall;
      f.drawdown_peak = peak_date;
      f.drawdown_trough = dates[i];
    }
  }
  f.max_drawdown = deepest;
  return f;
}

double TickSize(double price) {
  for (const TickBand& band : kTickBands) {
    if (price <= band.up_to) return band.tick;
  }
  return kTopTick;
}

double TickCeil(double price) {
  assert(price > 0 && std::isfinite(price));
  // On whole yen: every price of the grid is one, and so is every band's
  // upper bound, so the grid point at or above the whole yen at or above the
  // price is the one sought.
  const double whole = std::round(price);
  if (std::fabs(price - whole) <= kWholeYenDrift * price) price = whole;
  const double tick = TickSize(price);
  return std::ceil(std::ceil(price) / tick) * tick;
}

std::string_view SkipReasonName(SkipReason reason) {
  switch (reason) {
    case SkipReason::kNotEntered:
      return "not-entered";
    case SkipReason::kTooDear:
      return "too-dear";
    case SkipReason::kBookFull:
      return "book-full";
    case SkipReason::kMargin:
      return "margin";
    case SkipReason::kBookStopped:
      return "book-stopped";
  }
  return "";
}

std::string_view BookExitName(BookExit exit) {
  switch (exit) {
    case BookExit::kTrade:
      return "trade";
    case BookExit::kMarginCall:
      return "margin-call";
    case BookExit::kRuin:
      return "ruin";
    case BookExit::kOpen:
      return "open";
  }
  return "";
}

std::map<std::string, std::map<std::int32_t, double>> ReadChargeFile(const std::string& path) {
  const std::string text = ChargeText(ReadFileBytes(path, IfMissing::kFail), path);
  std::map<std::string, std::map<std::int32_t, double>> charges;
  std::map<std::pair<std::string, std::int32_t>, std::size_t> line_of;
  bool first = true;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    // A line ends at LF, CR LF or a CR alone.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++number;
    if (TrimBlanks(line).empty()) continue;
    const std::optional<std::vector<std::string>> fields = SplitFields(line);
    if (!fields) ThrowAtLine(path, number, "a double quote is not closed, or text follows it");
    const std::vector<std::string>& f = *fields;
    // A first line whose first field holds no digit names the columns.
    if (std::exchange(first, false) && f[0].find_first_of("0123456789") == std::string::npos) {
      continue;
    }
    if (f.size() != 3) {
      ThrowAtLine(
          path, number,
          "expected 3 fields (code, date, yen per share), found " + std::to_string(f.size()));
    }
    const std::optional<std::string> code = ChargeCode(f[0]);
    if (!code) {
      ThrowAtLine(
          path, number,
          "code " + Quoted(f[0]) + " is not four digits or capital letters (or five ending in 0)");
    }
    const std::optional<std::int32_t> date = ParseDate(f[1]);
    if (!date) {
      ThrowAtLine(path, number,
                  "date " + Quoted(f[1]) + " is not a day written YYYY-MM-DD or YYYYMMDD");
    }
    const std::optional<double> yen = ChargeYen(f[2]);
    if (!yen)
      ThrowAtLine(path, number, "yen per share " + Quoted(f[2]) + " is not a number of 0 or more");
    const auto [at, added] = line_of.emplace(std::pair(*code, *date), number);
    if (!added) {
      ThrowAtLine(path, number,
                  "code " + *code + " has " + IsoDate(*date) + " twice (first on line " +
                      std::to_string(at->second) + ")");
    }
    charges[*code][*date] = *yen;
  }
  return charges;
}

ShortBook RunShortBook(const BookInput& input, const ShortSettings& trade_settings,
                       const BookSettings& settings, const BookCharges& charges) {
  assert(settings.lot > 0);
  ShortBook book;
  book.settings = settings;
  book.dividends_given = charges.dividends_given;
  book.lending_fees_given = charges.lending_fees_given;
  BookRun run(input, trade_settings, settings, charges, book);
  run.Run();

  // The close the figures start from: the trading day before the first, or
  // the first day itself when the calendar holds none before it.
  const auto date_of = [&input](int slot) {
    return slot >= 1 && static_cast<std::size_t>(slot) <= input.slot_dates.size()
               ? std::optional(input.slot_dates[static_cast<std::size_t>(slot - 1)])
               : std::nullopt;
  };
  std::int32_t start_date = 0;
  if (const auto before = date_of(input.first_slot - 1)) {
    start_date = *before;
  } else if (!book.days.empty()) {
    start_date = book.days.front().date;
  }
  std::vector<double> equity, index_equity;
  std::vector<std::int32_t> dates;
  for (const BookDay& d : book.days) {
    equity.push_back(d.equity);
    index_equity.push_back(d.index_equity);
    dates.push_back(d.date);
  }
  // The counts of the positions and skipped signals of each year: of the
  // entry day, or the signal day of a trade never entered.
  std::map<int, BookFigures> counts;
  for (const BookPosition& p : book.positions) {
    if (const auto d = date_of(p.entry_slot)) ++counts[*d / 10000].positions_opened;
  }
  for (const auto& [trade, why] : book.skipped) {
    const Trade& t = input.trades[trade];
    std::optional<std::int32_t> d = date_of(t.entry_slot);
    if (!d) d = date_of(t.signal_slot);
    if (d) ++counts[*d / 10000].skipped[static_cast<std::size_t>(why)];
  }
  const std::vector<double>& traded = run.traded_yen();
  const auto stretch = [&](std::size_t from, std::size_t to, bool whole) {
    const double start = from == 0 ? settings.capital : equity[from - 1];
    const double index_start = from == 0 ? settings.capital : index_equity[from - 1];
    const std::int32_t since = from == 0 ? start_date : dates[from - 1];
    const auto span = [from, to]<typename T>(const std::vector<T>& v) {
      return std::span(v.data() + from, to - from);
    };
    BookYear y;
    y.book = EquityFigures(span(equity), span(dates), start, since);
    y.index = EquityFigures(span(index_equity), span(dates), index_start, since);
    double positions = 0, exposed = 0, yen = 0, equity_sum = 0;
    for (std::size_t i = from; i < to; ++i) {
      positions += book.days[i].positions;
      exposed += book.days[i].positions > 0 ? 1 : 0;
      yen += traded[i];
      equity_sum += equity[i];
    }
    const double n = static_cast<double>(to - from);
    if (n > 0) {
      y.book.exposure = IfFinite(exposed / n * 100);
      y.book.mean_positions = IfFinite(positions / n);
      if (equity_sum > 0)
        y.book.turnover = IfFinite(yen / (equity_sum / n) * kTradingDaysAYear / n);
    }
    if (whole) {
      y.book.positions_opened = static_cast<int>(book.positions.size());
      for (const auto& [trade, why] : book.skipped) ++y.book.skipped[static_cast<std::size_t>(why)];
    } else if (from < to) {
      const BookFigures& c = counts[dates[from] / 10000];
      y.book.positions_opened = c.positions_opened;
      y.book.skipped = c.skipped;
    }
    return y;
  };
  BookYear all = stretch(0, book.days.size(), true);
  book.figures = all.book;
  book.index_figures = all.index;
  for (std::size_t from = 0; from < book.days.size();) {
    std::size_t to = from;
    while (to < book.days.size() && dates[to] / 10000 == dates[from] / 10000) ++to;
    BookYear y = stretch(from, to, false);
    y.year = dates[from] / 10000;
    book.years.push_back(y);
    from = to;
  }
  return book;
}

}  // namespace dovar7
