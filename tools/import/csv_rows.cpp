/*
 * Turns the text of daily bar files and listing files into DailyRow and Listing values, checking
 * every field and throwing CsvError with the file and line of the first fault. ParseDailyRows and
 * ParseListings walk the lines, have CsvFields::Split cut each one into fields, skip a first line
 * that looks like a header, and hand the fields to the field parsers here. Unstorable decides
 * whether a value the store cannot hold stops the import or only adds a warning. ListingList
 * rejects a code listed twice.
 */
#include "import/csv_rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "import/csv_text.h"
#include "store/day_arithmetic.h"
#include "util/civil_date.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace {

// Prices beyond this are taken for a fault of the file (a single holds them,
// but not to the yen).
constexpr double kHighestPrice = 1e8;

// Accepts only text that std::from_chars reads to its end as an int: "1301x", "" and "+1301" give
// nullopt, while "-5" parses and is left for the caller to reject.
std::optional<int> ParseCode(std::string_view text) {
  int code = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return code;
}

// The accepted range is whatever IsStorableCode allows; anything else, unparsable text included,
// throws here.
int CodeField(std::string_view text, const std::filesystem::path& file, std::size_t line) {
  const std::optional<int> code = ParseCode(text);
  if (!code || !IsStorableCode(*code)) {
    throw CsvError(file, line,
                   "code " + QuotedField(text) + " is not a whole number from 1001 to 9999");
  }
  return *code;
}

// Parses the plain decimals that fill daily files ("1234", "503.8") faster
// than std::from_chars, to the same double: with at most 15 digits the
// mantissa and the power of ten are held exactly, so their quotient is the
// decimal rounded once (Clinger's fast path). Returns false, for
// std::from_chars to decide, on any other text (a sign, an exponent, more
// digits).
bool ParsePlainDecimal(std::string_view text, double& value) {
  // Indexed by the count of fraction digits, which the checks below keep at 14 or fewer, since at
  // least one integer digit is required.
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr std::size_t kMostDigits = 15;
  std::uint64_t mantissa = 0;
  std::size_t i = 0, integer_digits = 0, fraction_digits = 0;
  const auto digit = [&](std::size_t k) { return text[k] >= '0' && text[k] <= '9'; };
  for (; i < text.size() && digit(i); ++i, ++integer_digits) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // The check runs before the counter counts this digit, so the 16th integer digit gives up; 15
    // digits stay below 2^53 and convert to double exactly.
    if (integer_digits == kMostDigits) return false;
  }
  // ".5" and "" leave the fast path here; std::from_chars then decides them.
  if (integer_digits == 0) return false;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && digit(i); ++i, ++fraction_digits) {
      if (integer_digits + fraction_digits == kMostDigits) return false;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    // "12." is left to std::from_chars as well.
    if (fraction_digits == 0) return false;
  }
  if (i != text.size()) return false;
  // Example: "503.8" gives mantissa 5038 and fraction_digits 1, so 5038 / 1e1 = 503.8.
  value = static_cast<double>(mantissa) / kPowersOfTen[fraction_digits];
  return true;
}

// Reports a value the store cannot hold: an error, or with `lenient` a warning.
void Unstored(const Unstorable& unstorable, const std::filesystem::path& file, std::size_t line,
              const std::string& reason, const std::string& lenient_outcome) {
  // Without lenient, the message also tells what --lenient would do. With it, the warning is kept
  // only when a warnings list was given.
  if (!unstorable.lenient)
    throw CsvError(file, line, reason + " (--lenient: " + lenient_outcome + ")");
  if (unstorable.warnings != nullptr) {
    unstorable.warnings->push_back(CsvError(file, line, reason + "; " + lenient_outcome).what());
  }
}

// The first character of `name` (UTF-8) that Shift-JIS lacks, or empty.
std::string FirstCharacterOutsideSjis(const std::string& name) {
  // A lossless round trip means every character is representable, so the character-by-character
  // scan only runs on names that lose something.
  if (SjisToUtf8(Utf8ToSjis(name)) == name) return {};
  for (std::size_t i = 0; i < name.size();) {
    std::size_t end = i + 1;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    const std::string character = name.substr(i, end - i);
    // A literal "?" also converts to "?", so it is skipped rather than taken for a lacking
    // character.
    if (character != "?" && Utf8ToSjis(character) == "?") return character;
    i = end;
  }
  return {};
}

}  // namespace

