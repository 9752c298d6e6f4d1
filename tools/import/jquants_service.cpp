#include "import/jquants_service.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "import/csv_import.h"
#include "import/csv_text.h"

namespace dovar7::tools {

int RequestsPerMinute(ServicePlan plan) {
  switch (plan) {
    case ServicePlan::kFree:
      return 5;
    case ServicePlan::kLight:
      return 60;
    case ServicePlan::kStandard:
      return 120;
    case ServicePlan::kPremium:
      return 500;
  }
  assert(false);
  return 5;
}

std::optional<ServicePlan> ParseServicePlan(std::string_view word) {
  if (word == "free") return ServicePlan::kFree;
  if (word == "light") return ServicePlan::kLight;
  if (word == "standard") return ServicePlan::kStandard;
  if (word == "premium") return ServicePlan::kPremium;
  return std::nullopt;
}

namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string KeyFromFile(const std::filesystem::path& key_file) {
  const std::string name = key_file.string();
  struct stat status {};
  if (::stat(key_file.c_str(), &status) != 0) {
    const int err = errno;
    throw Error::Plain(err == ENOENT ? kFileNotFound : kPathFileAccessError,
                       "cannot read the key file " + name + ": " + std::strerror(err), key_file);
  }
  // The file holds a secret: one that others may read is refused before it
  // is read, so that a key already exposed is not used as if it were safe.
  if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    throw Error::Plain(kPermissionDenied,
                       "the key file " + name +
                           " can be read by its group or by others; make it private with "
                           "chmod 600 " +
                           name,
                       key_file);
  }
  std::ifstream in(key_file, std::ios::binary);
  std::string line;
  if (!in || (!std::getline(in, line) && !in.eof())) {
    throw Error::Plain(kPathFileAccessError, "cannot read the key file " + name, key_file);
  }
  const std::string key(TrimBlanks(line));
  if (key.empty()) {
    throw Error::Plain(kInputPastEndOfFile,
                       "the key file " + name + " holds no key on its first line", key_file);
  }
  return key;
}

// The host of an http address: what follows "http://" up to the path, the
// query or the fragment, with its port. An address with user information is
// refused whole, since "http://127.0.0.1@example.com" goes to example.com.
bool IsLoopbackHost(std::string_view authority) {
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  std::string_view port;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (host != "::1") return false;
  } else {
    const std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
      port = host.substr(colon);
      host = host.substr(0, colon);
    }
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower != "localhost") {
      // Four decimal parts of 0-255, the first 127.
      int parts = 0;
      int first = -1;
      std::string_view rest = host;
      for (;;) {
        const std::size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        int value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || ec != std::errc() ||
            end != part.data() + part.size() || value > 255) {
          return false;
        }
        if (parts == 0) first = value;
        ++parts;
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + 1);
      }
      if (parts != 4 || first != 127) return false;
    }
  }
  if (!port.empty()) {
    if (port.size() < 2 || port.front() != ':') return false;
    port.remove_prefix(1);
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
  }
  return !host.empty();
}

}  // namespace

std::string ReadServiceKey(const std::filesystem::path& key_file) {
  if (!key_file.empty()) return KeyFromFile(key_file);
  const char* variable = std::getenv(kServiceKeyVariable);
  const std::string key(TrimBlanks(variable != nullptr ? variable : ""));
  if (key.empty()) {
    throw Error::Plain(kInvalidProcedureCall, std::string("no key for the data service: set ") +
                                                  kServiceKeyVariable + " or give --api-key-file");
  }
  return key;
}

void CheckServiceBase(std::string_view base) {
  const auto starts_with = [base](std::string_view scheme) {
    if (base.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(base[i])) != scheme[i]) return false;
    }
    return true;
  };
  if (starts_with("https://")) return;
  if (starts_with("http://")) {
    std::string_view authority = base.substr(std::strlen("http://"));
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (IsLoopbackHost(authority)) return;
    throw Error::Plain(kInvalidProcedureCall,
                       "the data service's address " + QuotedField(base) +
                           " is plain http to a host other than this computer; use https "
                           "(plain http only to 127.0.0.1, ::1 or localhost)");
  }
  throw Error::Plain(kInvalidProcedureCall, "the data service's address " + QuotedField(base) +
                                                " is not an https address");
}

