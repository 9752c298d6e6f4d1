// The data service asked through libcurl: one easy handle for every request,
// so that its connection stays open between them.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "import/csv_import.h"
#include "import/jquants_service.h"

namespace dovar7::tools {
namespace {

using Clock = std::chrono::steady_clock;

// A whole transfer is given up after this many times the stall timeout, so
// that a server trickling a byte now and then cannot hold the import.
constexpr int kWholeTransferTimeouts = 10;

// The most a body's Content-Length reserves at once: a bigger one grows as
// its bytes come, so that a wrong length cannot take the memory.
constexpr curl_off_t kMostReserved = 64 << 20;

// What the callbacks of one transfer share.
struct Transfer {
  CURL* curl = nullptr;
  ServiceAnswer* answer = nullptr;
  const std::function<bool()>* stop = nullptr;
  std::chrono::milliseconds timeout{};
  Clock::time_point last_byte;  // when the transfer last moved a byte
  curl_off_t received = -1;
  bool stopped = false;
  bool stalled = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string& body = transfer.answer->body;
  if (body.empty()) {
    // A page of megabytes would otherwise be copied at each doubling.
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0 && length <= kMostReserved) {
      body.reserve(static_cast<std::size_t>(length));
    }
  }
  body.append(data, size * count);
  return size * count;
}

// Takes "Retry-After: <seconds>"; a date instead of seconds is left out, and
// the client then waits its own minute.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() > kName.size() &&
      std::equal(kName.begin(), kName.end(), line.begin(),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    int seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    const std::string_view rest = value.substr(static_cast<std::size_t>(end - value.data()));
    if (ec == std::errc() && seconds >= 0 && rest.find_first_not_of(" \t\r\n") == rest.npos) {
      transfer.answer->retry_after = seconds;
    }
  } else if (line.starts_with("HTTP/")) {
    // A new answer (after a 100 Continue): its headers alone count.
    transfer.answer->retry_after.reset();
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& transfer = *static_cast<Transfer*>(user);
  if ((*transfer.stop)()) {
    transfer.stopped = true;
    return 1;
  }
  const auto now = Clock::now();
  const curl_off_t moved = received + sent;
  if (moved != transfer.received) {
    transfer.received = moved;
    transfer.last_byte = now;
  } else if (now - transfer.last_byte >= transfer.timeout) {
    transfer.stalled = true;
    return 1;
  }
  return 0;
}

class CurlTransport : public ServiceTransport {
 public:
  CurlTransport() : handle_(curl_easy_init(), &curl_easy_cleanup) {
    if (!handle_) throw ServiceUnreachable("libcurl could not be started");
  }

  ServiceAnswer Get(const std::string& url, const std::string& key,
                    std::chrono::milliseconds timeout, const std::function<bool()>& stop) override {
    CURL* curl = handle_.get();
    // The options are set anew for each request, and dropped when it is done
    // so that the handle keeps no pointer into this call: a reset keeps the
    // open connection and the caches.
    const std::unique_ptr<CURL, decltype(&curl_easy_reset)> reset_when_done(curl, &curl_easy_reset);
    ServiceAnswer answer;
    Transfer transfer;
    transfer.curl = curl;
    transfer.answer = &answer;
    transfer.stop = &stop;
    transfer.timeout = timeout;
    transfer.last_byte = Clock::now();

    // The key travels in this header alone.
    const std::string key_header = "x-api-key: " + key;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        &curl_slist_free_all);
    for (const char* header : {key_header.c_str(), "Accept: application/json"}) {
      curl_slist* more = curl_slist_append(headers.get(), header);
      if (more == nullptr) throw Error(kOutOfMemory);
      static_cast<void>(headers.release());
      headers.reset(more);
    }

    char error[CURL_ERROR_SIZE] = {};
    // Certificates are checked and proxies come from the environment:
    // libcurl's defaults, left as they are. Redirects are not followed.
    Set(curl, CURLOPT_URL, url.c_str());
    Set(curl, CURLOPT_HTTPHEADER, headers.get());
    Set(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Set(curl, CURLOPT_ACCEPT_ENCODING, "");
    Set(curl, CURLOPT_NOSIGNAL, 1L);
    Set(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    Set(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count() * kWholeTransferTimeouts));
    Set(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    Set(curl, CURLOPT_WRITEDATA, &transfer);
    Set(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    Set(curl, CURLOPT_HEADERDATA, &transfer);
    Set(curl, CURLOPT_NOPROGRESS, 0L);
    Set(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Set(curl, CURLOPT_XFERINFODATA, &transfer);
    Set(curl, CURLOPT_ERRORBUFFER, error);

    const CURLcode done = curl_easy_perform(curl);
    if (transfer.stopped) throw ImportInterrupted();
    if (transfer.stalled) {
      throw ServiceUnreachable("no byte came for " + std::to_string(timeout.count()) + " ms");
    }
    if (done != CURLE_OK) {
      // The buffer says more than the code's own words, when libcurl filled it.
      throw ServiceUnreachable(error[0] != '\0' ? std::string(error) : curl_easy_strerror(done));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
  }

 private:
  template <typename Value>
  static void Set(CURL* curl, CURLoption option, Value value) {
    const CURLcode set = curl_easy_setopt(curl, option, value);
    if (set != CURLE_OK) {
      throw ServiceUnreachable(std::string("libcurl refused an option: ") +
                               curl_easy_strerror(set));
    }
  }

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle_;
};

}  // namespace

std::unique_ptr<ServiceTransport> MakeCurlTransport() { return std::make_unique<CurlTransport>(); }

}  // namespace dovar7::tools
