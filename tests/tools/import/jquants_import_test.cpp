// The fetch from the data service into a working folder, against a service
// made up in memory: the days it fetches, the store it leaves, what it does on
// a holiday, a day not yet published and after an interruption.
#include "import/jquants_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "import/csv_import.h"
#include "store/market_archive.h"
#include "store/store_generation.h"
#include "testing/folder_files.h"
#include "testing/market_csv.h"
#include "testing/test_store.h"
#include "util/civil_date.h"
#include "util/error.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::TempStore;
namespace fs = std::filesystem;

// The answers of a service in memory: a calendar of weekdays (some of them
// holidays), the daily bars of three stocks and of a code the store cannot
// hold, an instrument list, and TOPIX when `serves_index`.
class MadeUpService : public ServiceTransport {
 public:
  static ServiceAnswer Answer(long status, std::string body) {
    ServiceAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
  }

  static constexpr const char* kBase = "http://127.0.0.1:9/v2";

  MadeUpService() {
    for (const std::int32_t day : testing::Weekdays(20260105, 60)) {
      calendar_.push_back(day);
      if (day != 20260211 && day != 20260320) trading_.push_back(day);
    }
  }

  ServiceAnswer Get(const std::string& url, const std::string& key, std::chrono::milliseconds,
                    const std::function<bool()>&) override {
    EXPECT_EQ(key, "k3y");
    const std::string_view rest = std::string_view(url).substr(std::string_view(kBase).size());
    const std::size_t mark = rest.find('?');
    const std::string path(rest.substr(0, mark));
    std::map<std::string, std::string> query;
    if (mark != std::string_view::npos) {
      std::string_view pairs = rest.substr(mark + 1);
      while (!pairs.empty()) {
        const std::size_t amp = pairs.find('&');
        const std::string_view pair = pairs.substr(0, amp);
        const std::size_t eq = pair.find('=');
        query[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
        pairs = amp == std::string_view::npos ? std::string_view() : pairs.substr(amp + 1);
      }
    }
    if (path == "/markets/calendar") return Calendar(Day(query["from"]), Day(query["to"]));
    if (path == "/equities/master") return Master();
    if (path == "/equities/bars/daily") {
      const std::int32_t date = Day(query["date"]);
      if (query["pagination_key"].empty()) {
        asked_days.push_back(date);
        if (on_day) on_day(date);
      }
      return DailyBars(date, query["pagination_key"]);
    }
    if (path == "/indices/bars/daily") {
      if (!serves_index)
        return Answer(403, R"({"message": "This API is not available on your plan."})");
      return IndexBars(Day(query["from"]), Day(query["to"]));
    }
    return Answer(403, R"({"message": "Missing Authentication Token"})");
  }

  // The prices of `code` on the `n`-th trading day.
  static double Price(int code, std::size_t n) {
    return 100 + code % 13 * 10 + static_cast<double>(n % 17);
  }

  const std::vector<std::int32_t>& trading() const { return trading_; }

  // The daily bars of the days up to `last`, as a file of the service's
  // JSON, and its instrument list: what a user would have downloaded.
  std::string DailyFileUpTo(std::int32_t last) const {
    std::string text = R"({"data": [)";
    bool first = true;
    for (std::size_t n = 0; n < trading_.size() && trading_[n] <= last; ++n) {
      for (const std::string& record : Records(n)) {
        text += (first ? "" : ",") + record;
        first = false;
      }
    }
    return text + "]}";
  }
  std::string MasterText() const { return Master().body; }

  bool serves_index = false;
  std::int32_t published_to = 99991231;  // days after it have no bars yet
  std::vector<std::int32_t> asked_days;
  std::function<void(std::int32_t)> on_day;

 private:
  static std::int32_t Day(const std::string& text) { return ParseDate(text).value_or(0); }

  ServiceAnswer Calendar(std::int32_t from, std::int32_t to) const {
    std::string text = R"({"data": [)";
    bool first = true;
    for (const std::int32_t day : calendar_) {
      if (day < from || day > to) continue;
      const bool holiday = std::find(trading_.begin(), trading_.end(), day) == trading_.end();
      text += std::string(first ? "" : ",") + R"({"Date": ")" + IsoDate(day) + R"(", "HolDiv": ")" +
              (holiday ? "0" : "1") + "\"}";
      first = false;
    }
    return Answer(200, text + "]}");
  }