// Two ways to split. The fast pass builds views straight into `line`; the first quote abandons it,
// and SplitCsvLine re-splits the whole line into strings owned by unquoted_. Either way the views
// stay valid only until the next Split.
void CsvFields::Split(std::string_view line, const std::filesystem::path& file,
                      std::size_t number) {
  views_.clear();
  if (line.size() > kLongestToken) {
    throw CsvError(file, number, TooLongReason("the line", line));
  }
  // Without a quote a field is the text between two commas, less its blanks;
  // one pass over the line finds the commas and any quote.
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  const char* const end = line.data() + line.size();
  const char* field = line.data();
  for (const char* p = field;; ++p) {
    if (p == end || *p == ',') {
      const char* first = field;
      const char* last = p;
      while (first < last && is_blank(*first)) ++first;
      while (last > first && is_blank(last[-1])) --last;
      // Each comma yields a field, so an empty line gives one empty field and a trailing comma
      // gives an empty last field. Example: " a ,b" gives "a" and "b".
      views_.emplace_back(first, static_cast<std::size_t>(last - first));
      if (p == end) return;
      field = p + 1;
    } else if (*p == '"') {
      break;
    }
  }
  views_.clear();
  try {
    unquoted_ = SplitCsvLine(line);
  } catch (const Error& e) {
    // Errors from SplitCsvLine are thrown again with this file and line.
    throw CsvError(file, number, e.what());
  }
  // The views point into unquoted_, which must keep these strings until the next Split.
  views_.assign(unquoted_.begin(), unquoted_.end());
}

bool CsvFields::IsHeader() const {
  // Example: "code,date,..." counts as a header because its first field has no digit, while
  // "1301,..." does not.
  return views_.empty() || views_[0].find_first_of("0123456789") == std::string_view::npos;
}

std::int32_t DateField(std::string_view text, const std::filesystem::path& file, std::size_t line) {
  const std::optional<std::int32_t> date = ParseDate(text);
  if (!date) {
    throw CsvError(
        file, line,
        "date " + QuotedField(text) + " is not a day written YYYY-MM-DD, YYYYMMDD or YYYY/MM/DD");
  }
  // The first year that every calendar file of a store can hold (the monthly
  // file's years start earlier). A day after them makes the newest day,
  // which the import checks with its line.
  constexpr int kFirstYear = kDayFileFirstYear;
  // Example: 20240105 / 10000 = 2024, the year compared with kFirstYear.
  if (*date / 10000 < kFirstYear) {
    throw CsvError(file, line,
                   "date " + QuotedField(text) + " lies before " + std::to_string(kFirstYear) +
                       ", the first year that the store's calendars can hold");
  }
  return *date;
}

double NumberField(std::string_view text, const char* what, const std::filesystem::path& file,
                   std::size_t line) {
  double value = 0;
  // The fast path accepts no sign, so its results need neither the finiteness check nor the check
  // against 0.
  if (ParsePlainDecimal(text, value)) return value;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars reads "inf" and "nan", so isfinite rejects them.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() ||
      !std::isfinite(value)) {
    throw CsvError(file, line, std::string(what) + " " + QuotedField(text) + " is not a number");
  }
  if (value < 0) {
    throw CsvError(file, line, std::string(what) + " " + QuotedField(text) + " is below 0");
  }
  return value;
}

// The rules enforced are: each price at most kHighestPrice, all four zero or none, and the low at
// most min(open, close) while the high is at least max(open, close). Example: open 100, high 105,
// low 99, close 103 passes, but low 101 is above the open and fails.
void SetPrices(const std::string_view (&texts)[4], const std::filesystem::path& file,
               std::size_t line, const Unstorable& unstorable, BarRecord& bar) {
  static constexpr const char* kPriceNames[] = {"open", "high", "low", "close"};
  double prices[4];
  for (int i = 0; i < 4; ++i) {
    prices[i] = NumberField(texts[i], kPriceNames[i], file, line);
    if (prices[i] > kHighestPrice) {
      throw CsvError(
          file, line,
          std::string(kPriceNames[i]) + " " + QuotedField(texts[i]) + " is too large for a price");
    }
  }
  const double open = prices[0], high = prices[1], low = prices[2], close = prices[3];
  const int zeros = (open == 0) + (high == 0) + (low == 0) + (close == 0);
  if (zeros != 0 && zeros != 4) {
    throw CsvError(
        file, line,
        "open, high, low and close must all be above 0 (or all 0 for a day without trade)");
  }
  if (low > std::min(open, close) || high < std::max(open, close)) {
    throw CsvError(file, line,
                   "prices out of order: the low must not lie above the open or close, "
                   "nor the high below them");
  }
  bar.open = static_cast<float>(open);
  bar.high = static_cast<float>(high);
  bar.low = static_cast<float>(low);
  bar.close = static_cast<float>(close);
  // A price too small for a single would read back as 0: a day without trade.
  for (int i = 0; i < 4; ++i) {
    // Example: "1e-50" parses as a positive double but becomes 0 as a float. With lenient, the
    // whole bar is zeroed, so the stored bar still follows the all-zero rule.
    if (prices[i] != 0 && static_cast<float>(prices[i]) == 0) {
      Unstored(
          unstorable, file, line,
          std::string(kPriceNames[i]) + " " + QuotedField(texts[i]) + " rounds to 0 in the store",
          "stored as a day without trade");
      bar.open = bar.high = bar.low = bar.close = 0;
      break;
    }
  }
}

