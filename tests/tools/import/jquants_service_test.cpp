/*
 * Exercises the client of the data service against a LocalHttpServer whose handler lambda plays
 * the service: following pagination keys, retries after faults, waiting out 429s, keeping to the
 * plan's request budget, refusals, redirects, stalls, interruptions and pages of the wrong shape,
 * then the calendar, master and index calls. It also tests reading the key, checking the base
 * address and the plan budgets. Each client test builds a Fixture on its server, so ServiceOptions
 * point there and use a PretendClock: waits are recorded and never slept, and the client's notes
 * are collected. Tests that change fixture.options must do so before calling DailyBars or building
 * a ServiceClient.
 */
#include "import/jquants_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "import/csv_import.h"
#include "testing/local_http_server.h"
#include "testing/temp_folder.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::HttpReply;
using dovar7::testing::HttpRequest;
using dovar7::testing::LocalHttpServer;
using dovar7::testing::TempFolder;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A string found nowhere else in the tests, so a find() of it in an error text can match only if
// the key itself leaked.
constexpr const char* kKey = "k3y-never-shown";

// Pretends to wait: each wait is recorded and moves the time on at once.
class PretendClock : public ServiceClock {
 public:
  // Time stands still between waits: a budget or a 429 is met only through Wait, never by real
  // time passing.
  std::chrono::steady_clock::time_point Now() override { return now_; }
  void Wait(milliseconds duration, const std::function<bool()>& stop) override {
    waits.push_back(duration);
    if (during_wait) during_wait();
    // When stop() is already true, for example after during_wait requested an interruption, the
    // time is not moved on. The client then sees no progress and must end on the stop instead.
    if (!stop()) now_ += duration;
  }

  // The durations in the order asked; tests compare the whole list, so an extra or missing wait
  // fails them.
  std::vector<milliseconds> waits;
  std::function<void()> during_wait;  // what happens while the client waits

 private:
  // Value-initialized, so the pretended time starts at the clock's epoch; only differences between
  // Now() values matter.
  std::chrono::steady_clock::time_point now_{};
};

// A client of `server` through libcurl, with no budget unless a test sets one.
struct Fixture {
  // The note lambda captures this, so a Fixture must stay where it was built; a copy would still
  // push its notes into the original.
  explicit Fixture(const LocalHttpServer& server) {
    options.base = server.base() + "/v2";
    options.key = kKey;
    options.requests_per_minute = 0;
    // Ten seconds is long enough that only tests which shorten it, or stall on purpose, ever reach
    // the timeout.
    options.timeout = milliseconds(10000);
    options.clock = &clock;
    options.note = [this](const std::string& note) { notes.push_back(note); };
  }
  // The pages of the daily bars of 2024-01-05.
  std::vector<std::string> DailyBars() {
    // A new client each call, built from the options as they are then. This lets a test set tries,
    // timeout or interruption after constructing the Fixture; a budget shared across calls needs
    // its own ServiceClient instead.
    ServiceClient client(options);
    std::vector<std::string> pages;
    // The callback gets each page's body once per page; the views are copied into strings so the
    // list outlives the call.
    client.DailyBars(20240105, [&pages](std::string_view page) { pages.emplace_back(page); });
    return pages;
  }

  PretendClock clock;
  ServiceOptions options;
  std::vector<std::string> notes;
};

// One record and no pagination_key, so a day answered with it takes exactly one request.
const std::string kPage = R"({"data":[{"Date":"2024-01-05","Code":"72030","C":2500.5}]})";

HttpReply Json(int status, std::string body,
               std::vector<std::pair<std::string, std::string>> headers = {}) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.headers = std::move(headers);
  return reply;
}

// The what() of the Error that `call` throws; fails when it throws none.
template <typename Want = Error>
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Want& e) {
    return e.what();
  }
  // The empty string returned here makes the caller's find() checks fail as well, so a missing
  // throw is reported twice.
  ADD_FAILURE() << "no error was thrown";
  return {};
}