  static ServiceAnswer Master() {
    return Answer(200, R"({"data": [
      {"Date": "2026-01-05", "Code": "13010", "CoName": "極洋", "Mkt": "0111"},
      {"Date": "2026-01-05", "Code": "72030", "CoName": "トヨタ自動車", "Mkt": "0111"},
      {"Date": "2026-01-05", "Code": "99840", "CoName": "ソフトバンクグループ", "Mkt": "0111"},
      {"Date": "2026-01-05", "Code": "130A0", "CoName": "ベリサーブ", "Mkt": "0113"}]})");
  }

  // The records of the `n`-th trading day: 7203 has no trade on the tenth.
  std::vector<std::string> Records(std::size_t n) const {
    std::vector<std::string> records;
    for (const int code : {1301, 7203, 9984}) {
      const double p = Price(code, n);
      const bool no_trade = code == 7203 && n == 10;
      const auto number = [no_trade](double value) {
        return no_trade ? std::string("null") : testing::CsvNumber(value);
      };
      records.push_back(R"({"Date": ")" + IsoDate(trading_[n]) + R"(", "Code": ")" +
                        std::to_string(code) + R"(0", "O": )" + number(p) + R"(, "H": )" +
                        number(p + 3) + R"(, "L": )" + number(p - 2) + R"(, "C": )" +
                        number(p + 1) + R"(, "Vo": )" + number(1000.0 + static_cast<double>(n)) +
                        R"(, "AdjFactor": 1.0})");
    }
    records.push_back(R"({"Date": ")" + IsoDate(trading_[n]) +
                      R"(", "Code": "130A0", "O": 900, "H": 910, "L": 890, "C": 905, "Vo": 5, )"
                      R"("AdjFactor": 1.0})");
    return records;
  }

  // Two pages a day: the first two records, then the rest.
  ServiceAnswer DailyBars(std::int32_t date, const std::string& key) const {
    const auto at = std::find(trading_.begin(), trading_.end(), date);
    if (at == trading_.end() || date > published_to) return Answer(200, R"({"data": []})");
    const std::vector<std::string> records =
        Records(static_cast<std::size_t>(at - trading_.begin()));
    if (key.empty()) {
      return Answer(200, R"({"data": [)" + records[0] + "," + records[1] +
                             R"(], "pagination_key": "next%page"})");
    }
    EXPECT_EQ(key, "next%25page");
    std::string text = R"({"data": [)";
    for (std::size_t i = 2; i < records.size(); ++i) text += (i > 2 ? "," : "") + records[i];
    return Answer(200, text + "]}");
  }

  ServiceAnswer IndexBars(std::int32_t from, std::int32_t to) const {
    std::string text = R"({"data": [)";
    bool first = true;
    for (std::size_t n = 0; n < trading_.size(); ++n) {
      if (trading_[n] < from || trading_[n] > to) continue;
      const double p = 2800 + static_cast<double>(n);
      text += std::string(first ? "" : ",") + R"({"Date": ")" + IsoDate(trading_[n]) +
              R"(", "Code": "0000", "O": )" + testing::CsvNumber(p) + R"(, "H": )" +
              testing::CsvNumber(p + 5) + R"(, "L": )" + testing::CsvNumber(p - 5) + R"(, "C": )" +
              testing::CsvNumber(p + 1) + "}";
      first = false;
    }
    return Answer(200, text + "]}");
  }

  std::vector<std::int32_t> calendar_, trading_;
};

class FetchTest : public ::testing::Test {
 protected:
  FetchSummary Fetch(std::int32_t today, std::int32_t from = 0, const std::string& dir = "work") {
    FetchOptions options;
    options.out_dir = temp_.root() / dir;
    options.from = from;
    options.today = [today] { return today; };
    options.service.base = MadeUpService::kBase;
    options.service.key = "k3y";
    options.service.requests_per_minute = 0;
    options.service.transport = &service_;
    options.interruption = interruption_.get();
    Progress quiet(false);
    return FetchFromService(options, quiet);
  }

  std::map<std::string, std::string> Store(const std::string& dir = "work") {
    return testing::FolderSnapshot(temp_.root() / dir / "store");
  }

  TempStore temp_;
  MadeUpService service_;
  std::unique_ptr<Interruption> interruption_ = std::make_unique<Interruption>();
};

// The store a back-fill leaves is the one an import of the same bars as the
// service's files gives, byte for byte; the days fetched are the trading days
// of the calendar, holidays left out.
TEST_F(FetchTest, BackFillGivesTheStoreOfTheSameBarsAsFiles) {
  const FetchSummary fetched = Fetch(20260327, 20260105);
  const std::vector<std::int32_t>& trading = service_.trading();
  const std::size_t through = static_cast<std::size_t>(
      std::upper_bound(trading.begin(), trading.end(), 20260327) - trading.begin());
  EXPECT_EQ(fetched.days_fetched, through);
  EXPECT_EQ(service_.asked_days,
            std::vector<std::int32_t>(trading.begin(),
                                      trading.begin() + static_cast<std::ptrdiff_t>(through)));
  EXPECT_EQ(fetched.newest_day, 20260327);
  EXPECT_FALSE(fetched.nothing_new);
  EXPECT_TRUE(fetched.no_index);
  EXPECT_EQ(fetched.bars, through * 3);
  // The code the store cannot hold, named where it first appeared: in the
  // instrument list and in the daily bars.
  ASSERT_EQ(fetched.warnings.size(), 2u);
  for (const std::string& warning : fetched.warnings) {
    EXPECT_NE(warning.find("(1 new: 130A0)"), std::string::npos) << warning;
  }

  temp_.Write("daily.json", service_.DailyFileUpTo(20260327));
  temp_.Write("master.json", service_.MasterText());
  ImportOptions files;
  files.daily_files = {temp_.root() / "daily.json"};
  files.listing_file = temp_.root() / "master.json";
  files.out_dir = temp_.root() / "files";
  Progress quiet(false);
  ImportStore(files, quiet);
  EXPECT_EQ(Store(), Store("files"));
}

