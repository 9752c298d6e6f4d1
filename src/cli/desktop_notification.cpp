#include "cli/desktop_notification.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>

namespace dovar7 {
namespace {

// Owns a reference of sd-bus and drops it at the end of the scope.
struct BusReferences {
  sd_bus* bus = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~BusReferences() {
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
  }
};

}  // namespace

std::optional<std::string> SendDesktopNotification(const std::string& summary,
                                                   const std::string& body) {
  BusReferences refs;
  if (const int r = sd_bus_open_user(&refs.bus); r < 0) {
    return std::string("no session bus: ") + std::strerror(-r);
  }
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
  // expire_timeout): no actions, no hints, the service's own timeout (-1).
  const int r = sd_bus_call_method(
      refs.bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify", &refs.error, &refs.reply, "susssasa{sv}i",
      "DOVar7", std::uint32_t{0}, "dovar7", summary.c_str(), body.c_str(), 0, 0, std::int32_t{-1});
  if (r < 0) {
    if (sd_bus_error_is_set(&refs.error)) {
      return std::string(refs.error.name) +
             (refs.error.message != nullptr ? std::string(": ") + refs.error.message : "");
    }
    return std::string("Notify failed: ") + std::strerror(-r);
  }
  return std::nullopt;
}

}  // namespace dovar7
