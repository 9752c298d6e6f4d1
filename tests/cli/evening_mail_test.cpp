/*
 * Tests the evening mail: which SMTP URLs may go without TLS, when a credentials file is refused,
 * and whole CLI runs that hand a mail to an in-process server. `OneMailServer` accepts one
 * connection on its own thread, answers each SMTP step and records the commands and the DATA text.
 * `FromBase64` and `DecodedPart` turn what it recorded back into the AUTH PLAIN payload, the
 * encoded Subject and the MIME parts. The failure tests check that a run whose mail cannot go
 * still exits 0, prints a warning and writes DOVar7.TXT. The server thread writes its records
 * without a lock, so the tests read them only after `RunCliIn` has returned.
 */
#include "cli/evening_mail.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "testing/cli_in_folder.h"
#include "testing/screen_fixture.h"

namespace dovar7 {
namespace {

using testing::CliRun;
using testing::RunCliIn;

// A mail server on `address` for one connection, without TLS: it takes
// EHLO, AUTH PLAIN, MAIL, RCPT, DATA and QUIT and keeps what it was told (an
// AUTH PLAIN with its credentials as one command).
class OneMailServer {
 public:
  // The port is left at 0 by `at{}`, so the kernel picks a free one and `getsockname` reads it
  // back. If any step fails, `port_` stays 0 and no thread starts.
  explicit OneMailServer(const char* address = "127.0.0.1") {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &at.sin_addr);
    socklen_t size = sizeof at;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
      ADD_FAILURE() << "cannot listen on " << address;
      return;
    }
    port_ = ntohs(at.sin_port);
    // The thread starts only after `port_` is set, because `Serve` runs at once and the client may
    // connect as soon as `port()` is known.
    server_ = std::thread([this] { Serve(); });
  }
  // `shutdown` on the listener makes a thread still blocked in `accept` return, so `join` ends
  // even when the client never connected, as when a URL is refused before any connection.
  ~OneMailServer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    ::close(listener_);
  }

  int port() const { return port_; }
  // The commands in the order received, and the message of DATA. Read them
  // once the client is done.
  const std::vector<std::string>& commands() const { return commands_; }
  const std::string& message() const { return message_; }

 private:
  // Each line is stored before it is answered, so in a login run `commands_` reads EHLO, AUTH
  // PLAIN, MAIL, RCPT, DATA and QUIT. The lines inside DATA go to `message_` instead.
  void Serve() {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    Send(fd, "220 test ESMTP\r\n");
    std::string line;
    while (ReadLine(fd, line)) {
      commands_.push_back(line);
      if (line.starts_with("EHLO")) {
        Send(fd, "250-test\r\n250 AUTH PLAIN\r\n");
      } else if (line == "AUTH PLAIN") {
        // The credentials follow on a line of their own.
        Send(fd, "334 \r\n");
        if (!ReadLine(fd, line)) break;
        // The credentials are joined onto the AUTH entry, so `commands_[1]` holds "AUTH PLAIN
        // <base64>" as one string.
        commands_.back() += " " + line;
        Send(fd, "235 2.7.0 accepted\r\n");
      } else if (line == "DATA") {
        Send(fd, "354 go on\r\n");
        while (ReadLine(fd, line) && line != ".") message_ += line + "\n";
        Send(fd, "250 2.0.0 queued\r\n");
      } else if (line == "QUIT") {
        Send(fd, "221 bye\r\n");
        break;
      } else {
        // Any other command, such as MAIL FROM or RCPT TO, is accepted with a plain 250.
        Send(fd, "250 ok\r\n");
      }
    }
    ::close(fd);
  }

  static void Send(int fd, const std::string& text) {
    // With MSG_NOSIGNAL, a client that has already closed gets EPIPE instead of a SIGPIPE that
    // would end the test process. The result is ignored.
    static_cast<void>(::send(fd, text.data(), text.size(), MSG_NOSIGNAL));
  }

  // Reads one line without its CR LF; false at the end of the connection.
  bool ReadLine(int fd, std::string& line) {
    line.clear();
    for (;;) {
      // `pending_` keeps the bytes after the last line, because one `recv` can bring several lines
      // or only part of one.
      const std::size_t end = pending_.find("\r\n");
      if (end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        return true;
      }
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // 0 means the client closed the connection, and a negative value means an error. Both end
      // `Serve`'s loop.
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::string pending_;
  std::vector<std::string> commands_;
  std::string message_;
  std::thread server_;
};

// Decodes base64 text, passing over line breaks.
std::string FromBase64(std::string_view text) {
  // Each digit adds 6 bits, and a byte is emitted once 8 or more are waiting. For "TWE=": T(19)
  // and W(22) give bits 1238 and count 12, which emits (1238>>4)&0xFF = 77 'M' and leaves 4. E(4)
  // gives 79236 and count 10, which emits (79236>>2)&0xFF = 97 'a'. '=' is skipped.
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t v = digits.find(c);
    if (v == std::string::npos) continue;
    // Old high bits can shift out of `bits` without harm, because only the `count` bits below the
    // next byte are read.
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The base64 body of the part of `message` whose Content-Type starts with
// `type`, decoded.
std::string DecodedPart(const std::string& message, const std::string& type) {
  // The part body runs from the blank line that ends its headers to the next line starting with
  // "--", the MIME boundary. It returns empty when no such Content-Type appears.
  const std::size_t header = message.find("Content-Type: " + type);
  if (header == std::string::npos) return "";
  const std::size_t start = message.find("\n\n", header);
  const std::size_t end = message.find("\n--", start);
  return FromBase64(message.substr(start, end - start));
}

// A port of 127.0.0.1 where nothing listens.
int ClosedPort() {
  // Binding to port 0 gets a free port. The socket never listens and is closed, so a connection to
  // that port is expected to be refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  ::bind(fd, reinterpret_cast<sockaddr*>(&at), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  ::close(fd);
  return ntohs(at.sin_port);
}

TEST(EveningMailTest, LoopbackServersAloneMayGoWithoutTls) {
  struct Case {
    const char* url;
    const char* host;  // nullptr: refused
    bool loopback;
  };
  const Case cases[] = {
      {"smtp://127.0.0.1:2525", "127.0.0.1", true},
      {"smtp://127.1.2.3", "127.1.2.3", true},
      {"smtp://LocalHost:25", "LocalHost", true},
      {"smtp://[::1]:587", "::1", true},
      {"smtp://mail.example.com:587", "mail.example.com", false},
      {"smtps://user@mail.example.com:465/", "mail.example.com", false},
      {"smtp://127.0.0.1.example.com", "127.0.0.1.example.com", false},
      {"smtp://[::ffff:192.0.2.1]", "::ffff:192.0.2.1", false},
      {"smtp://192.0.2.1", "192.0.2.1", false},
      {"http://mail.example.com", nullptr, false},
      {"mail.example.com:587", nullptr, false},
      {"smtp://:587", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string why;
    const std::optional<SmtpPlan> plan = PlanSmtp(c.url, why);
    // A plan must exist exactly when the case names a host, and `why` shows the reason on a
    // mismatch.
    ASSERT_EQ(plan.has_value(), c.host != nullptr) << why;
    if (!plan) continue;
    EXPECT_EQ(plan->host, c.host);
    EXPECT_EQ(plan->loopback, c.loopback);
  }
}

TEST(EveningMailTest, CredentialsReadableByOthersAreRefused) {
  testing::TempFolder folder;
  folder.Write("mail", "me@example.com\r\nsecret\n");
  const std::filesystem::path path = folder.root() / "mail";
  struct Case {
    mode_t mode;
    const char* refusal;  // nullptr: read
  };
  // Owner-only modes are read. Any group or other read bit is refused, and the message gives the
  // mode in octal. The CR LF after the user must not reach `user`.
  for (const Case& c : {Case{0600, nullptr}, Case{0400, nullptr}, Case{0640, "(mode 0640)"},
                        Case{0604, "(mode 0604)"}}) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    std::string why;
    const std::optional<MailCredentials> read = ReadMailCredentials(path, why);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(read) << why;
      EXPECT_EQ(read->user, "me@example.com");
      EXPECT_EQ(read->password, "secret");
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(why.find(path.string() + " is readable by others " + c.refusal), std::string::npos)
          << why;
    }
  }
}

// A store whose newest day has the hit 1301, held in a user list.
class MailedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteOneHit(store_);
    store_.Write("store/Myfund5.txt", Utf8ToSjis("\"保有\"\r\n1301,テスト一号\r\n"));
  }
  testing::ScreenStore store_;
};

