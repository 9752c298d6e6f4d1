// A small HTTP/1.1 server on 127.0.0.1 for the tests and benchmarks of the
// data service's client: it answers each request as a handler says, and can
// cut a body short or stall, as a failing network does.
#ifndef DOVAR7_TESTS_TESTING_LOCAL_HTTP_SERVER_H_
#define DOVAR7_TESTS_TESTING_LOCAL_HTTP_SERVER_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dovar7::testing {

struct HttpRequest {
  std::string method;                          // "GET"
  std::string path;                            // "/v2/equities/bars/daily", not decoded
  std::map<std::string, std::string> query;    // names and values, percent-decoded
  std::map<std::string, std::string> headers;  // names in lower case
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Length
  std::string body;
  // Sends only this many bytes of the body under the whole body's
  // Content-Length, then closes the connection.
  std::optional<std::size_t> cut_after;
  // Sends nothing, and keeps the connection open until the client closes it
  // or the server stops.
  bool stall = false;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// Listens on 127.0.0.1 at a port the kernel chooses, from construction to
// destruction. Each connection is served on a thread of its own and kept
// open between requests; the handler is called for one request at a time.
// The destructor ends every connection at once, a stalled one included.
class LocalHttpServer {
 public:
  explicit LocalHttpServer(HttpHandler handler);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string base() const;
  // Requests answered or stalled so far.
  int requests() const { return requests_.load(); }
  // Connections accepted so far.
  int connections() const { return connections_.load(); }

 private:
  void Accept();
  void Serve(int fd);
  // False once the server stops or the client closes: nothing more to read.
  bool WaitReadable(int fd) const;

  HttpHandler handler_;
  int listener_ = -1;
  int stop_read_ = -1;  // readable once the server stops
  int stop_write_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<int> connections_{0};
  std::mutex handler_mutex_;
  std::mutex mutex_;
  std::set<int> open_;                // guarded by mutex_
  std::vector<std::thread> servers_;  // guarded by mutex_
  std::thread acceptor_;
};

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_LOCAL_HTTP_SERVER_H_
