// The fetch from the data service into a working folder, against a made-up
// service on 127.0.0.1: the days it fetches, the store it leaves, what it
// does on a holiday, a day not yet published, a fault of the network and
// after an interruption, and what dovar7-import tells of it.
#include "import/jquants_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/csv_import.h"
#include "store/market_archive.h"
#include "store/store_generation.h"
#include "testing/folder_files.h"
#include "testing/local_http_server.h"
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
class MadeUpService {
 public:
  static testing::HttpReply Answer(int status, std::string body) {
    testing::HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
  }

  MadeUpService() {
    for (const std::int32_t day : testing::Weekdays(20260105, 60)) {
      calendar_.push_back(day);
      if (day != 20260211 && day != 20260320) trading_.push_back(day);
    }
  }

  // Answers `request` as the service would, but for the faults asked of it
  // once each: `fail_first[date]` is the reply the first request for that
  // day's bars gets.
  testing::HttpReply Reply(const testing::HttpRequest& request) {
    if (request.headers.count("x-api-key") == 0 || request.headers.at("x-api-key") != key) {
      return Answer(403, R"({"message": "The incoming token is invalid or expired."})");
    }
    std::map<std::string, std::string> query = request.query;
    const std::string path = request.path.substr(std::string_view("/v2").size());
    if (path == "/equities/bars/daily" && query["pagination_key"].empty()) {
      const auto fault = fail_first.find(Day(query["date"]));
      if (fault != fail_first.end()) {
        testing::HttpReply reply = fault->second;
        fail_first.erase(fault);
        return reply;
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

  std::string key = "k3y";
  std::vector<int> codes = {1301, 7203, 9984};
  std::map<std::int32_t, testing::HttpReply> fail_first;
  bool serves_index = false;
  std::int32_t published_to = 99991231;  // days after it have no bars yet
  std::vector<std::int32_t> asked_days;
  std::function<void(std::int32_t)> on_day;

 private:
  static std::int32_t Day(const std::string& text) { return ParseDate(text).value_or(0); }

  testing::HttpReply Calendar(std::int32_t from, std::int32_t to) const {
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

  static testing::HttpReply Master() {
    return Answer(200, R"({"data": [
      {"Date": "2026-01-05", "Code": "13010", "CoName": "極洋", "Mkt": "0111"},
      {"Date": "2026-01-05", "Code": "72030", "CoName": "トヨタ自動車", "Mkt": "0111"},
      {"Date": "2026-01-05", "Code": "99840", "CoName": "ソフトバンクグループ", "Mkt": "0111"},
      {"Date": "2026-01-05", "Code": "130A0", "CoName": "ベリサーブ", "Mkt": "0113"}]})");
  }

  // The records of the `n`-th trading day: 7203 has no trade on the tenth.
  std::vector<std::string> Records(std::size_t n) const {
    std::vector<std::string> records;
    for (const int code : codes) {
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
  testing::HttpReply DailyBars(std::int32_t date, const std::string& page_key) const {
    const auto at = std::find(trading_.begin(), trading_.end(), date);
    if (at == trading_.end() || date > published_to) return Answer(200, R"({"data": []})");
    const std::vector<std::string> records =
        Records(static_cast<std::size_t>(at - trading_.begin()));
    if (page_key.empty()) {
      return Answer(200, R"({"data": [)" + records[0] + "," + records[1] +
                             R"(], "pagination_key": "next%page"})");
    }
    EXPECT_EQ(page_key, "next%page");
    std::string text = R"({"data": [)";
    for (std::size_t i = 2; i < records.size(); ++i) text += (i > 2 ? "," : "") + records[i];
    return Answer(200, text + "]}");
  }

  testing::HttpReply IndexBars(std::int32_t from, std::int32_t to) const {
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

// Time that passes only when the fetch waits: a 429's minute costs nothing.
class PretendedClock : public ServiceClock {
 public:
  std::chrono::steady_clock::time_point Now() override {
    return std::chrono::steady_clock::now() + waited_;
  }
  void Wait(std::chrono::milliseconds duration, const std::function<bool()>&) override {
    waited_ += duration;
  }

 private:
  std::chrono::milliseconds waited_{0};
};

class FetchTest : public ::testing::Test {
 protected:
  FetchSummary Fetch(std::int32_t today, std::int32_t from = 0, const std::string& dir = "work") {
    FetchOptions options;
    options.out_dir = temp_.root() / dir;
    options.from = from;
    options.today = [today] { return today; };
    options.service.base = server_.base() + "/v2";
    options.service.key = "k3y";
    options.service.requests_per_minute = 0;
    options.service.clock = &clock_;
    options.service.timeout = std::chrono::milliseconds(300);
    options.interruption = interruption_.get();
    Progress quiet(false);
    return FetchFromService(options, quiet);
  }

  std::map<std::string, std::string> Store(const std::string& dir = "work") {
    return testing::FolderSnapshot(temp_.root() / dir / "store");
  }

  TempStore temp_;
  MadeUpService service_;
  testing::LocalHttpServer server_{
      [this](const testing::HttpRequest& request) { return service_.Reply(request); }};
  PretendedClock clock_;
  std::unique_ptr<Interruption> interruption_ = std::make_unique<Interruption>();
};

// The store a back-fill leaves is the one an import of the same bars as the
// service's files gives, byte for byte; the days fetched are the trading days
// of the calendar, holidays left out.
TEST_F(FetchTest, BackFillGivesTheStoreOfTheSameBarsAsFiles) {
  // Faults the fetch gets over: a server error, the rate limit, a body cut
  // short and a server that stalls, each once.
  const std::vector<std::int32_t>& days = service_.trading();
  testing::HttpReply busy = MadeUpService::Answer(429, R"({"message": "Too Many Requests"})");
  busy.headers = {{"Retry-After", "7"}};
  testing::HttpReply cut = MadeUpService::Answer(200, R"({"data": [{"Date": "2026-01-14"}]})");
  cut.cut_after = 12;
  testing::HttpReply stall;
  stall.stall = true;
  service_.fail_first = {
      {days[3], MadeUpService::Answer(500, R"({"message": "Internal Server Error"})")},
      {days[5], busy},
      {days[7], cut},
      {days[9], stall},
  };
  const FetchSummary fetched = Fetch(20260327, 20260105);
  EXPECT_TRUE(service_.fail_first.empty());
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

// A day of 4,000 stocks comes in its pages whole.
TEST_F(FetchTest, ADayOfFourThousandStocks) {
  service_.codes.clear();
  for (int code = 1301; service_.codes.size() < 4000; code += 2) service_.codes.push_back(code);
  const FetchSummary summary = Fetch(20260106, 20260105);
  EXPECT_EQ(summary.days_fetched, 2u);
  EXPECT_EQ(summary.bars, 8000u);
  EXPECT_EQ(summary.store.instruments, 4001);
}

// TOPIX, where the plan serves it, is the store's 1001 by that name.
TEST_F(FetchTest, TopixBecomesTheReference) {
  service_.serves_index = true;
  // A back-fill stopped before it asked for the index, then its rest, then
  // an evening: 1001 has a bar on every day all the same.
  service_.on_day = [this](std::int32_t date) {
    if (date == 20260115) interruption_->Request(2);
  };
  EXPECT_THROW(Fetch(20260130, 20260105), ImportInterrupted);
  service_.on_day = nullptr;
  interruption_ = std::make_unique<Interruption>();
  EXPECT_TRUE(Fetch(20260130, 20260105).topix);
  const FetchSummary evening = Fetch(20260202);
  EXPECT_TRUE(evening.topix);
  EXPECT_FALSE(evening.store.synthesized_reference);
  EXPECT_EQ(ArchivedNames(temp_.root() / "work").at(1001), "TOPIX");
  const MarketArchive archive(MarketArchive::PathIn(temp_.root() / "work"),
                              MarketArchive::Mode::kRead);
  std::vector<std::int32_t> index_days;
  const int reference[] = {1001};
  archive.ForEachCode(reference, 202601, 202602, [&](int, std::span<const DatedBar> bars) {
    for (const DatedBar& bar : bars) index_days.push_back(bar.date);
  });
  EXPECT_EQ(index_days, archive.TradingDays());
}

// A first fetch killed while it made the archive left only its half-made
// archive beside: the next one starts the folder over.
TEST_F(FetchTest, AFirstFetchKilledWhileItMadeTheArchiveStartsOver) {
  temp_.Write("work/.market.sqlite.new", "half made");
  temp_.Write("work/.market.sqlite.new-journal", "");
  EXPECT_EQ(Fetch(20260109, 20260105).days_fetched, 5u);
  EXPECT_FALSE(fs::exists(temp_.root() / "work/.market.sqlite.new"));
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

// What dovar7-import said and ended with.
struct ProgramRun {
  int status = -1;
  std::string err;
};

// Runs dovar7-import with `args`, the key in the environment when given.
ProgramRun RunImport(const fs::path& dir, const std::vector<std::string>& args, const char* key) {
  const fs::path err_file = dir / "err.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    if (key != nullptr) {
      ::setenv(kServiceKeyVariable, key, 1);
    } else {
      ::unsetenv(kServiceKeyVariable);
    }
    std::vector<char*> argv = {const_cast<char*>(DOVAR7_IMPORT_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(DOVAR7_IMPORT_BINARY, argv.data());
    ::_exit(127);
  }
  ProgramRun run;
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.err = testing::ReadFile(err_file);
  return run;
}

// The program: the service's word on a wrong key shown, the key never; a key
// file others can read refused; a fetch, then an evening with nothing new,
// one line and exit status 0.
TEST_F(FetchTest, TheProgramTellsWhatItDid) {
  const std::string work = (temp_.root() / "work").string();
  const std::vector<std::string> args = {"--jquants",
                                         "--quiet",
                                         "--out",
                                         work,
                                         "--api-base",
                                         server_.base() + "/v2",
                                         "--requests-per-minute",
                                         "0",
                                         "--to",
                                         "2026-01-30"};
  std::vector<std::string> first = args;
  first.insert(first.end(), {"--from", "2026-01-05"});

  const ProgramRun wrong = RunImport(temp_.root(), first, "not-the-k3y");
  EXPECT_EQ(wrong.status, 1) << wrong.err;
  EXPECT_NE(wrong.err.find("The incoming token is invalid or expired."), std::string::npos)
      << wrong.err;
  EXPECT_EQ(wrong.err.find("not-the-k3y"), std::string::npos) << wrong.err;

  temp_.Write("key.txt", "k3y\n");
  const fs::path key_file = temp_.root() / "key.txt";
  ::chmod(key_file.c_str(), 0644);
  std::vector<std::string> with_file = first;
  with_file.insert(with_file.end(), {"--api-key-file", key_file.string()});
  const ProgramRun open_file = RunImport(temp_.root(), with_file, nullptr);
  EXPECT_EQ(open_file.status, 1) << open_file.err;
  EXPECT_NE(open_file.err.find(key_file.string()), std::string::npos) << open_file.err;
  EXPECT_EQ(open_file.err.find("k3y\n"), std::string::npos) << open_file.err;

  ::chmod(key_file.c_str(), 0600);
  const ProgramRun fetched = RunImport(temp_.root(), with_file, nullptr);
  EXPECT_EQ(fetched.status, 0) << fetched.err;
  EXPECT_TRUE(fs::is_directory(temp_.root() / "work/store"));

  const ProgramRun again = RunImport(temp_.root(), args, "k3y");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "dovar7-import: nothing new: the newest day of " + work +
                           " is 2026-01-30, as before; the store is unchanged\n");
}

}  // namespace
}  // namespace dovar7::tools