// An evening adds the new day and rebuilds the store once; a holiday, a
// weekend, a day not yet published and a second run the same evening change
// nothing, the store included.
TEST_F(FetchTest, OnlyANewDayRebuildsTheStore) {
  Fetch(20260210, 20260105);
  const std::optional<std::int64_t> generation = ReadStoreGeneration(temp_.root() / "work/store");
  ASSERT_TRUE(generation);

  struct Evening {
    const char* what;
    std::int32_t today;
    std::int32_t published_to;
    bool nothing_new;
    std::int32_t newest;
    std::int32_t unpublished;
  };
  const Evening evenings[] = {
      {"a holiday", 20260211, 99991231, true, 20260210, 0},
      {"the next day, not yet published", 20260212, 20260211, true, 20260210, 20260212},
      {"the next day, published", 20260212, 99991231, false, 20260212, 0},
      {"the same evening again", 20260212, 99991231, true, 20260212, 0},
      {"a Saturday", 20260214, 99991231, false, 20260213, 0},
      {"the Sunday after", 20260215, 99991231, true, 20260213, 0},
  };
  std::int64_t expected_generation = *generation;
  for (const Evening& evening : evenings) {
    SCOPED_TRACE(evening.what);
    service_.published_to = evening.published_to;
    const std::map<std::string, std::string> before = Store();
    const FetchSummary summary = Fetch(evening.today);
    EXPECT_EQ(summary.nothing_new, evening.nothing_new);
    EXPECT_EQ(summary.newest_day, evening.newest);
    EXPECT_EQ(summary.unpublished_day, evening.unpublished);
    // 130A0 was told of by the back-fill: an evening only counts it.
    EXPECT_EQ(summary.warnings, std::vector<std::string>{});
    EXPECT_EQ(summary.left_out_note.empty(), evening.nothing_new) << summary.left_out_note;
    if (!evening.nothing_new) ++expected_generation;
    EXPECT_EQ(ReadStoreGeneration(temp_.root() / "work/store"), expected_generation);
    if (evening.nothing_new) {
      EXPECT_EQ(Store(), before);
    }
  }
}

// An interrupted back-fill keeps the days it committed; the next fetch asks
// only for the others and leaves the store an uninterrupted one leaves.
TEST_F(FetchTest, InterruptedBackFillResumesWhereItStopped) {
  service_.on_day = [this](std::int32_t date) {
    if (date == 20260203) interruption_->Request(2);
  };
  try {
    Fetch(20260227, 20260105);
    FAIL() << "not interrupted";
  } catch (const ImportInterrupted& e) {
    EXPECT_NE(std::string(e.what()).find("through 2026-02-02"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(temp_.root() / "work/store"));
  const MarketArchive kept(MarketArchive::PathIn(temp_.root() / "work"),
                           MarketArchive::Mode::kRead);
  EXPECT_EQ(kept.TradingDays().back(), 20260202);
  EXPECT_TRUE(kept.StoreBehind());

  service_.on_day = nullptr;
  interruption_ = std::make_unique<Interruption>();
  service_.asked_days.clear();
  const FetchSummary resumed = Fetch(20260227, 20260105);
  EXPECT_EQ(resumed.first_fetched, 20260203);
  EXPECT_EQ(service_.asked_days.front(), 20260203);

  Fetch(20260227, 20260105, "whole");
  EXPECT_EQ(Store(), Store("whole"));
}

// TOPIX, where the plan serves it, is the store's 1001 by that name.
TEST_F(FetchTest, TopixBecomesTheReference) {
  service_.serves_index = true;
  const FetchSummary summary = Fetch(20260130, 20260105);
  EXPECT_TRUE(summary.topix);
  EXPECT_FALSE(summary.store.synthesized_reference);
  const std::map<int, std::string> names = ArchivedNames(temp_.root() / "work");
  EXPECT_EQ(names.at(1001), "TOPIX");
}

// A first fetch into a folder without bars needs its first day; a folder
// that holds a store without an archive is not taken over.
TEST_F(FetchTest, FoldersItCannotFetchInto) {
  try {
    Fetch(20260130);
    FAIL() << "fetched without --from";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("--from"), std::string::npos) << e.what();
  }
  temp_.Write("classic/store/driver.txt", "x");
  try {
    Fetch(20260130, 20260105, "classic");
    FAIL() << "fetched into a store without an archive";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("without a market archive"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace dovar7::tools
