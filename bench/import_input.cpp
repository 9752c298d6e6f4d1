// Writes the input of bench/import-bench: the daily bars of a market of
// `stocks` stocks over `years` years of weekdays in the importer's own layout,
// as a year of evening files appended one to another would give them (by
// day, then code), its listing, and the file of the weekday after the last.
//
//   dovar7_import_input DIR [--stocks N] [--years N]
//
// Writes DIR/daily.csv, DIR/listing.csv and DIR/day.csv. The prices walk at
// random from a fixed seed, so every run writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "testing/market_csv.h"

namespace {

using dovar7::testing::DailyCsvLine;

struct Stock {
  int code = 0;
  double price = 0;
  // A split took effect after the last day written: the next day is the
  // first of the new share count and carries the split.
  bool splits_next = false;
};

class Writer {
 public:
  explicit Writer(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }
  ~Writer() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    std::fclose(file_);
  }
  void Add(const std::string& text) {
    buffer_ += text;
    if (buffer_.size() > (1 << 20)) {
      std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
      buffer_.clear();
    }
  }

 private:
  std::FILE* file_;
  std::string buffer_;
};

void WriteDay(Writer& out, std::int32_t date, std::vector<Stock>& stocks, std::mt19937_64& random) {
  std::normal_distribution<double> move(0, 0.02);
  std::uniform_real_distribution<double> spread(0, 0.015);
  std::uniform_int_distribution<int> volume(100, 2'000'000);
  for (Stock& s : stocks) {
    const double open = s.price;
    const double close = std::max(1.0, std::round(open * (1 + move(random)) * 10) / 10);
    const double high = std::round(std::max(open, close) * (1 + spread(random)) * 10) / 10;
    const double low =
        std::max(0.5, std::round(std::min(open, close) * (1 - spread(random)) * 10) / 10);
    const double shares = volume(random) / 100 * 100;
    out.Add(DailyCsvLine({s.code, date, open, high, low, close, shares, s.splits_next}));
    // Now and then a split after the close: one share becomes two, and the
    // next day trades at half the price.
    s.splits_next = close > 20000 && random() % 4 == 0;
    s.price = s.splits_next ? std::round(close / 2 * 10) / 10 : close;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: dovar7_import_input DIR [--stocks N] [--years N]\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  int stocks_wanted = 4000, years = 10;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--stocks") stocks_wanted = std::atoi(argv[i + 1]);
    if (option == "--years") years = std::atoi(argv[i + 1]);
  }
  std::mt19937_64 random(20261214);
  std::vector<Stock> stocks;
  std::uniform_real_distribution<double> start(200, 8000);
  for (int i = 0; i < stocks_wanted; ++i) {
    stocks.push_back({1301 + i * 8000 / stocks_wanted, std::round(start(random))});
  }
  {
    Writer listing(dir + "/listing.csv");
    listing.Add(std::string(dovar7::testing::kListingCsvHeader));
    for (const Stock& s : stocks) {
      listing.Add(dovar7::testing::ListingCsvLine(s.code, "銘柄" + std::to_string(s.code), "T1"));
    }
  }
  const std::vector<std::int32_t> days =
      dovar7::testing::Weekdays(20161205, static_cast<std::size_t>(years * 261 + 1));
  {
    Writer daily(dir + "/daily.csv");
    daily.Add(std::string(dovar7::testing::kDailyCsvHeader));
    for (std::size_t d = 0; d + 1 < days.size(); ++d) WriteDay(daily, days[d], stocks, random);
  }
  Writer day(dir + "/day.csv");
  day.Add(std::string(dovar7::testing::kDailyCsvHeader));
  WriteDay(day, days.back(), stocks, random);
  return 0;
}