TEST(ServiceClientTest, FollowsPaginationKeysOverOneConnectionSendingTheKey) {
  // The keys need escaping: a '+' or '&' sent as it is would change them.
  const std::vector<std::string> keys = {"", "a+b/c=d&e f%", "\xE6\xAC\xA1 2"};
  std::vector<HttpRequest> seen;
  LocalHttpServer server([&](const HttpRequest& request) {
    seen.push_back(request);
    const auto given = request.query.find("pagination_key");
    std::size_t page = 0;
    // Searches for the page whose key matches; a key mangled on the way finds none and gets a 400,
    // which the client treats as a refusal.
    while (page < keys.size() &&
           keys[page] != (given == request.query.end() ? "" : given->second)) {
      ++page;
    }
    if (page == keys.size()) return Json(400, R"({"message":"unknown pagination_key"})");
    // Only the last page has no pagination_key, which is what ends the client's loop after three
    // requests.
    const std::string next =
        page + 1 < keys.size() ? R"(,"pagination_key":")" + keys[page + 1] + "\"" : "";
    return Json(200, R"({"data":[{"Code":")" + std::to_string(page) + R"("}])" + next + "}");
  });
  Fixture fixture(server);
  const std::vector<std::string> pages = fixture.DailyBars();

  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_NE(pages[i].find("\"Code\":\"" + std::to_string(i) + "\""), std::string::npos) << i;
  }
  // One connection for three requests shows it was reused.
  EXPECT_EQ(server.connections(), 1);  // kept alive between the pages
  ASSERT_EQ(seen.size(), 3u);
  for (const HttpRequest& request : seen) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/v2/equities/bars/daily");
    EXPECT_EQ(request.query.at("date"), "20240105");
    EXPECT_EQ(request.headers.at("x-api-key"), kKey);
    // The client offers gzip, so the handler must see that in accept-encoding.
    EXPECT_NE(request.headers.at("accept-encoding").find("gzip"), std::string::npos);
  }
  // With the budget at 0 and no faults, the client never waits.
  EXPECT_TRUE(fixture.clock.waits.empty());
}

// Brackets, quotes and a "data" inside the records or in other members are
// not taken for the page's own.
TEST(ServiceClientTest, PageShapeIsReadPastWhatItsRecordsHold) {
  // Top-level whitespace, a "meta" member holding its own data array, and strings with brackets,
  // escaped quotes and a backslash. There is also a nested "data" and a key with escapes. Only a
  // real JSON reading finds the page's own data and pagination_key.
  const std::string tricky =
      R"( { "meta" : {"data":[1]}, "data" : [ {"Code":"]}\"data\":[","x":{"data":[]}},)"
      R"( {"CoName":"\\"} ] , "pagination_key" : "k\"]q\u00e9" } )";
  std::vector<std::string> keys;
  LocalHttpServer server([&](const HttpRequest& request) {
    const auto key = request.query.find("pagination_key");
    keys.push_back(key == request.query.end() ? "-" : key->second);
    // The second answer's pagination_key is null, which must end the pages rather than be sent
    // back as a key.
    return key == request.query.end() ? Json(200, tricky)
                                      : Json(200, R"({"data":[],"pagination_key":null})");
  });
  Fixture fixture(server);
  // Pages are handed on byte for byte as the server sent them, whitespace and all.
  EXPECT_EQ(fixture.DailyBars(),
            (std::vector<std::string>{tricky, R"({"data":[],"pagination_key":null})"}));
  EXPECT_EQ(keys, (std::vector<std::string>{"-", "k\"]q\xC3\xA9"}));
}

// A day with no bars and no key still gives one page, not none.
TEST(ServiceClientTest, DayWithoutBarsIsOneEmptyPage) {
  LocalHttpServer server([](const HttpRequest&) { return Json(200, R"({"data":[]})"); });
  Fixture fixture(server);
  EXPECT_EQ(fixture.DailyBars(), std::vector<std::string>{R"({"data":[]})"});
}