ServiceUnreachable::ServiceUnreachable(const std::string& reason)
    : Error(kDeviceIoError, {}, reason, Wording::kPlain) {}

ServiceRefused::ServiceRefused(long status, const std::string& reason)
    : Error(kPathFileAccessError, {}, reason, Wording::kPlain), status_(status) {}

namespace {

class RealClock : public ServiceClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void Wait(std::chrono::milliseconds duration, const std::function<bool()>& stop) override {
    // Short naps, so that Ctrl-C during a minute's wait ends it at once.
    constexpr std::chrono::milliseconds kNap{100};
    const auto until = std::chrono::steady_clock::now() + duration;
    while (!stop()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kNap, until - now));
    }
  }
};

}  // namespace

ServiceClock& RealServiceClock() {
  static RealClock clock;
  return clock;
}

namespace {

// The words HTTP gives a status, for messages.
std::string StatusText(long status) {
  struct Reason {
    long status;
    const char* text;
  };
  static constexpr Reason kReasons[] = {
      {301, "Moved Permanently"},
      {302, "Found"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  for (const Reason& r : kReasons) {
    if (r.status == status) return std::to_string(status) + " " + r.text;
  }
  return std::to_string(status);
}

// The service's own words about an error: the "message" of its JSON answer,
// or the start of a body that is not such an answer; quoted, escaped and
// cut. Empty for an empty body.
std::string ServiceMessage(const std::string& body) {
  if (TrimBlanks(body).empty()) return {};
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (answer.is_object()) {
    const auto message = answer.find("message");
    if (message != answer.end() && message->is_string()) {
      return QuotedField(message->get_ref<const std::string&>());
    }
  }
  return QuotedField(body);
}

std::string Escaped(std::string_view value) {
  // The handle is not needed to escape (libcurl 7.82 and later ignore it).
  char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
  if (escaped == nullptr) throw Error(kOutOfMemory);
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

std::string DateText(std::int32_t date) { return std::to_string(date); }

// What a page says of itself: a JSON object whose "data" is an array, and
// the "pagination_key" that asks for the next page. Only the top level is
// looked at; the records inside "data" are passed over, since they are read
// by the importer.
class PageShape : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool has_data() const { return has_data_; }
  const std::optional<std::string>& pagination_key() const { return pagination_key_; }
  // Why the page is not of the service's shape; empty when it is.
  const std::string& fault() const { return fault_; }

  bool null() override {
    // A last page may say so with a null key as well as without one.
    if (depth_ == 1 && key_ == kPaginationKey) return true;
    return Value("null");
  }
  bool boolean(bool) override { return Value("a boolean"); }
  bool number_integer(number_integer_t) override { return Value("a number"); }
  bool number_unsigned(number_unsigned_t) override { return Value("a number"); }
  bool number_float(number_float_t, const string_t&) override { return Value("a number"); }
  bool string(string_t& value) override {
    if (depth_ == 1 && key_ == kPaginationKey) {
      pagination_key_ = std::move(value);
      return true;
    }
    return Value("a string");
  }
  bool binary(binary_t&) override { return Value("binary data"); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    if (!Value("an object")) return false;
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return Fault("is a JSON array, not an object");
    if (depth_ == 1 && key_ == kData) has_data_ = true;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& value) override {
    if (depth_ == 1) {
      key_ = std::move(value);
      if (key_ == kData && has_data_) return Fault("has two \"data\" arrays");
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    if (fault_.empty()) fault_ = "is not JSON (at byte " + std::to_string(position) + ")";
    return false;
  }

 private:
  static constexpr std::string_view kData = "data";
  static constexpr std::string_view kPaginationKey = "pagination_key";

  // A value other than an array or a string: wrong for "data" and
  // "pagination_key" at the top level, and the whole answer when alone.
  bool Value(const char* what) {
    if (depth_ == 0) return Fault(std::string("is ") + what + ", not a JSON object");
    if (depth_ == 1 && key_ == kData) return Fault(std::string("has ") + what + " as its \"data\"");
    if (depth_ == 1 && key_ == kPaginationKey) {
      return Fault(std::string("has ") + what + " as its \"pagination_key\"");
    }
    return true;
  }
  bool Fault(std::string why) {
    fault_ = std::move(why);
    return false;
  }

  int depth_ = 0;
  std::string key_;  // the last key of the top-level object
  bool has_data_ = false;
  std::optional<std::string> pagination_key_;
  std::string fault_;
};

// Where the records of `body` lie: the bytes of the array that is the value
// of the top-level member "data", from its '[' to past its ']'; nullopt when
// no such array closes. Only brackets and strings are followed: a day's
// page of every stock is a megabyte or two, which a JSON parser reads in
// about ten times the time, and whether the records are well-formed JSON is
// told by the importer that reads them.
std::optional<std::pair<std::size_t, std::size_t>> DataArray(std::string_view body) {
  int depth = 0;
  // At depth 1: 1 once the key "data" was read, 2 once its ':' was.
  int data_key = 0;
  std::size_t begin = std::string_view::npos;
  for (std::size_t i = 0; i < body.size(); ++i) {
    switch (body[i]) {
      case '"': {
        const std::size_t start = ++i;
        while (i < body.size() && body[i] != '"') i += body[i] == '\\' ? 2 : 1;
        if (i >= body.size()) return std::nullopt;
        data_key = depth == 1 && data_key == 0 && body.substr(start, i - start) == "data" ? 1 : 0;
        break;
      }
      case ':':
        data_key = data_key == 1 ? 2 : 0;
        break;
      case '[':
        if (depth == 1 && data_key == 2 && begin == std::string_view::npos) begin = i;
        data_key = 0;
        ++depth;
        break;
      case '{':
        data_key = 0;
        ++depth;
        break;
      case ']':
      case '}':
        data_key = 0;
        if (--depth < 1) return std::nullopt;
        if (depth == 1 && begin != std::string_view::npos) return std::pair(begin, i + 1);
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;
      default:
        data_key = 0;
        break;
    }
  }
  return std::nullopt;
}

// Reads the shape of `body`: its records passed over by DataArray, the rest
// (a few bytes) parsed as JSON. A body whose records DataArray cannot find
// is parsed whole, so that its fault is told where it lies.
PageShape ShapeOf(std::string_view body) {
  PageShape shape;
  const std::optional<std::pair<std::size_t, std::size_t>> records = DataArray(body);
  if (!records) {
    nlohmann::json::sax_parse(body, &shape, nlohmann::json::input_format_t::json, /*strict=*/true);
    return shape;
  }
  std::string rest;
  rest.reserve(body.size() - (records->second - records->first) + 2);
  rest.append(body.substr(0, records->first)).append("[]").append(body.substr(records->second));
  nlohmann::json::sax_parse(rest, &shape, nlohmann::json::input_format_t::json, /*strict=*/true);
  if (shape.fault().empty()) return shape;
  // Told at its byte of the body, not of the rest.
  PageShape whole;
  nlohmann::json::sax_parse(body, &whole, nlohmann::json::input_format_t::json, /*strict=*/true);
  return whole;
}

}  // namespace

class ServiceClient::Impl {
 public:
  explicit Impl(ServiceOptions options)
      : options_(std::move(options)),
        clock_(options_.clock != nullptr ? *options_.clock : RealServiceClock()) {
    CheckServiceBase(options_.base);
    while (options_.base.ends_with('/')) options_.base.pop_back();
    if (options_.transport == nullptr) {
      own_transport_ = MakeCurlTransport();
      options_.transport = own_transport_.get();
    }
    assert(options_.tries >= 1);
  }

  // Asks `path` with `query` (names and values, unescaped) and gives each
  // page's body to `page`, following pagination_key. Returns false, having
  // given nothing, when `refused_403_is_false` and the service answers 403.
  bool Pages(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
             const std::function<void(std::string_view)>& page, bool refused_403_is_false = false) {
    std::string address = options_.base + path;
    for (std::size_t i = 0; i < query.size(); ++i) {
      address += (i == 0 ? "?" : "&") + query[i].first + "=" + Escaped(query[i].second);
    }
    std::optional<std::string> pagination_key;
    for (int number = 1;; ++number) {
      // A message names the page by its number: a pagination key may be long.
      const std::string shown =
          number == 1 ? address : address + " (page " + std::to_string(number) + ")";
      std::string url = address;
      if (pagination_key) {
        url +=
            (query.empty() ? "?" : "&") + std::string("pagination_key=") + Escaped(*pagination_key);
      }
      ServiceAnswer answer;
      try {
        answer = Send(url, shown);
      } catch (const ServiceRefused& e) {
        if (refused_403_is_false && e.status() == 403 && number == 1) return false;
        throw;
      }
      const PageShape shape = ShapeOf(answer.body);
      if (!shape.fault().empty() || !shape.has_data()) {
        const std::string why = shape.fault().empty() ? "has no \"data\" array" : shape.fault();
        throw Error::Plain(kTypeMismatch, "the data service's answer to " + shown + " " + why +
                                              ": " + QuotedField(answer.body));
      }
      page(answer.body);
      std::optional<std::string> next = shape.pagination_key();
      if (!next || next->empty()) return true;
      // A key given again would ask the same page for ever.
      if (next == pagination_key) {
        throw Error::Plain(kTypeMismatch, "the data service's answer to " + shown +
                                              " asks again for the page it answered");
      }
      pagination_key = std::move(next);
    }
  }

  int requests() const { return requests_; }

 private:
  // A 429 after as many answers in a row, all 429, is not waited out.
  static constexpr int kMostThrottled = 10;
  static constexpr std::chrono::seconds kThrottledWait{60};
  static constexpr std::chrono::seconds kWindow{60};

  bool Stopped() const {
    return options_.interruption != nullptr && options_.interruption->requested();
  }
  void ThrowIfStopped() const {
    if (Stopped()) throw ImportInterrupted();
  }

  // Whole seconds, rounded up, for a note.
  static std::string Seconds(std::chrono::milliseconds duration) {
    return std::to_string((duration.count() + 999) / 1000) + " s";
  }

  // Waits `duration`, telling options_.note `why` when it is a second or
  // longer, and throws ImportInterrupted once the interruption asks.
  void Wait(std::chrono::milliseconds duration, const std::string& why) {
    if (duration >= std::chrono::seconds(1) && options_.note) options_.note(why);
    clock_.Wait(duration, [this] { return Stopped(); });
    ThrowIfStopped();
  }

  // Waits until one more request keeps at most requests_per_minute started
  // within any minute.
  void KeepBudget() {
    const int budget = options_.requests_per_minute;
    if (budget <= 0) return;
    const auto now = clock_.Now();
    while (!starts_.empty() && starts_.front() + kWindow <= now) starts_.pop_front();
    if (starts_.size() < static_cast<std::size_t>(budget)) return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(starts_.front() + kWindow - now);
    Wait(wait, "waiting " + Seconds(wait) + ": the plan allows " + std::to_string(budget) +
                   " requests a minute");
    starts_.pop_front();
  }

  // Backs off before try `failed` + 1: 1, 2, 4 ... seconds.
  void BackOff(int failed, const std::string& why) {
    const auto wait = std::chrono::seconds(1LL << std::min(failed - 1, 6));
    Wait(wait, "waiting " + Seconds(wait) + ": " + why + "; then try " +
                   std::to_string(failed + 1) + " of " + std::to_string(options_.tries));
  }

  ServiceAnswer Send(const std::string& url, const std::string& shown) {
    int failed = 0;
    int throttled = 0;
    for (;;) {
      ThrowIfStopped();
      KeepBudget();
      if (options_.requests_per_minute > 0) starts_.push_back(clock_.Now());
      ++requests_;
      ServiceAnswer answer;
      try {
        answer = options_.transport->Get(url, options_.key, options_.timeout,
                                         [this] { return Stopped(); });
      } catch (const ServiceUnreachable& e) {
        ++failed;
        if (failed >= options_.tries) {
          throw ServiceUnreachable("cannot reach the data service at " + shown + ": " + e.what() +
                                   " (tried " + std::to_string(failed) + " times)");
        }
        BackOff(failed, e.what());
        continue;
      }
      const long status = answer.status;
      if (status == 429) {
        if (++throttled >= kMostThrottled) {
          throw Error::Plain(kDeviceIoError, "the data service answered " + shown + " with " +
                                                 StatusText(status) + " " +
                                                 std::to_string(throttled) +
                                                 " times in a row; try again later");
        }
        const auto wait = answer.retry_after ? std::chrono::seconds(*answer.retry_after)
                                             : std::chrono::seconds(kThrottledWait);
        Wait(wait, "the service asked to wait " + Seconds(wait) + " (" + StatusText(status) + ")");
        continue;
      }
      throttled = 0;
      if (status >= 200 && status < 300) return answer;
      const std::string message = ServiceMessage(answer.body);
      const std::string said = "the data service answered " + shown + " with " +
                               StatusText(status) +
                               (message.empty() ? std::string() : ": " + message);
      if (status >= 500) {
        ++failed;
        if (failed >= options_.tries) {
          throw Error::Plain(kDeviceIoError,
                             said + " (tried " + std::to_string(failed) + " times)");
        }
        BackOff(failed, StatusText(status));
        continue;
      }
      if (status >= 400) {
        throw ServiceRefused(status, status == 401 ? said + "; check the key" : said);
      }
      // Redirects are not followed: the key goes only where it was meant to.
      throw Error::Plain(kDeviceIoError, said);
    }
  }

  ServiceOptions options_;
  ServiceClock& clock_;
  std::unique_ptr<ServiceTransport> own_transport_;
  std::deque<std::chrono::steady_clock::time_point> starts_;  // within the last minute
  int requests_ = 0;
};

ServiceClient::ServiceClient(ServiceOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

ServiceClient::~ServiceClient() = default;

int ServiceClient::requests() const { return impl_->requests(); }

namespace {

// "YYYY-MM-DD" as YYYYMMDD; 0 for other text.
std::int32_t ParseServiceDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return 0;
  std::int32_t date = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return 0;
    date = date * 10 + (text[i] - '0');
  }
  const std::int32_t month = date / 100 % 100, day = date % 100;
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 ? date : 0;
}

}  // namespace

std::vector<ServiceDay> ServiceClient::Calendar(std::int32_t from, std::int32_t to) {
  std::vector<ServiceDay> days;
  impl_->Pages("/markets/calendar", {{"from", DateText(from)}, {"to", DateText(to)}},
               [&days](std::string_view body) {
                 const nlohmann::json page = nlohmann::json::parse(body);
                 for (const nlohmann::json& record : page.at("data")) {
                   const auto date = record.is_object() ? record.find("Date") : record.end();
                   const auto division = record.is_object() ? record.find("HolDiv") : record.end();
                   ServiceDay day;
                   if (date != record.end() && date->is_string()) {
                     day.date = ParseServiceDate(date->get_ref<const std::string&>());
                   }
                   if (division != record.end() && division->is_string()) {
                     day.holiday_division = division->get<std::string>();
                   }
                   if (day.date == 0 || day.holiday_division.empty()) {
                     throw Error::Plain(kTypeMismatch,
                                        "the data service's calendar holds a day without a "
                                        "Date as YYYY-MM-DD or without a HolDiv: " +
                                            QuotedField(record.dump()));
                   }
                   days.push_back(std::move(day));
                 }
               });
  std::sort(days.begin(), days.end(),
            [](const ServiceDay& a, const ServiceDay& b) { return a.date < b.date; });
  return days;
}

void ServiceClient::DailyBars(std::int32_t date,
                              const std::function<void(std::string_view page)>& page) {
  impl_->Pages("/equities/bars/daily", {{"date", DateText(date)}}, page);
}

void ServiceClient::Master(const std::function<void(std::string_view page)>& page) {
  impl_->Pages("/equities/master", {}, page);
}

bool ServiceClient::IndexBars(std::string_view code, std::int32_t from, std::int32_t to,
                              const std::function<void(std::string_view page)>& page) {
  return impl_->Pages("/indices/bars/daily",
                      {{"code", std::string(code)}, {"from", DateText(from)}, {"to", DateText(to)}},
                      page, /*refused_403_is_false=*/true);
}

}  // namespace dovar7::tools