DailyRow ParseDailyFields(const CsvFields& f, const std::filesystem::path& file, std::size_t line,
                          const Unstorable& unstorable) {
  // The eighth field, the split rate, is optional; when it is absent or empty, the bar keeps its
  // default split_rate.
  if (f.size() != 7 && f.size() != 8) {
    throw CsvError(file, line,
                   "expected 7 or 8 fields (code, date, open, high, low, close, volume, split "
                   "rate), found " +
                       std::to_string(f.size()));
  }
  DailyRow row;
  row.line = line;
  row.code = static_cast<std::int16_t>(CodeField(f[0], file, line));
  row.date = DateField(f[1], file, line);
  const std::string_view prices[4] = {f[2], f[3], f[4], f[5]};
  SetPrices(prices, file, line, unstorable, row.bar);
  row.bar.volume = NumberField(f[6], "volume", file, line);
  if (f.size() == 8 && !f[7].empty()) {
    int rate = 0;
    const std::string_view text = f[7];
    // std::from_chars rejects a leading '+', so it is stepped over. `ptr` is still compared with
    // the true end of the text.
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), rate);
    // Example: "+100" gives 100, one share having become two; "-100" and "33000" fail.
    if (ec != std::errc() || ptr != text.data() + text.size() || rate < -99 || rate > 32767) {
      throw CsvError(file, line,
                     "split rate " + QuotedField(text) +
                         " is not a whole number of per cent from -99 to 32767 (100: one share "
                         "became two)");
    }
    row.bar.split_rate = static_cast<std::int16_t>(rate);
  }
  return row;
}

void ListingList::Add(Listing listing, std::string_view code_text,
                      const std::filesystem::path& file, std::size_t line,
                      const Unstorable& unstorable) {
  // emplace keeps the line where the code first appeared, so the error can name both lines.
  const auto [it, added] = line_of_code_.emplace(listing.code, line);
  if (!added) {
    throw CsvError(file, line,
                   "code " + std::string(code_text) + " is listed twice (first on line " +
                       std::to_string(it->second) + ")");
  }
  // A name holding a character outside Shift-JIS is still added as given; only the report happens
  // here.
  if (const std::string lacking = FirstCharacterOutsideSjis(listing.name); !lacking.empty()) {
    Unstored(unstorable, file, line,
             "name " + QuotedField(listing.name) + " holds \"" + EscapedText(lacking) +
                 "\", a character that Shift-JIS lacks",
             "stored as \"?\"");
  }
  listings_.push_back(std::move(listing));
}

std::vector<DailyRow> ParseDailyRows(std::string_view text, const std::filesystem::path& file,
                                     Progress* progress, Unstorable unstorable) {
  std::vector<DailyRow> rows;
  bool first = true;
  const std::string label = "reading " + file.string();
  CsvFields fields;
  ForEachLine(text, [&](std::size_t number, std::string_view line) {
    // Progress is reported on every 4096th line, measured in bytes of `text` passed.
    if (progress != nullptr && number % 4096 == 0) {
      progress->Update(label, static_cast<std::size_t>(line.data() - text.data()), text.size());
    }
    fields.Split(line, file, number);
    // Only the first line may be skipped as a header; a header-like line later on fails in
    // ParseDailyFields.
    if (std::exchange(first, false) && fields.IsHeader()) return;
    rows.push_back(ParseDailyFields(fields, file, number, unstorable));
  });
  if (rows.empty()) throw CsvError(file, 0, "holds no daily bars");
  return rows;
}

std::vector<Listing> ParseListings(std::string_view text, const std::filesystem::path& file,
                                   Unstorable unstorable) {
  ListingList listings;
  bool first = true;
  CsvFields f;
  ForEachLine(text, [&](std::size_t number, std::string_view line) {
    f.Split(line, file, number);
    if (std::exchange(first, false) && f.IsHeader()) return;
    if (f.size() != 3) {
      throw CsvError(
          file, number,
          "expected 3 fields (code, name, market code), found " + std::to_string(f.size()));
    }
    Listing listing{CodeField(f[0], file, number), std::string(f[1]), std::string(f[2])};
    // Allows an empty market code, or one or two ASCII letters or digits.
    const bool market_ok =
        listing.market.size() <= 2 &&
        std::all_of(listing.market.begin(), listing.market.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
    if (!market_ok) {
      throw CsvError(file, number,
                     "market code " + QuotedField(listing.market) +
                         " is not at most two letters or digits (T1, J7)");
    }
    listings.Add(std::move(listing), f[0], file, number, unstorable);
  });
  // Take is called on an rvalue, moving out the collected listings in file order.
  return std::move(listings).Take();
}

}  // namespace dovar7::tools