TEST(ServiceClientTest, WaitsOutA429AndTriesAgain) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    seconds want_wait;
  };
  const Case cases[] = {
      {"Retry-After in seconds", {{"Retry-After", "7"}}, seconds(7)},
      {"no Retry-After: a minute", {}, seconds(60)},
      {"Retry-After as a date: a minute",
       {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}},
       seconds(60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // answered lives in the mutable lambda, one counter per server, so only the first request gets
    // the 429.
    LocalHttpServer server([&c, answered = 0](const HttpRequest&) mutable {
      return ++answered == 1 ? Json(429, R"({"message":"Rate limit exceeded"})", c.headers)
                             : Json(200, kPage);
    });
    Fixture fixture(server);
    // With a single try the fetch still succeeds, which shows the 429 used up no try.
    fixture.options.tries = 1;  // a 429 is not a failed try
    EXPECT_EQ(fixture.DailyBars(), std::vector<std::string>{kPage});
    EXPECT_EQ(fixture.clock.waits, std::vector<milliseconds>{c.want_wait});
    EXPECT_EQ(fixture.notes, std::vector<std::string>{"the service asked to wait " +
                                                      std::to_string(c.want_wait.count()) +
                                                      " s (429 Too Many Requests)"});
    EXPECT_EQ(server.requests(), 2);
  }
}

TEST(ServiceClientTest, RefusalQuotesTheServiceButNeverTheKey) {
  struct Case {
    int status;
    const char* message;
    const char* want;
  };
  // Each status must appear with its reason phrase, and the service's message must appear quoted.
  const Case cases[] = {
      {401, "The incoming token is invalid or expired.", "401 Unauthorized"},
      {403, "Missing Authentication Token", "403 Forbidden"},
      {400, "This API requires at least 1 parameter as follows; 'date','code'.", "400 Bad Request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    LocalHttpServer server([&c](const HttpRequest&) {
      return Json(c.status, std::string(R"({"message":")") + c.message + "\"}");
    });
    Fixture fixture(server);
    long status = 0;
    // The inner catch reads status() and rethrows, so ErrorOf<ServiceRefused> still sees the same
    // exception.
    const std::string what = ErrorOf<ServiceRefused>([&] {
      try {
        fixture.DailyBars();
      } catch (const ServiceRefused& e) {
        status = e.status();
        throw;
      }
    });
    EXPECT_EQ(status, c.status);
    EXPECT_NE(what.find(c.want), std::string::npos) << what;
    EXPECT_NE(what.find(std::string("\"") + c.message + "\""), std::string::npos) << what;
    EXPECT_NE(what.find(server.base() + "/v2/equities/bars/daily?date=20240105"), std::string::npos)
        << what;
    EXPECT_EQ(what.find(kKey), std::string::npos) << what;
    EXPECT_EQ(server.requests(), 1);  // a refusal is not tried again
  }
}

// The key goes only to the address it was given for.
TEST(ServiceClientTest, RedirectIsNotFollowed) {
  std::vector<std::string> paths;
  LocalHttpServer server([&](const HttpRequest& request) {
    paths.push_back(request.path);
    return request.path == "/elsewhere" ? Json(200, kPage)
                                        : Json(302, "", {{"Location", "/elsewhere"}});
  });
  Fixture fixture(server);
  const std::string what = ErrorOf([&] { fixture.DailyBars(); });
  EXPECT_NE(what.find("302 Found"), std::string::npos) << what;
  // Only one path was asked for, so the key header never went to the Location target; the 302 is
  // reported as an error.
  EXPECT_EQ(paths, std::vector<std::string>{"/v2/equities/bars/daily"});
}

