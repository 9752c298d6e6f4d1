#include "import/csv_rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "import/csv_text.h"
#include "storegen/day_arithmetic.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace {

// Prices beyond this are taken for a fault of the file (a single holds them,
// but not to the yen).
constexpr double kHighestPrice = 1e8;

std::optional<int> ParseCode(std::string_view text) {
  int code = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return code;
}

int CodeField(const std::string& text, const std::filesystem::path& file, std::size_t line) {
  const std::optional<int> code = ParseCode(text);
  if (!code || !IsStorableCode(*code)) {
    throw CsvError(file, line,
                   "code " + QuotedField(text) + " is not a whole number from 1001 to 9999");
  }
  return *code;
}

// A number of 0 or more: digits with an optional point and exponent.
double NumberField(const std::string& text, const char* what, const std::filesystem::path& file,
                   std::size_t line) {
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() ||
      !std::isfinite(value)) {
    throw CsvError(file, line, std::string(what) + " " + QuotedField(text) + " is not a number");
  }
  if (value < 0) {
    throw CsvError(file, line, std::string(what) + " " + QuotedField(text) + " is below 0");
  }
  return value;
}

// Returns true iff the first line is a header: its first field holds no
// digit ("code", "コード"), so that a first row with a bad code ("130A") is
// still reported rather than skipped.
bool IsHeader(const std::vector<std::string>& fields) {
  return fields.empty() || fields[0].find_first_of("0123456789") == std::string::npos;
}

std::vector<std::string> Fields(std::string_view line, const std::filesystem::path& file,
                                std::size_t number) {
  try {
    return SplitCsvLine(line);
  } catch (const std::invalid_argument& e) {
    throw CsvError(file, number, e.what());
  }
}

// Reports a value the store cannot hold: an error, or with `lenient` a warning.
void Unstored(const Unstorable& unstorable, const std::filesystem::path& file, std::size_t line,
              const std::string& reason, const std::string& lenient_outcome) {
  if (!unstorable.lenient)
    throw CsvError(file, line, reason + " (--lenient: " + lenient_outcome + ")");
  if (unstorable.warnings != nullptr) {
    unstorable.warnings->push_back(CsvError(file, line, reason + "; " + lenient_outcome).what());
  }
}

DailyRow ParseDailyRow(const std::vector<std::string>& f, const std::filesystem::path& file,
                       std::size_t line, const Unstorable& unstorable) {
  if (f.size() != 7 && f.size() != 8) {
    throw CsvError(file, line,
                   "expected 7 or 8 fields (code, date, open, high, low, close, volume, split "
                   "rate), found " +
                       std::to_string(f.size()));
  }
  DailyRow row;
  row.line = line;
  row.code = static_cast<std::int16_t>(CodeField(f[0], file, line));
  const std::optional<std::int32_t> date = ParseDate(f[1]);
  if (!date) {
    throw CsvError(
        file, line,
        "date " + QuotedField(f[1]) + " is not a day written YYYY-MM-DD, YYYYMMDD or YYYY/MM/DD");
  }
  row.date = *date;
  static constexpr const char* kPriceNames[] = {"open", "high", "low", "close"};
  double prices[4];
  for (int i = 0; i < 4; ++i) {
    prices[i] = NumberField(f[static_cast<std::size_t>(2 + i)], kPriceNames[i], file, line);
    if (prices[i] > kHighestPrice) {
      throw CsvError(file, line,
                     std::string(kPriceNames[i]) + " " +
                         QuotedField(f[static_cast<std::size_t>(2 + i)]) +
                         " is too large for a price");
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
  row.bar.open = static_cast<float>(open);
  row.bar.high = static_cast<float>(high);
  row.bar.low = static_cast<float>(low);
  row.bar.close = static_cast<float>(close);
  // A price too small for a single would read back as 0: a day without trade.
  for (int i = 0; i < 4; ++i) {
    if (prices[i] != 0 && static_cast<float>(prices[i]) == 0) {
      Unstored(unstorable, file, line,
               std::string(kPriceNames[i]) + " " + QuotedField(f[static_cast<std::size_t>(2 + i)]) +
                   " rounds to 0 in the store",
               "stored as a day without trade");
      row.bar.open = row.bar.high = row.bar.low = row.bar.close = 0;
      break;
    }
  }
  row.bar.volume = NumberField(f[6], "volume", file, line);
  if (f.size() == 8 && !f[7].empty()) {
    int rate = 0;
    const std::string& text = f[7];
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), rate);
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

// The first character of `name` (UTF-8) that Shift-JIS lacks, or empty.
std::string FirstCharacterOutsideSjis(const std::string& name) {
  if (SjisToUtf8(Utf8ToSjis(name)) == name) return {};
  for (std::size_t i = 0; i < name.size();) {
    std::size_t end = i + 1;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    const std::string character = name.substr(i, end - i);
    if (character != "?" && Utf8ToSjis(character) == "?") return character;
    i = end;
  }
  return {};
}

}  // namespace

std::vector<DailyRow> ParseDailyRows(std::string_view text, const std::filesystem::path& file,
                                     Progress* progress, Unstorable unstorable) {
  std::vector<DailyRow> rows;
  bool first = true;
  const std::string label = "reading " + file.string();
  ForEachLine(text, [&](std::size_t number, std::string_view line) {
    if (progress != nullptr && number % 4096 == 0) {
      progress->Update(label, static_cast<std::size_t>(line.data() - text.data()), text.size());
    }
    const std::vector<std::string> fields = Fields(line, file, number);
    if (std::exchange(first, false) && IsHeader(fields)) return;
    rows.push_back(ParseDailyRow(fields, file, number, unstorable));
  });
  if (rows.empty()) throw CsvError(file, 0, "holds no daily bars");
  return rows;
}

std::vector<Listing> ParseListings(std::string_view text, const std::filesystem::path& file,
                                   Unstorable unstorable) {
  std::vector<Listing> listings;
  std::map<int, std::size_t> line_of_code;
  bool first = true;
  ForEachLine(text, [&](std::size_t number, std::string_view line) {
    const std::vector<std::string> f = Fields(line, file, number);
    if (std::exchange(first, false) && IsHeader(f)) return;
    if (f.size() != 3) {
      throw CsvError(
          file, number,
          "expected 3 fields (code, name, market code), found " + std::to_string(f.size()));
    }
    Listing listing{CodeField(f[0], file, number), f[1], f[2]};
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
    const auto [it, added] = line_of_code.emplace(listing.code, number);
    if (!added) {
      throw CsvError(
          file, number,
          "code " + f[0] + " is listed twice (first on line " + std::to_string(it->second) + ")");
    }
    if (const std::string lacking = FirstCharacterOutsideSjis(listing.name); !lacking.empty()) {
      Unstored(unstorable, file, number,
               "name " + QuotedField(listing.name) + " holds \"" + lacking +
                   "\", a character that Shift-JIS lacks",
               "stored as \"?\"");
    }
    listings.push_back(std::move(listing));
  });
  return listings;
}

}  // namespace dovar7::tools
