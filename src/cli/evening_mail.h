#ifndef DOVAR7_CLI_EVENING_MAIL_H_
#define DOVAR7_CLI_EVENING_MAIL_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "run/evening_news.h"

namespace dovar7 {

// How a mail reaches its SMTP server, as its URL says: smtp://HOST[:PORT]
// (STARTTLS) or smtps://HOST[:PORT] (TLS from the first byte).
struct SmtpPlan {
  std::string host;  // without the brackets of an IPv6 address
  // The server is this machine (127.0.0.0/8, ::1, localhost): a mail to it
  // may go in plain text when the server offers no STARTTLS. To any other
  // server, TLS is required and a server without it gets no mail.
  bool loopback = false;
};

// The plan of `url`; none, with `why` set, for a URL that is not smtp:// or
// smtps:// with a host.
std::optional<SmtpPlan> PlanSmtp(std::string_view url, std::string& why);

// The user and password the server is given; none where the server asks for
// none.
struct MailCredentials {
  std::string user;
  std::string password;
};

// Reads the credentials of the file `path`: the user on its first line, the
// password on its second. Returns none with `why` set when the file cannot be
// read or is readable by its group or by others (its mode is named, so that
// the user can chmod 600 it).
std::optional<MailCredentials> ReadMailCredentials(const std::filesystem::path& path,
                                                   std::string& why);

// The credentials file read when none is given: $XDG_CONFIG_HOME/dovar7/mail,
// else ~/.config/dovar7/mail; empty when neither variable is set.
std::filesystem::path DefaultMailCredentialsPath();

struct MailRequest {
  std::string to;        // the one recipient; the sender too, unless the user is an address
  std::string smtp_url;  // smtp://host:587 or smtps://host:465
  std::optional<MailCredentials> credentials;
  std::filesystem::path attachment;  // the report page; empty: none
};

// Sends `news` as a mail (its title the subject, its body the text, the
// report page attached) over SMTP with libcurl. Returns why it was not
// delivered, naming the server and curl's error; none once the server took
// it. A URL that PlanSmtp refuses is refused before any connection.
std::optional<std::string> SendEveningMail(const MailRequest& request, const EveningNews& news);

}  // namespace dovar7

#endif  // DOVAR7_CLI_EVENING_MAIL_H_