// A fault of the server or of the network, tried again after a second.
TEST(ServiceClientTest, TriesAgainAfterAFault) {
  struct Case {
    const char* name;
    HttpReply fault;
  };
  HttpReply cut = Json(200, kPage);
  // The same good page, but with its body cut short, so the fault comes from the network and not
  // from the service's words.
  cut.cut_after = 10;
  const Case cases[] = {
      {"500", Json(500, R"({"message":"Unexpected error. Please try again later."})")},
      {"503 without a body", Json(503, "")},
      {"a body cut short", cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server([&c, answered = 0](const HttpRequest&) mutable {
      return ++answered == 1 ? c.fault : Json(200, kPage);
    });
    Fixture fixture(server);
    EXPECT_EQ(fixture.DailyBars(), std::vector<std::string>{kPage});
    // One fault costs one try and one wait of a second before the second request.
    EXPECT_EQ(fixture.clock.waits, std::vector<milliseconds>{seconds(1)});
    EXPECT_EQ(server.requests(), 2);
  }
}

TEST(ServiceClientTest, GivesUpAfterItsTries) {
  HttpReply cut = Json(200, kPage);
  cut.cut_after = 10;
  // 500 every time: the service's own words, and not a fault of the network.
  {
    LocalHttpServer server(
        [](const HttpRequest&) { return Json(500, R"({"message":"Unexpected error."})"); });
    Fixture fixture(server);
    const std::string what = ErrorOf([&] {
      try {
        fixture.DailyBars();
      } catch (const ServiceUnreachable&) {
        ADD_FAILURE() << "a 500 is an answer, not a fault of the network";
      }
    });
    // A 500 on every try ends as the service's answer, quoting its status line and message, not as
    // ServiceUnreachable.
    EXPECT_NE(what.find("500 Internal Server Error: \"Unexpected error.\""), std::string::npos)
        << what;
    EXPECT_NE(what.find("tried 4 times"), std::string::npos) << what;
    EXPECT_EQ(server.requests(), 4);
    // Four tries by default, with waits that double between them: 1, 2 and 4 s, three waits for
    // four requests.
    EXPECT_EQ(fixture.clock.waits, (std::vector<milliseconds>{seconds(1), seconds(2), seconds(4)}));
    EXPECT_EQ(fixture.notes.back(), "waiting 4 s: 500 Internal Server Error; then try 4 of 4");
  }
  // Bodies cut short every time.
  {
    LocalHttpServer server([&cut](const HttpRequest&) { return cut; });
    Fixture fixture(server);
    // With two tries, a body cut short each time gives up after two requests and names the
    // address.
    fixture.options.tries = 2;
    const std::string what = ErrorOf<ServiceUnreachable>([&] { fixture.DailyBars(); });
    EXPECT_NE(what.find(server.base() + "/v2/equities/bars/daily?date=20240105"), std::string::npos)
        << what;
    EXPECT_EQ(server.requests(), 2);
  }
  // Nobody listening.
  {
    // The server is destroyed before use, so nothing listens on its port and every try fails at
    // connecting.
    int port = 0;
    {
      LocalHttpServer gone([](const HttpRequest&) { return Json(200, kPage); });
      port = gone.port();
    }
    PretendClock clock;
    ServiceOptions options;
    options.base = "http://127.0.0.1:" + std::to_string(port) + "/v2";
    options.key = kKey;
    options.requests_per_minute = 0;
    options.tries = 3;
    options.clock = &clock;
    ServiceClient client(options);
    const std::string what =
        ErrorOf<ServiceUnreachable>([&] { client.DailyBars(20240105, [](std::string_view) {}); });
    // client.requests() counts tries that never reached a server too: three tries, three counted.
    EXPECT_EQ(client.requests(), 3);
    EXPECT_EQ(what.find(kKey), std::string::npos) << what;
  }
}

TEST(ServiceClientTest, TenAnswers429InARowAreNotWaitedOut) {
  LocalHttpServer server([](const HttpRequest&) { return Json(429, ""); });
  Fixture fixture(server);
  const std::string what = ErrorOf([&] { fixture.DailyBars(); });
  // A run of 429s is capped at ten answers, with nine waits between them, then it is an error even
  // though each 429 alone would be waited out.
  EXPECT_NE(what.find("429 Too Many Requests 10 times in a row"), std::string::npos) << what;
  EXPECT_EQ(server.requests(), 10);
  EXPECT_EQ(fixture.clock.waits.size(), 9u);
}

TEST(ServiceClientTest, StalledServerTimesOut) {
  LocalHttpServer server([](const HttpRequest&) {
    HttpReply reply;
    reply.stall = true;
    return reply;
  });
  Fixture fixture(server);
  fixture.options.timeout = milliseconds(300);
  fixture.options.tries = 1;
  const std::string what = ErrorOf<ServiceUnreachable>([&] { fixture.DailyBars(); });
  // The timeout counts time without a byte, and the error gives it in milliseconds.
  EXPECT_NE(what.find("no byte came for 300 ms"), std::string::npos) << what;
  EXPECT_EQ(server.requests(), 1);
}

// The server stops at once while it holds a request unanswered, and the
// client then sees the connection closed, not a timeout.
TEST(ServiceClientTest, ServerStoppedDuringAStallEndsTheTransfer) {
  std::promise<void> stalled;
  auto server = std::make_unique<LocalHttpServer>([&stalled](const HttpRequest&) {
    stalled.set_value();
    HttpReply reply;
    reply.stall = true;
    return reply;
  });
  Fixture fixture(*server);
  fixture.options.tries = 1;
  // A minute-long timeout means only the server going away can end the transfer within the test.
  fixture.options.timeout = milliseconds(60000);
  std::string what;
  std::thread client([&] { what = ErrorOf<ServiceUnreachable>([&] { fixture.DailyBars(); }); });
  // The server is destroyed only once its handler holds the request, so the close comes
  // mid-transfer.
  stalled.get_future().wait();
  server.reset();
  client.join();
  // The error must come from the closed connection, not from the timeout.
  EXPECT_EQ(what.find("no byte came"), std::string::npos) << what;
}

TEST(ServiceClientTest, KeepsTheRequestsOfAMinuteWithinThePlan) {
  LocalHttpServer server([](const HttpRequest&) { return Json(200, kPage); });
  Fixture fixture(server);
  // The free plan allows 5 requests a minute (see ServicePlanTest).
  fixture.options.requests_per_minute = RequestsPerMinute(ServicePlan::kFree);
  // One client for all seven days, so its budget counts requests across the DailyBars calls; each
  // day is one request, since kPage has no key.
  ServiceClient client(fixture.options);
  for (int day = 1; day <= 7; ++day) {
    client.DailyBars(20240100 + day, [](std::string_view) {});
    // The sixth waits for the first five to leave the minute; the seventh
    // then has the room of the four that left with them.
    EXPECT_EQ(fixture.clock.waits.size(), day < 6 ? 0u : 1u) << day;
  }
  // The pretended clock stands still, so the five requests share one instant. The sixth waits 60 s
  // until they all leave the minute, and the seventh then goes at once.
  EXPECT_EQ(fixture.clock.waits, std::vector<milliseconds>{seconds(60)});
  EXPECT_EQ(fixture.notes,
            std::vector<std::string>{"waiting 60 s: the plan allows 5 requests a minute"});
  EXPECT_EQ(client.requests(), 7);
}

TEST(ServiceClientTest, InterruptionStopsBeforeDuringAndBetweenRequests) {
  struct Case {
    const char* name;
    bool before;           // asked before the first request
    bool during_transfer;  // asked by the server while the client waits for its answer
    bool during_wait;      // asked while the client waits out a 429
    int want_requests;
  };
  const Case cases[] = {
      {"before the first request", true, false, false, 0},
      {"during a transfer", false, true, false, 1},
      {"during a wait", false, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Interruption interruption;
    LocalHttpServer server([&](const HttpRequest&) {
      // A 429 with a 30 s Retry-After gives the client a wait in which an interruption can land.
      HttpReply reply = Json(429, "", {{"Retry-After", "30"}});
      if (c.during_transfer) {
        interruption.Request();
        // The interruption is requested while the reply stalls, so the client must notice it
        // during the transfer rather than by a timeout.
        reply.stall = true;
      }
      return reply;
    });
    Fixture fixture(server);
    fixture.options.interruption = &interruption;
    // Requested before the call, so no request is sent at all (want_requests 0).
    if (c.before) interruption.Request();
    // During the wait, PretendClock's stop() becomes true after the hook, so the client must end
    // the wait on the interruption.
    if (c.during_wait) fixture.clock.during_wait = [&interruption] { interruption.Request(); };
    EXPECT_THROW(fixture.DailyBars(), ImportInterrupted);
    EXPECT_EQ(server.requests(), c.want_requests);
  }
}

TEST(ServiceClientTest, AnswerThatIsNotAPageIsNamed) {
  const char* const bodies[] = {
      "<html><body>502 Bad Gateway</body></html>",
      R"([{"Code":"72030"}])",
      R"({"message":"ok"})",
      R"({"data":{"Code":"72030"}})",
      R"({"data":[],"pagination_key":5})",
      R"({"data":[{"Code":"72030"})",
      R"({"data":[{"Code":"72030"}],)",
      R"({"data":[],"data":[]})",
      R"({"data":[]} [])",
      "",
  };
  // None of these bodies is a page: HTML, an array, no data, data not an array, a key that is not
  // a string, truncated JSON, duplicate data, trailing text and an empty body.
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    LocalHttpServer server([body](const HttpRequest&) { return Json(200, body); });
    Fixture fixture(server);
    const std::string what = ErrorOf([&] {
      try {
        fixture.DailyBars();
      } catch (const ServiceUnreachable&) {
        // A wrong shape is an error of the answer, raised after one request and not retried.
        ADD_FAILURE() << "a page of the wrong shape is not tried again";
      }
    });
    EXPECT_NE(what.find(server.base() + "/v2/equities/bars/daily?date=20240105"), std::string::npos)
        << what;
    // The error quotes the body as QuotedField renders it, so even the empty body is shown.
    EXPECT_NE(what.find(QuotedField(body)), std::string::npos) << what;
    EXPECT_EQ(server.requests(), 1);
  }
}

TEST(ServiceClientTest, IndexBarsRefusedByThePlanAreNone) {
  std::vector<HttpRequest> seen;
  bool served = false;
  LocalHttpServer server([&](const HttpRequest& request) {
    seen.push_back(request);
    return served ? Json(200, kPage)
                  : Json(403, R"({"message":"Your subscription does not cover this API."})");
  });
  Fixture fixture(server);
  ServiceClient client(fixture.options);
  int pages = 0;
  const auto count = [&pages](std::string_view) { ++pages; };
  // A 403 from the plan is not an error here: IndexBars returns false and hands on no page.
  EXPECT_FALSE(client.IndexBars("0000", 20150105, 20241230, count));
  EXPECT_EQ(pages, 0);
  served = true;
  EXPECT_TRUE(client.IndexBars("0000", 20150105, 20241230, count));
  EXPECT_EQ(pages, 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path, "/v2/indices/bars/daily");
  // The index is asked for by code and range, with the dates written as eight digits.
  EXPECT_EQ(seen[1].query, (std::map<std::string, std::string>{
                               {"code", "0000"}, {"from", "20150105"}, {"to", "20241230"}}));
}

TEST(ServiceClientTest, CalendarReadsItsDaysAcrossPages) {
  std::vector<HttpRequest> seen;
  LocalHttpServer server([&](const HttpRequest& request) {
    seen.push_back(request);
    if (request.query.count("pagination_key") == 0) {
      return Json(200, R"({"pagination_key":"p2","data":[{"Date":"2024-01-04","HolDiv":"1"},)"
                       R"({"Date":"2024-01-06","HolDiv":"0"}]})");
    }
    return Json(200, R"({"data":[{"Date":"2024-01-08","HolDiv":"3"},)"
                     R"({"Date":"2024-01-05","HolDiv":"2"}]})");
  });
  Fixture fixture(server);
  ServiceClient client(fixture.options);
  const std::vector<ServiceDay> days = client.Calendar(20240104, 20240108);
  std::vector<std::string> shown;
  for (const ServiceDay& day : days) {
    shown.push_back(std::to_string(day.date) + " " + day.holiday_division +
                    (day.trading() ? " trading" : ""));
  }
  // HolDiv "1" and "2" count as trading days, "0" and "3" do not, and the division text is kept as
  // given.
  EXPECT_EQ(shown, (std::vector<std::string>{"20240104 1 trading", "20240105 2 trading",
                                             "20240106 0", "20240108 3"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/v2/markets/calendar");
  // The next page repeats from and to along with the key.
  EXPECT_EQ(seen[1].query,
            (std::map<std::string, std::string>{
                {"from", "20240104"}, {"to", "20240108"}, {"pagination_key", "p2"}}));
}

TEST(ServiceClientTest, CalendarDayOfAnotherShapeIsAnError) {
  // A date without dashes, a missing HolDiv, month 13 and a record that is not an object each end
  // the call with an error naming the calendar.
  const char* const records[] = {
      R"({"Date":"20240104","HolDiv":"1"})",
      R"({"Date":"2024-01-04"})",
      R"({"Date":"2024-13-04","HolDiv":"1"})",
      R"("2024-01-04")",
  };
  for (const char* record : records) {
    SCOPED_TRACE(record);
    LocalHttpServer server([record](const HttpRequest&) {
      return Json(200, std::string(R"({"data":[)") + record + "]}");
    });
    Fixture fixture(server);
    ServiceClient client(fixture.options);
    const std::string what = ErrorOf([&] { client.Calendar(20240104, 20240104); });
    EXPECT_NE(what.find("calendar"), std::string::npos) << what;
  }
}

TEST(ServiceClientTest, MasterIsAskedWithoutParameters) {
  std::vector<HttpRequest> seen;
  LocalHttpServer server([&](const HttpRequest& request) {
    seen.push_back(request);
    return Json(200, kPage);
  });
  Fixture fixture(server);
  ServiceClient client(fixture.options);
  client.Master([](std::string_view) {});
  ASSERT_EQ(seen.size(), 1u);
  // The master list is asked for with no query at all.
  EXPECT_EQ(seen[0].path, "/v2/equities/master");
  EXPECT_TRUE(seen[0].query.empty());
}

// Sets or removes an environment variable for its own lifetime.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied into a string, since a later setenv may change the memory getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores the value the variable had before, or removes it if it had none.
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ReadServiceKeyTest, FromTheEnvironmentOrAPrivateFile) {
  struct Case {
    const char* name;
    const char* variable;  // nullptr: unset
    const char* file;      // nullptr: no --api-key-file
    mode_t mode;
    const char* want_key;    // nullptr: refused
    const char* want_error;  // a part of the refusal
  };
  // A file wins over the environment and only its first line counts, with blanks, tabs and CR cut.
  // A group or other read bit is refused, and an empty file is refused even with the variable set.
  // An empty variable counts as none, and the refusal then names the variable.
  const Case cases[] = {
      {"environment", " env-key \n", nullptr, 0, "env-key", nullptr},
      {"file 0600 before the environment", "env-key", "file-key\nsecond line\n", 0600, "file-key",
       nullptr},
      {"file 0400, blanks cut", nullptr, "\t file-key \r\n", 0400, "file-key", nullptr},
      {"file 0640", nullptr, "file-key\n", 0640, nullptr, "can be read by its group or by others"},
      {"file 0604", nullptr, "file-key\n", 0604, nullptr, "can be read by its group or by others"},
      {"empty file", "env-key", "\n", 0600, nullptr, "holds no key"},
      {"empty environment", "", nullptr, 0, nullptr, "JQUANTS_API_KEY"},
      {"no key anywhere", nullptr, nullptr, 0, nullptr, "JQUANTS_API_KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set per case and restored at the end of each iteration, so cases do not leak into one
    // another.
    const ScopedVariable variable(kServiceKeyVariable, c.variable);
    TempFolder folder;
    std::filesystem::path file;
    if (c.file != nullptr) {
      file = folder.root() / "jquants.key";
      folder.Write("jquants.key", c.file);
      // The mode is set after writing, so the refusal depends only on the mode each case chose.
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }
    if (c.want_key != nullptr) {
      EXPECT_EQ(ReadServiceKey(file), c.want_key);
      continue;
    }
    const std::string what = ErrorOf([&] { ReadServiceKey(file); });
    EXPECT_NE(what.find(c.want_error), std::string::npos) << what;
    if (!file.empty()) {
      EXPECT_NE(what.find(file.string()), std::string::npos) << what;
    }
    EXPECT_EQ(what.find("file-key"), std::string::npos) << what;
  }
  // A file that is not there.
  TempFolder folder;
  const std::filesystem::path missing = folder.root() / "missing.key";
  // A file that is missing is an error naming its path, not a reason to fall back to the
  // environment.
  const std::string what = ErrorOf([&] { ReadServiceKey(missing); });
  EXPECT_NE(what.find(missing.string()), std::string::npos) << what;
}

TEST(CheckServiceBaseTest, PlainHttpOnlyToThisComputer) {
  // https goes to any host, and the scheme is case-insensitive. Plain http goes only to 127.x.x.x,
  // localhost in any case, or [::1], with an optional port and path.
  const char* const allowed[] = {
      "https://api.jquants.com/v2", "HTTPS://mirror.example.com/v2/",
      "http://127.0.0.1:8080",      "http://127.0.0.1:8080/v2",
      "http://127.1.2.3/v2",        "http://localhost",
      "http://LocalHost:9/v2",      "http://[::1]",
      "http://[::1]:8080/v2",
  };
  for (const char* base : allowed) {
    SCOPED_TRACE(base);
    EXPECT_NO_THROW(CheckServiceBase(base));
  }
  // Refused: other hosts, other schemes, a loopback address used as a name prefix or user part,
  // octets out of range, ::2, a missing scheme or host, a bad port, and the empty string.
  const char* const refused[] = {
      "http://example.com",
      "ftp://127.0.0.1/v2",
      "http://127.0.0.1.example.com",
      "http://127.0.0.1@example.com",
      "http://128.0.0.1",
      "http://127.0.0.256",
      "http://[::2]",
      "http://localhost.example",
      "api.jquants.com/v2",
      "https://",
      "http://127.0.0.1:80x",
      "",
  };
  for (const char* base : refused) {
    SCOPED_TRACE(base);
    EXPECT_THROW(CheckServiceBase(base), Error);
  }
}

TEST(ServicePlanTest, WordsAndBudgets) {
  struct Case {
    const char* word;
    int requests;
  };
  const Case cases[] = {{"free", 5}, {"light", 60}, {"standard", 120}, {"premium", 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::optional<ServicePlan> plan = ParseServicePlan(c.word);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(RequestsPerMinute(*plan), c.requests);
  }
  // Plan words are matched case-sensitively, and the empty word is none.
  EXPECT_FALSE(ParseServicePlan("Light").has_value());
  EXPECT_FALSE(ParseServicePlan("").has_value());
}

}  // namespace
}  // namespace dovar7::tools
