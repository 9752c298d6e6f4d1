/*
 * Sends the evening news as one mail over SMTP with libcurl. PlanSmtp checks the --smtp URL and
 * finds its host, and whether that host is this machine decides if TLS is required.
 * ReadMailCredentials reads a user line and a password line from a file that only its owner may
 * access. DefaultMailCredentialsPath gives the usual place of that file. SendEveningMail puts
 * these together: envelope, headers, a base64 text part, an optional HTML attachment, timeouts. It
 * returns a description of any failure instead of throwing.
 */
#include "cli/evening_mail.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

namespace dovar7 {
namespace {

// `text` in base64, for a header word of RFC 2047.
std::string MailBase64(std::string_view text) {
  constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Each three bytes become four digits of six bits each.
  for (; i + 2 < text.size(); i += 3) {
    const auto n = static_cast<unsigned>(static_cast<unsigned char>(text[i]) << 16 |
                                         static_cast<unsigned char>(text[i + 1]) << 8 |
                                         static_cast<unsigned char>(text[i + 2]));
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], kDigits[n & 63]};
  }
  // One or two bytes are left over. One byte gives two digits and "==", two bytes give three
  // digits and "=". A five-byte text gives eight characters.
  if (i < text.size()) {
    const bool two = i + 1 < text.size();
    const auto n = static_cast<unsigned>(static_cast<unsigned char>(text[i]) << 16 |
                                         (two ? static_cast<unsigned char>(text[i + 1]) << 8 : 0));
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], two ? kDigits[(n >> 6) & 63] : '=', '='};
  }
  return out;
}

// The subject as an encoded word, since it holds Japanese.
std::string EncodedSubject(std::string_view subject) {
  // The whole subject goes into one encoded word, base64 over its UTF-8 bytes.
  return "=?UTF-8?B?" + MailBase64(subject) + "?=";
}

// The Date header's value (RFC 5322) in UTC, without the locale's names.
std::string MailDate() {
  constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  // The format is "Day, DD Mon YYYY hh:mm:ss +0000". Fixed English names are used because strftime
  // would follow the locale.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000",
                kDays[static_cast<std::size_t>(utc.tm_wday)], utc.tm_mday,
                kMonths[static_cast<std::size_t>(utc.tm_mon)], utc.tm_year + 1900, utc.tm_hour,
                utc.tm_min, utc.tm_sec);
  return text;
}

struct CurlEasyFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlMimeFree {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

// Appends `line` to `list`; false when libcurl could not (out of memory),
// with `list` as it was.
bool Append(CurlList& list, const std::string& line) {
  // curl_slist_append returns the head of the list, which is a new node when the list was empty.
  // The old pointer is released before the reset so that the nodes are not freed twice. On failure
  // the list is left unchanged, still owned by `list`.
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  static_cast<void>(list.release());
  list.reset(grown);
  return true;
}

}  // namespace

std::optional<SmtpPlan> PlanSmtp(std::string_view url, std::string& why) {
  const std::size_t scheme_end = url.find("://");
  const std::string_view scheme = url.substr(0, scheme_end);
  // Without "://", substr keeps the whole URL as the scheme, and the npos test refuses it.
  if (scheme_end == std::string_view::npos || (scheme != "smtp" && scheme != "smtps")) {
    why =
        "--smtp wants smtp://HOST[:PORT] or smtps://HOST[:PORT], not \"" + std::string(url) + "\"";
    return std::nullopt;
  }
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest = rest.substr(at + 1);
  }
  SmtpPlan plan;
  // A bracketed IPv6 host: "[::1]:25" gives "::1". Without the closing bracket the host stays
  // empty and is refused below.
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close != std::string_view::npos) plan.host = std::string(rest.substr(1, close - 1));
  } else {
    plan.host = std::string(rest.substr(0, rest.find(':')));
  }
  if (plan.host.empty()) {
    why = "--smtp names no host: \"" + std::string(url) + "\"";
    return std::nullopt;
  }
  std::string lower;
  // The case is lowered by hand, ASCII only, so "LocalHost" still counts as loopback.
  for (const char c : plan.host) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  // Only an address names this machine for certain: "127.0.0.1.example.com"
  // is a name like any other.
  in_addr v4{};
  plan.loopback =
      lower == "localhost" || lower == "::1" ||
      (::inet_pton(AF_INET, lower.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127);
  return plan;
}

