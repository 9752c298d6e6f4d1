// The exchange group's data service for individuals, asked over HTTPS: its
// trading calendar, its instrument list, the daily bars of every stock on a
// day and the bars of an index, each answer a JSON object whose "data" array
// holds the records and whose "pagination_key" asks for the next page.
#ifndef DOVAR7_TOOLS_IMPORT_JQUANTS_SERVICE_H_
#define DOVAR7_TOOLS_IMPORT_JQUANTS_SERVICE_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace dovar7::tools {

class Interruption;

// The service's plans, by the requests a minute each allows.
enum class ServicePlan { kFree, kLight, kStandard, kPremium };

// Requests a minute that `plan` allows: 5, 60, 120, 500.
int RequestsPerMinute(ServicePlan plan);

// "free", "light", "standard", "premium"; nullopt for another word.
std::optional<ServicePlan> ParseServicePlan(std::string_view word);

// The default address of the service, its version included.
inline constexpr const char* kServiceBase = "https://api.jquants.com/v2";

// The environment variable that holds the key.
inline constexpr const char* kServiceKeyVariable = "JQUANTS_API_KEY";

// The key from `key_file` when given (its first line, blanks around it cut),
// otherwise from the environment variable kServiceKeyVariable. Throws a plain
// Error naming the file (never the key) when the file can be read by its
// group or by others, cannot be read, or is empty, and when neither gives a
// key.
std::string ReadServiceKey(const std::filesystem::path& key_file);

// Throws a plain Error unless `base` is an https address, or an http one
// whose host is a loopback address (127.0.0.0/8, ::1, localhost).
void CheckServiceBase(std::string_view base);

// One answer of the service.
struct ServiceAnswer {
  long status = 0;   // the HTTP status
  std::string body;  // the body, whole
  // A 429's Retry-After in seconds, when it gave one.
  std::optional<int> retry_after;
};

// What asks the service: libcurl over the network (MakeCurlTransport), or a
// stand-in in tests. Get throws ServiceUnreachable for a fault of the
// network (no connection, a timeout, a body cut short).
class ServiceTransport {
 public:
  virtual ~ServiceTransport() = default;
  // GETs `url` with the header "x-api-key: `key`", giving up after
  // `timeout` without a byte. `stop` is asked during the transfer (a few
  // times a second at least while bytes flow, about once a second while none
  // do); once it says so, the transfer is abandoned and Get throws
  // ImportInterrupted.
  virtual ServiceAnswer Get(const std::string& url, const std::string& key,
                            std::chrono::milliseconds timeout,
                            const std::function<bool()>& stop) = 0;
};

// A fault of the network rather than an answer of the service.
class ServiceUnreachable : public Error {
 public:
  explicit ServiceUnreachable(const std::string& reason);
};

// libcurl: HTTPS with the system's certificates checked, proxies from the
// environment as curl honours them, answers gzip-compressed or not.
std::unique_ptr<ServiceTransport> MakeCurlTransport();

// Time for the request budget and the waits; tests give one that only
// pretends to wait.
class ServiceClock {
 public:
  virtual ~ServiceClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Waits `duration`, or less once `stop` says so (polled a few times a
  // second).
  virtual void Wait(std::chrono::milliseconds duration, const std::function<bool()>& stop) = 0;
};
ServiceClock& RealServiceClock();

struct ServiceOptions {
  std::string base = kServiceBase;  // checked by CheckServiceBase
  std::string key;                  // never printed, logged or stored
  // Requests a minute; 0: no budget (tests and benchmarks).
  int requests_per_minute = 60;
  std::chrono::milliseconds timeout{30000};  // per request
  // Tries of a request that failed on the network or with a 5xx, with
  // back-off between them; a 429 is tried again without counting.
  int tries = 4;
  Interruption* interruption = nullptr;   // none when null
  ServiceTransport* transport = nullptr;  // libcurl when null
  ServiceClock* clock = nullptr;          // the real one when null
  // Told of every wait of a second or longer (why, and how long).
  std::function<void(const std::string&)> note;
};

// A day of the service's trading calendar.
struct ServiceDay {
  std::int32_t date = 0;  // YYYYMMDD
  // HolDiv: "0" a day without trading, "1" a trading day, "2" a trading day
  // of a half session, "3" a day without trading of stocks (holiday trading
  // of derivatives only).
  std::string holiday_division;
  bool trading() const { return holiday_division == "1" || holiday_division == "2"; }
};

// Asks the service; every call follows pagination_key to the last page,
// keeps the request budget, waits out a 429 (as its Retry-After says, or a
// minute) and tries again, tries a network fault or a 5xx again with
// back-off, and throws:
//   - ImportInterrupted once options.interruption asks (at the next request,
//     during a wait or during a transfer);
//   - ServiceRefused (a plain Error) for a 4xx other than 429, its text
//     naming the address without the key and quoting the service's
//     "message";
//   - ServiceUnreachable when the tries are spent on faults of the network;
//   - a plain Error quoting the status and the service's "message" when
//     they are spent on 5xx answers, after ten 429s in a row, and for a
//     redirect (never followed);
//   - a plain Error naming the address and quoting the start of the body
//     for an answer that is not a JSON object with a "data" array. The
//     records inside "data" are only passed over (their brackets and
//     strings followed), since the importer reads them.
class ServiceClient {
 public:
  explicit ServiceClient(ServiceOptions options);
  ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // The calendar from `from` to `to` (YYYYMMDD), by day.
  std::vector<ServiceDay> Calendar(std::int32_t from, std::int32_t to);
  // Calls `page` with the body of each page of the daily bars of every stock
  // on `date`, in order. A day without bars (a holiday, a day not yet
  // published) gives one page whose "data" array is empty.
  void DailyBars(std::int32_t date, const std::function<void(std::string_view page)>& page);
  // The same for the instrument list as of today.
  void Master(const std::function<void(std::string_view page)>& page);
  // The same for the bars of the index `code` ("0000": TOPIX) from `from`
  // to `to`. Returns false, having called `page` for nothing, when the
  // service answers 403 for it (the plan does not serve indices).
  bool IndexBars(std::string_view code, std::int32_t from, std::int32_t to,
                 const std::function<void(std::string_view page)>& page);

  // Requests sent so far, tries again included.
  int requests() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// A 4xx answer other than 429.
class ServiceRefused : public Error {
 public:
  ServiceRefused(long status, const std::string& reason);
  long status() const { return status_; }

 private:
  long status_;
};

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_JQUANTS_SERVICE_H_
