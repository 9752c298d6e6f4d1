/*
 * A loopback HTTP/1.1 server for tests. The constructor binds a kernel-chosen port and starts an
 * acceptor thread, which starts one Serve thread per accepted connection. Serve reads a request
 * head and its Content-Length body, calls the handler under handler_mutex_, and writes the reply,
 * keeping the connection for further requests. A byte written to the stop pipe wakes every poll in
 * Accept and WaitReadable, which is how the destructor ends all threads. open_ and servers_ are
 * shared between the threads under mutex_.
 */
#include "testing/local_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace dovar7::testing {
namespace {

// The message carries strerror(errno), so this must be called right after the failing system call,
// before anything else can change errno.
[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("local HTTP server: ") + what + ": " + std::strerror(errno));
}

// -1 marks a non-hex character, which lets Decoded leave a malformed escape as it stands.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '+' becomes a space and a '%' with two hex digits becomes that byte ("a%2Fb+c" gives "a/b c"); a
// '%' without two hex digits after it is copied unchanged.
std::string Decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The request line and the header lines of `head`, which ends before the
// blank line.
HttpRequest ParseHead(std::string_view head) {
  HttpRequest request;
  // npos when the head is only the request line; substr then takes the whole head and the header
  // loop below never runs.
  std::size_t end = head.find("\r\n");
  const std::string_view line = head.substr(0, end);
  const std::size_t space = line.find(' ');
  const std::size_t second = line.find(' ', space + 1);
  request.method = std::string(line.substr(0, space));
  // The text between the first two spaces: "GET /a?x=1 HTTP/1.1" gives "/a?x=1".
  const std::string_view target = line.substr(space + 1, second - space - 1);
  const std::size_t mark = target.find('?');
  request.path = std::string(target.substr(0, mark));
  if (mark != std::string_view::npos) {
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
      const std::string_view pair = query.substr(0, query.find('&'));
      // The min keeps the last pair, which has no '&' after it, from removing past the end.
      query.remove_prefix(std::min(query.size(), pair.size() + 1));
      const std::size_t equals = pair.find('=');
      // A name without '=' maps to an empty value; a repeated name keeps its last value.
      request.query[Decoded(pair.substr(0, equals))] =
          equals == std::string_view::npos ? std::string() : Decoded(pair.substr(equals + 1));
    }
  }
  // The last header line ends at npos, so its substr runs to the end of the head and the loop
  // stops after it.
  while (end != std::string_view::npos) {
    const std::size_t start = end + 2;
    end = head.find("\r\n", start);
    const std::string_view header = head.substr(start, end - start);
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers[Lower(Trimmed(header.substr(0, colon)))] =
        std::string(Trimmed(header.substr(colon + 1)));
  }
  return request;
}

// A status not listed still gets the reason phrase "Status", so every status line has three parts.
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// False once the peer is gone.
bool SendAll(int fd, std::string_view bytes, int flags) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE in the
    // test process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), flags | MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

LocalHttpServer::LocalHttpServer(HttpHandler handler) : handler_(std::move(handler)) {
  int pipe_fds[2];
  // The pipe is made first: Accept and WaitReadable poll its read end as the stop signal.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) Fail("pipe");
  stop_read_ = pipe_fds[0];
  stop_write_ = pipe_fds[1];
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, read back by getsockname below.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Fail("bind");
  }
  if (::listen(listener_, 16) != 0) Fail("listen");
  socklen_t length = sizeof address;
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Fail("getsockname");
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listener_ and port_ are set.
  acceptor_ = std::thread([this] { Accept(); });
}

LocalHttpServer::~LocalHttpServer() {
  const char stop = 's';
  // The byte is never read, so the pipe stays readable and every current and later poll on it
  // returns.
  while (::write(stop_write_, &stop, 1) < 0 && errno == EINTR) {
  }
  // The acceptor is joined first so that no Serve thread is added to servers_ after the swap
  // below.
  acceptor_.join();
  std::vector<std::thread> servers;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Wakes a thread blocked in a send to a client that does not read.
    for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
    servers.swap(servers_);
  }
  // Joined outside the lock: each Serve takes mutex_ as it ends and would otherwise block forever.
  for (std::thread& server : servers) server.join();
  ::close(listener_);
  ::close(stop_read_);
  ::close(stop_write_);
}

std::string LocalHttpServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LocalHttpServer::Accept() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop signal wins over a pending connection.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++connections_;
    const std::lock_guard<std::mutex> lock(mutex_);
    open_.insert(fd);
    servers_.emplace_back([this, fd] { Serve(fd); });
  }
}

bool LocalHttpServer::WaitReadable(int fd) const {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A set stop pipe returns false even when `fd` is readable; a hang-up on `fd` returns true,
    // and the recv that follows then reports it.
    if (fds[1].revents != 0) return false;
    return true;
  }
}

void LocalHttpServer::Serve(int fd) {
  std::string pending;
  char chunk[64 * 1024];
  // Reads more into `pending`; false once the client closed or the server stops.
  const auto read_more = [&] {
    if (!WaitReadable(fd)) return false;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    pending.append(chunk, static_cast<std::size_t>(got));
    return true;
  };
  for (bool open = true; open;) {
    std::size_t head_end;
    // Bytes past the blank line stay in `pending`, so a pipelined next request is kept.
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more()) {
        open = false;
        break;
      }
    }
    if (!open) break;
    const HttpRequest request = ParseHead(std::string_view(pending).substr(0, head_end));
    // With head_end 40 and Content-Length 10, consumed is 54; the body bytes are dropped, as
    // HttpRequest has no body.
    std::size_t consumed = head_end + 4;
    if (const auto length = request.headers.find("content-length");
        length != request.headers.end()) {
      consumed += std::stoul(length->second);
      while (pending.size() < consumed && open) open = read_more();
      if (!open) break;
    }
    pending.erase(0, consumed);

    HttpReply reply;
    {
      // The handler runs for one request at a time across all connections.
      const std::lock_guard<std::mutex> lock(handler_mutex_);
      reply = handler_(request);
    }
    ++requests_;
    if (reply.stall) {
      while (read_more()) pending.clear();
      break;
    }
    // Content-Length always counts the whole body, even when cut_after sends less.
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                       "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n";
    bool typed = false;
    for (const auto& [name, value] : reply.headers) {
      head += name + ": " + value + "\r\n";
      typed = typed || Lower(name) == "content-type";
    }
    if (!typed) head += "Content-Type: application/json\r\n";
    head += "\r\n";
    // A cut_after past the body's size sends the whole body.
    const std::string_view body =
        std::string_view(reply.body).substr(0, reply.cut_after.value_or(reply.body.size()));
    // MSG_MORE holds the head back for the body; with no body to follow it
    // would wait for the kernel's timer instead.
    if (!SendAll(fd, head, body.empty() ? 0 : MSG_MORE) || !SendAll(fd, body, 0) ||
        reply.cut_after) {
      break;
    }
    const auto connection = request.headers.find("connection");
    // Any other request keeps the connection open for the next one.
    if (connection != request.headers.end() && Lower(connection->second) == "close") break;
  }
  // The fd is erased and closed under mutex_, so the destructor never shuts down a descriptor
  // number after it has been closed and perhaps reused.
  const std::lock_guard<std::mutex> lock(mutex_);
  open_.erase(fd);
  ::close(fd);
}

}  // namespace dovar7::testing
