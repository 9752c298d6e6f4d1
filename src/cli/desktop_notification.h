#ifndef DOVAR7_CLI_DESKTOP_NOTIFICATION_H_
#define DOVAR7_CLI_DESKTOP_NOTIFICATION_H_

#include <optional>
#include <string>

namespace dovar7 {

// Shows `summary` and `body` as a notification of the desktop: the
// notification service's Notify on the user's session bus
// (org.freedesktop.Notifications), as the application "DOVar7". Returns why it
// could not be shown (no session bus, no service, the service's error); none
// once the service took it.
std::optional<std::string> SendDesktopNotification(const std::string& summary,
                                                   const std::string& body);

}  // namespace dovar7

#endif  // DOVAR7_CLI_DESKTOP_NOTIFICATION_H_
