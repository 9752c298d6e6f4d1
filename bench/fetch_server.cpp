// The data service of bench/fetch-bench, on 127.0.0.1: a calendar of
// weekdays, an instrument list and the daily bars of a market of `stocks`
// stocks over `days` trading days from `first`, two pages a day as the service
// splits a large answer, and no index (the plan serves none). Prints its port
// on a line of its own and serves until its standard input closes.
//
//   dovar7_fetch_server FIRST DAYS STOCKS
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "testing/local_http_server.h"
#include "testing/market_csv.h"
#include "util/civil_date.h"

namespace {

using dovar7::testing::HttpReply;
using dovar7::testing::HttpRequest;

HttpReply Reply(int status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// "12.5": the shortest text that reads back as `value`.
void AppendNumber(std::string& text, double value) {
  // With no format argument, to_chars writes the shortest text that parses back to the same
  // double; 32 bytes exceed its longest form, so ptr marks the end of the digits.
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

class Market {
 public:
  // Codes are odd numbers from 1301, stopping at `stocks` codes or past 9999, so at most 4350
  // exist; a count of zero or less leaves none.
  Market(std::int32_t first, std::size_t days, int stocks)
      : days_(dovar7::testing::Weekdays(first, days)) {
    for (int code = 1301; static_cast<int>(codes_.size()) < stocks && code <= 9999; code += 2) {
      codes_.push_back(code);
    }
  }

  // Any x-api-key value passes. Paths match by suffix, so any prefix works, and every other path
  // gets the plan refusal.
  HttpReply Answer(const HttpRequest& request) const {
    if (request.headers.count("x-api-key") == 0) return Reply(403, R"({"message": "no key"})");
    const std::string& path = request.path;
    if (path.ends_with("/markets/calendar")) return Calendar(request);
    if (path.ends_with("/equities/master")) return Master();
    if (path.ends_with("/equities/bars/daily")) return Day(request);
    return Reply(403, R"({"message": "This API is not available on your plan."})");
  }

 private:
  // A missing or unparsable date becomes 0, so a missing "to" leaves the calendar empty.
  static std::int32_t DateOf(const HttpRequest& request, const char* key) {
    const auto it = request.query.find(key);
    return it == request.query.end() ? 0 : dovar7::ParseDate(it->second).value_or(0);
  }

  HttpReply Calendar(const HttpRequest& request) const {
    const std::int32_t from = DateOf(request, "from"), to = DateOf(request, "to");
    std::string text = R"({"data": [)";
    bool first = true;
    for (const std::int32_t day : days_) {
      if (day < from || day > to) continue;
      text += first ? "" : ",";
      text += R"({"Date": ")" + dovar7::IsoDate(day) + R"(", "HolDiv": "1"})";
      first = false;
    }
    return Reply(200, text + "]}");
  }

  HttpReply Master() const {
    std::string text = R"({"data": [)";
    for (std::size_t i = 0; i < codes_.size(); ++i) {
      text += i == 0 ? "" : ",";
      // The trailing 0 turns 1301 into 13010, the same form Day writes.
      text += R"({"Date": "2016-01-04", "Code": ")" + std::to_string(codes_[i]) +
              R"(0", "CoName": "銘柄)" + std::to_string(codes_[i]) +
              R"(", "Mkt": "0111", "S17": "1", "S33": "0050", "ScaleCat": "-", "Mrgn": "2"})";
    }
    return Reply(200, text + "]}");
  }

  HttpReply Day(const HttpRequest& request) const {
    const std::int32_t date = DateOf(request, "date");
    // lower_bound needs days_ in ascending order; a date not among them gets an empty page without
    // a pagination key.
    const auto at = std::lower_bound(days_.begin(), days_.end(), date);
    if (at == days_.end() || *at != date) return Reply(200, R"({"data": []})");
    const auto n = static_cast<std::size_t>(at - days_.begin());
    // Only the presence of pagination_key counts, not its value.
    const bool second = request.query.count("pagination_key") != 0;
    // An odd count gives the extra code to the second page: 5 codes split as indexes 0-1 and 2-4.
    const std::size_t half = codes_.size() / 2;
    const std::size_t begin = second ? half : 0, end = second ? codes_.size() : half;
    std::string text;
    text.reserve((end - begin) * 200 + 64);
    text += R"({"data": [)";
    const std::string iso = dovar7::IsoDate(date);
    for (std::size_t i = begin; i < end; ++i) {
      const int code = codes_[i];
      // code % 97 * 20 groups as (code % 97) * 20, so base runs from 500 to 2480. For example,
      // code 1301 at index 0 on day 0 gives 500 + 40 * 20 + 0 = 1300, hence O 1300, H 1309, L
      // 1292, C 1302.
      const double base = 500 + code % 97 * 20 + static_cast<double>((n * 7 + i) % 61);
      text += i == begin ? "" : ",";
      text += R"({"Date": ")" + iso + R"(", "Code": ")" + std::to_string(code) + R"(0", "O": )";
      AppendNumber(text, base);
      text += R"(, "H": )";
      AppendNumber(text, base + 9);
      text += R"(, "L": )";
      AppendNumber(text, base - 8);
      text += R"(, "C": )";
      AppendNumber(text, base + 2);
      text += R"(, "UL": "0", "LL": "0", "Vo": )";
      // The volume is whole hundreds from 100000 to 599900.
      AppendNumber(text, static_cast<double>(1000 + (n + i) % 5000) * 100);
      text += R"(, "Va": 123456789.0, "AdjFactor": 1.0, "AdjO": 1.0, "AdjH": 1.0, "AdjL": 1.0, )"
              R"("AdjC": 1.0, "AdjVo": 1.0})";
    }
    text += "]";
    // Only the first page carries the key, so a client that follows it stops after the second
    // page.
    if (!second) text += R"(, "pagination_key": "second-half")";
    return Reply(200, text + "}");
  }

  std::vector<std::int32_t> days_;
  std::vector<int> codes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dovar7_fetch_server FIRST DAYS STOCKS\n");
    return 2;
  }
  const std::int32_t first = dovar7::ParseDate(argv[1]).value_or(0);
  // Failed conversions give 0. The lambda holds market by reference, and market outlives the
  // server declared after it.
  const Market market(first, static_cast<std::size_t>(std::atol(argv[2])), std::atoi(argv[3]));
  dovar7::testing::LocalHttpServer server(
      [&market](const HttpRequest& request) { return market.Answer(request); });
  std::printf("%d\n", server.port());
  // Piped stdout is fully buffered; the flush lets the reader see the port at once.
  std::fflush(stdout);
  char byte;
  // Blocks until end of input or a read error; returning then destroys the server.
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