std::optional<MailCredentials> ReadMailCredentials(const std::filesystem::path& path,
                                                   std::string& why) {
  struct stat status {};
  // stat follows a symbolic link, so the mode checked is that of the file it points to.
  if (::stat(path.c_str(), &status) != 0) {
    why = "cannot read " + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Any permission bit for group or others refuses the file. A mode of 0644 reports "0644" and the
  // chmod to run.
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    why = path.string() + " is readable by others (mode " + mode + "): chmod 600 " + path.string();
    return std::nullopt;
  }
  std::ifstream file(path);
  MailCredentials credentials;
  if (!file || !std::getline(file, credentials.user)) {
    why = "cannot read " + path.string();
    return std::nullopt;
  }
  // A missing second line leaves the password empty, which is not an error.
  std::getline(file, credentials.password);
  for (std::string* line : {&credentials.user, &credentials.password}) {
    // A CR at the end of a line saved with CRLF endings is dropped from both fields.
    if (line->ends_with('\r')) line->pop_back();
  }
  if (credentials.user.empty()) {
    why = path.string() + " names no user on its first line";
    return std::nullopt;
  }
  return credentials;
}

std::filesystem::path DefaultMailCredentialsPath() {
  // An environment variable set but empty counts as unset. With neither variable usable, the
  // result is an empty path.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != 0) {
    return std::filesystem::path(config) / "dovar7" / "mail";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
    return std::filesystem::path(home) / ".config" / "dovar7" / "mail";
  }
  return {};
}

std::optional<std::string> SendEveningMail(const MailRequest& request, const EveningNews& news) {
  std::string why;
  const std::optional<SmtpPlan> plan = PlanSmtp(request.smtp_url, why);
  if (!plan) return why;
  const std::unique_ptr<CURL, CurlEasyFree> curl(curl_easy_init());
  if (!curl) return "libcurl could not start";
  CURL* const c = curl.get();
  // The user name is the sender only when it looks like an address, with an '@'. Otherwise the
  // mail comes from the recipient itself.
  const std::string from =
      request.credentials && request.credentials->user.find('@') != std::string::npos
          ? request.credentials->user
          : request.to;
  const std::string mail_from = "<" + from + ">";
  CurlList recipients, headers;
  // A mail that cannot be made is a delivery that failed, as one the server
  // refused: never the run's failure.
  if (!Append(recipients, "<" + request.to + ">") || !Append(headers, "Date: " + MailDate()) ||
      !Append(headers, "To: <" + request.to + ">") ||
      !Append(headers, "From: DOVar7 <" + from + ">") ||
      !Append(headers, "Subject: " + EncodedSubject(news.title))) {
    return request.smtp_url + ": the mail could not be made (out of memory)";
  }

  const std::unique_ptr<curl_mime, CurlMimeFree> mime(curl_mime_init(c));
  curl_mimepart* text = curl_mime_addpart(mime.get());
  // A newline is added so the text part ends with a line end.
  const std::string body = news.body + "\n";
  curl_mime_data(text, body.c_str(), body.size());
  curl_mime_type(text, "text/plain; charset=UTF-8");
  curl_mime_encoder(text, "base64");
  if (!request.attachment.empty()) {
    curl_mimepart* page = curl_mime_addpart(mime.get());
    // libcurl reads the attachment while sending, so a file it cannot read fails the send, and the
    // failure is returned below.
    curl_mime_filedata(page, request.attachment.c_str());
    curl_mime_type(page, "text/html; charset=UTF-8");
    curl_mime_encoder(page, "base64");
  }

  char error[CURL_ERROR_SIZE] = {};
  // On failure libcurl writes a more specific message into this buffer, and that message is
  // preferred over the generic text for the code.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Without this, libcurl may use signals for timeouts during name lookup.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_URL, request.smtp_url.c_str());
  // A server elsewhere gets the mail and the password over TLS only.
  curl_easy_setopt(c, CURLOPT_USE_SSL,
                   static_cast<long>(plan->loopback ? CURLUSESSL_TRY : CURLUSESSL_ALL));
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mail_from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  // For an SMTP transfer these headers go on the top-level MIME part, which forms the mail's
  // header.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  if (request.credentials) {
    curl_easy_setopt(c, CURLOPT_USERNAME, request.credentials->user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, request.credentials->password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A server that stops answering gives up the mail, not the evening.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // The send is aborted once the speed stays below 1 byte per second for 60 seconds. The connect
  // itself has 30 seconds.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    return request.smtp_url + ": " +
           (error[0] != 0 ? std::string(error) : curl_easy_strerror(code));
  }
  return std::nullopt;
}

}  // namespace dovar7
