// Runs on a private session bus of its own (dbus-run-session): the test is
// the notification service, and dovar7-cli --notify tells it of a run.
#include "cli/desktop_notification.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "cli/cli.h"
#include "testing/screen_fixture.h"
#include "util/shift_jis.h"

namespace dovar7 {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";

// What the service was told.
struct Received {
  int calls = 0;
  std::string app, summary, body;
};

// The service's Notify: keeps what it was told and answers with an id.
int AnswerNotify(sd_bus_message* message, void* userdata, sd_bus_error*) {
  if (sd_bus_message_is_method_call(message, kService, "Notify") <= 0) return 0;
  auto* received = static_cast<Received*>(userdata);
  const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  std::uint32_t replaces = 0;
  if (sd_bus_message_read(message, "susss", &app, &replaces, &icon, &summary, &body) < 0) {
    return -EINVAL;
  }
  ++received->calls;
  received->app = app;
  received->summary = summary;
  received->body = body;
  return sd_bus_reply_method_return(message, "u", std::uint32_t{1});
}

// The notification service on the session bus, serving in the calling
// thread while `work` runs on another.
class NotificationService {
 public:
  NotificationService() {
    EXPECT_GE(sd_bus_open_user(&bus_), 0) << "no session bus: run under dbus-run-session";
  }
  ~NotificationService() {
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
  }

  bool Register() {
    return sd_bus_add_object(bus_, &slot_, "/org/freedesktop/Notifications", AnswerNotify,
                             &received_) >= 0 &&
           sd_bus_request_name(bus_, kService, 0) >= 0;
  }

  // Runs `work` on a thread and serves the bus until it returns.
  template <typename Work>
  void ServeWhile(Work work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    while (!done) {
      // Waits for a message, or looks at `done` again now and then.
      if (sd_bus_process(bus_, nullptr) == 0) sd_bus_wait(bus_, 50'000);
    }
    worker.join();
  }

  const Received& received() const { return received_; }

 private:
  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  Received received_;
};

TEST(DesktopNotificationTest, WithoutTheServiceTheSenderSaysWhy) {
  const std::optional<std::string> why = SendDesktopNotification("DOVar7", "text");
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("org.freedesktop"), std::string::npos) << *why;
}

TEST(DesktopNotificationTest, TheServiceReceivesTheSummaryAndBody) {
  NotificationService service;
  ASSERT_TRUE(service.Register());
  std::optional<std::string> why;
  service.ServeWhile([&] { why = SendDesktopNotification("見出し", "一行目\n二行目"); });
  EXPECT_FALSE(why) << *why;
  EXPECT_EQ(service.received().calls, 1);
  EXPECT_EQ(service.received().app, "DOVar7");
  EXPECT_EQ(service.received().summary, "見出し");
  EXPECT_EQ(service.received().body, "一行目\n二行目");
}

TEST(DesktopNotificationTest, CliNotifiesOfTheDaysHitsAndTheHeldOnes) {
  testing::ScreenStore store;
  testing::WriteOneHit(store);
  store.Write("store/Myfund5.txt", Utf8ToSjis("\"保有\"\r\n1301,テスト一号\r\n"));
  const std::string workdir = store.root().string();
  NotificationService service;
  ASSERT_TRUE(service.Register());
  int status = -1;
  std::ostringstream out, err;
  service.ServeWhile([&] {
    const char* args[] = {"dovar7-cli", "--workdir", workdir.c_str(), "--notify", "--quiet"};
    status = RunCli(5, args, out, err, false);
  });
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_EQ(err.str(), "");
  ASSERT_EQ(service.received().calls, 1);
  EXPECT_EQ(service.received().summary, "DOVar7: 2025-05-23 の合格 1 銘柄");
  // 1301 hit on the day before too, in the same week.
  EXPECT_EQ(service.received().body,
            "新規なし（前営業日と同じ）\nマイリスト 1 銘柄: 1301 テスト一号");
}

TEST(DesktopNotificationTest, CliWithoutTheServiceWarnsAndSucceeds) {
  testing::ScreenStore store;
  testing::WriteOneHit(store);
  const std::string workdir = store.root().string();
  const char* args[] = {"dovar7-cli", "--workdir", workdir.c_str(), "--notify", "--quiet"};
  std::ostringstream out, err;
  EXPECT_EQ(RunCli(5, args, out, err, false), 0);
  EXPECT_NE(err.str().find("dovar7-cli: warning: no desktop notification: "), std::string::npos)
      << err.str();
  EXPECT_TRUE(std::filesystem::exists(store.root() / "DOVar7.TXT"));
}

}  // namespace
}  // namespace dovar7
