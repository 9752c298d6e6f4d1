// A working folder with a market archive of two years of a small market,
// imported by dovar7-import's library, for the tests of what goes back in
// time through the archive (the store timeline, the backtest).
#ifndef DOVAR7_TESTS_TESTING_ARCHIVE_MARKET_H_
#define DOVAR7_TESTS_TESTING_ARCHIVE_MARKET_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "import/csv_import.h"
#include "testing/market_csv.h"
#include "testing/test_store.h"
#include "util/civil_date.h"

namespace dovar7::tools {

// Two years of a small market: stocks that rise and fall in waves (so that
// the screen finds tops), and in the half year from March 2025 that the
// tests screen a 1:2 split, a listing that begins and one that ends, a code
// without a listing line that appears, and the reference 1001 from April
// (before it the store makes its equal-weight stand-in).
struct SmallMarket {
  static constexpr int kSplitCode = 1305, kSplitDate = 20250616;
  static constexpr int kNewCode = 1390, kNewFrom = 20250303;
  static constexpr int kEndedCode = 1391, kEndedAfter = 20250630;
  static constexpr int kUnlistedCode = 1392, kUnlistedFrom = 20250801;
  static constexpr int kReferenceFrom = 20250401;

  std::string daily{testing::kDailyCsvHeader};
  std::string listing{testing::kListingCsvHeader};
  std::vector<std::int32_t> days;

  SmallMarket() {
    using namespace std::chrono;
    for (sys_days at = sys_days(year{2024} / January / 1);
         at <= sys_days(year{2025} / December / 30); at += std::chrono::days(1)) {
      const weekday w(at);
      const year_month_day ymd(at);
      // Weekdays less New Year's holidays.
      if (w == Saturday || w == Sunday || (ymd.month() == January && ymd.day() <= day{3})) continue;
      days.push_back(DateNumber(ymd));
    }
    std::mt19937_64 random(2125);
    std::normal_distribution<double> noise(0, 0.012);
    for (int code = 1301; code <= 1392; ++code) {
      if (code > 1320 && code < 1390) continue;
      if (code != kUnlistedCode) {
        const char* market = code % 3 == 0 ? "T1" : code % 3 == 1 ? "T2" : "J1";
        listing += testing::ListingCsvLine(code, "銘柄" + std::to_string(code), market);
      }
      double price = 500 + (code % 17) * 60;
      // Waves of rising and falling days, of a length of the code's own.
      const int wave = 70 + (code % 11) * 9;
      const int offset = (code * 37) % wave;
      for (std::size_t i = 0; i < days.size(); ++i) {
        const std::int32_t date = days[i];
        if (code == kNewCode && date < kNewFrom) continue;
        if (code == kEndedCode && date > kEndedAfter) continue;
        if (code == kUnlistedCode && date < kUnlistedFrom) continue;
        const int phase = (static_cast<int>(i) + offset) % wave;
        const double drift = phase < wave * 3 / 4 ? 0.009 : -0.02;
        const double open = price;
        double close = std::max(20.0, std::round(open * (1 + drift + noise(random))));
        const double high = std::max(open, close) + 2, low = std::min(open, close) - 2;
        const bool split = code == kSplitCode && date == kSplitDate;
        // The day of a split trades on the new scale.
        const double scale = split ? 0.5 : 1;
        daily +=
            testing::DailyCsvLine({code, date, std::round(open * scale), std::round(high * scale),
                                   std::round(low * scale), std::round(close * scale),
                                   static_cast<double>(10000 + (i * code) % 5000), split});
        price = close * scale;
      }
    }
    for (std::size_t i = 0; i < days.size(); ++i) {
      if (days[i] < kReferenceFrom) continue;
      const double level = 2000 + static_cast<double>(i % 40);
      daily +=
          testing::DailyCsvLine({1001, days[i], level, level + 5, level - 5, level + 1, 500000});
    }
    listing += testing::ListingCsvLine(1001, "日経平均", "");
  }
};

// The small market imported into the working folder "work" of a temporary
// folder.
class ArchiveMarketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.Write("daily.csv", market_.daily);
    temp_.Write("listing.csv", market_.listing);
    Import("work", {"daily.csv"}, 0);
  }

  // Imports `files` into `workdir` (none: rebuilds its store from its
  // archive), the store ending on `end_date` (0: the newest day).
  void Import(const std::string& workdir, const std::vector<std::string>& files,
              std::int32_t end_date) {
    ImportOptions options;
    for (const std::string& file : files) options.daily_files.push_back(temp_.root() / file);
    if (!files.empty()) options.listing_file = temp_.root() / "listing.csv";
    options.out_dir = temp_.root() / workdir;
    options.end_date = end_date;
    Progress quiet(false);
    ImportStore(options, quiet);
  }

  SmallMarket market_;
  dovar7::testing::TempStore temp_;
};

}  // namespace dovar7::tools

#endif  // DOVAR7_TESTS_TESTING_ARCHIVE_MARKET_H_