// The run logs in with the owner-read-only auth file, sends through the loopback server without
// TLS, and attaches the report page.
TEST_F(MailedRun, TheServerGetsTheNewsWithTheReportAttached) {
  store_.Write("auth", "me@example.com\nsecret\n");
  std::filesystem::permissions(store_.root() / "auth", std::filesystem::perms::owner_read);
  OneMailServer server;
  const std::string url = "smtp://127.0.0.1:" + std::to_string(server.port());
  const CliRun run = RunCliIn(store_.root(), {"--report", "day.html", "--mail", "you@example.com",
                                              "--smtp", url.c_str(), "--smtp-auth-file", "auth"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("mail sent to you@example.com"), std::string::npos) << run.err;
  const std::vector<std::string>& commands = server.commands();
  // The five entries checked are EHLO, AUTH, MAIL, RCPT and DATA.
  ASSERT_GE(commands.size(), 5u);
  // AUTH PLAIN carries "\0user\0password".
  EXPECT_EQ(commands[1].substr(0, 11), "AUTH PLAIN ");
  // The length is given because the string holds NULs: 1 + 14 + 1 + 6 = 22 bytes.
  EXPECT_EQ(FromBase64(commands[1].substr(11)), std::string("\0me@example.com\0secret", 22));
  EXPECT_EQ(commands[2].substr(0, 27), "MAIL FROM:<me@example.com>");
  EXPECT_EQ(commands[3], "RCPT TO:<you@example.com>");
  const std::string& message = server.message();
  // The prefix "Subject: =?UTF-8?B?" is 19 characters long. The encoded word runs from there to
  // its closing "?=".
  const std::size_t subject = message.find("Subject: =?UTF-8?B?");
  ASSERT_NE(subject, std::string::npos) << message;
  EXPECT_EQ(FromBase64(message.substr(subject + 19, message.find("?=", subject) - subject - 19)),
            "DOVar7: 2025-05-23 の合格 1 銘柄");
  EXPECT_NE(message.find("To: <you@example.com>"), std::string::npos);
  EXPECT_EQ(DecodedPart(message, "text/plain"),
            "新規なし（前営業日と同じ）\nマイリスト 1 銘柄: 1301 テスト一号\n");
  EXPECT_NE(message.find("filename=\"day.html\""), std::string::npos) << message;
  EXPECT_EQ(DecodedPart(message, "text/html"), store_.Read("day.html"));
}

// With no credentials there is no AUTH command, so `commands()[1]` is MAIL FROM, and the recipient
// is used as the sender. With no --report, no HTML part is sent.
TEST_F(MailedRun, NoLoginWhereNoCredentialsAndNoPageWhereNoReport) {
  OneMailServer server;
  const std::string url = "smtp://127.0.0.1:" + std::to_string(server.port());
  // No file at the default place: XDG_CONFIG_HOME points into the store.
  ::setenv("XDG_CONFIG_HOME", store_.root().c_str(), 1);
  const CliRun run = RunCliIn(store_.root(), {"--mail", "you@example.com", "--smtp", url.c_str()});
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_GE(server.commands().size(), 2u);
  EXPECT_EQ(server.commands()[1], "MAIL FROM:<you@example.com>");
  EXPECT_EQ(server.message().find("text/html"), std::string::npos);
}

TEST_F(MailedRun, AFailedDeliveryIsAWarningAndTheRunSucceeds) {
  store_.Write("open-auth", "me\nsecret\n");
  // Only the group read bit is added, so the rest of the mode depends on the umask. That is why
  // the case matches just "(mode 0".
  std::filesystem::permissions(store_.root() / "open-auth", std::filesystem::perms::group_read,
                               std::filesystem::perm_options::add);
  const std::string closed = "smtp://127.0.0.1:" + std::to_string(ClosedPort());
  struct Case {
    const char* name;
    std::vector<const char*> args;
    const char* says;
  };
  const Case cases[] = {
      {"no server listening",
       {"--mail", "you@example.com", "--smtp", closed.c_str()},
       "dovar7-cli: warning: no mail sent: smtp://127.0.0.1:"},
      {"credentials readable by others",
       {"--mail", "you@example.com", "--smtp", closed.c_str(), "--smtp-auth-file", "open-auth"},
       "open-auth is readable by others (mode 0"},
      {"missing credentials",
       {"--mail", "you@example.com", "--smtp", closed.c_str(), "--smtp-auth-file", "none"},
       "dovar7-cli: warning: no mail sent: cannot read none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first means that its presence afterwards shows that this case's run wrote
    // it.
    std::filesystem::remove(store_.root() / "DOVar7.TXT");
    const CliRun run = RunCliIn(store_.root(), c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(store_.root() / "DOVar7.TXT"));
  }
}

// The address of this machine on a network, not on loopback; empty when it
// has none.
std::string NetworkAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "";
  std::string found;
  for (const ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    // Any address whose first octet is 127 is loopback and is passed over. The first other IPv4
    // address is used.
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

// A server that is not on loopback and has no TLS may see EHLO, but never AUTH or MAIL. The run
// warns with the URL and still exits 0.
TEST_F(MailedRun, AServerElsewhereWithoutTlsGetsNeitherMailNorPassword) {
  const std::string address = NetworkAddress();
  // The test is skipped on a machine whose only IPv4 addresses are loopback.
  if (address.empty()) GTEST_SKIP() << "no network address besides loopback";
  store_.Write("auth", "me@example.com\nsecret\n");
  std::filesystem::permissions(store_.root() / "auth", std::filesystem::perms::owner_read);
  OneMailServer server(address.c_str());
  const std::string url = "smtp://" + address + ":" + std::to_string(server.port());
  const CliRun run = RunCliIn(store_.root(), {"--mail", "you@example.com", "--smtp", url.c_str(),
                                              "--smtp-auth-file", "auth"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("dovar7-cli: warning: no mail sent: " + url), std::string::npos)
      << run.err;
  for (const std::string& command : server.commands()) {
    EXPECT_FALSE(command.starts_with("AUTH") || command.starts_with("MAIL")) << command;
  }
}

}  // namespace
}  // namespace dovar7
