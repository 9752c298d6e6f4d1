// Writes the input of bench/import-bench: the daily bars of a market of
// `stocks` stocks over `years` years of weekdays in the importer's own layout,
// as a year of evening files appended one to another would give them (by
// day, then code), its listing, and the file of the weekday after the last.
//
//   dovar7_import_input DIR [--stocks N] [--years N]
//
// Writes DIR/daily.csv, DIR/listing.csv and DIR/day.csv. The prices walk at
// random from a fixed seed, so every run writes the same bytes.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Stock {
  int code = 0;
  double price = 0;
};

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// The weekdays from `first` (a Monday, YYYYMMDD), `count` of them.
std::vector<int> Weekdays(int first, int count) {
  std::vector<int> days;
  int y = first / 10000, m = first / 100 % 100, d = first % 100, weekday = 0;  // 0: Monday
  while (static_cast<int>(days.size()) < count) {
    if (weekday < 5) days.push_back(y * 10000 + m * 100 + d);
    weekday = (weekday + 1) % 7;
    if (++d > DaysInMonth(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  return days;
}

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

std::string Price(double p) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, p, std::chars_format::fixed, 1).ptr;
  std::string s(text, end);
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  return s;
}

void WriteDay(Writer& out, int date, std::vector<Stock>& stocks, std::mt19937_64& random) {
  std::normal_distribution<double> move(0, 0.02);
  std::uniform_real_distribution<double> spread(0, 0.015);
  std::uniform_int_distribution<int> volume(100, 2'000'000);
  const std::string day = std::to_string(date);
  for (Stock& s : stocks) {
    const double open = s.price;
    const double close = std::max(1.0, std::round(open * (1 + move(random)) * 10) / 10);
    const double high = std::round(std::max(open, close) * (1 + spread(random)) * 10) / 10;
    const double low =
        std::max(0.5, std::round(std::min(open, close) * (1 - spread(random)) * 10) / 10);
    std::string line = std::to_string(s.code) + "," + day + "," + Price(open) + "," + Price(high) +
                       "," + Price(low) + "," + Price(close) + "," +
                       std::to_string(volume(random) / 100 * 100);
    // Now and then a split: one share becomes two, the price halves.
    if (close > 20000 && random() % 4 == 0) {
      s.price = std::round(close / 2 * 10) / 10;
      line += ",100";
    } else {
      s.price = close;
    }
    out.Add(line + "\n");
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
    listing.Add("code,name,market\n");
    for (const Stock& s : stocks)
      listing.Add(std::to_string(s.code) + ",銘柄" + std::to_string(s.code) + ",T1\n");
  }
  const std::vector<int> days = Weekdays(20161205, years * 261 + 1);
  {
    Writer daily(dir + "/daily.csv");
    daily.Add("code,date,open,high,low,close,volume,split\n");
    for (std::size_t d = 0; d + 1 < days.size(); ++d) WriteDay(daily, days[d], stocks, random);
  }
  Writer day(dir + "/day.csv");
  day.Add("code,date,open,high,low,close,volume,split\n");
  WriteDay(day, days.back(), stocks, random);
  return 0;
}
