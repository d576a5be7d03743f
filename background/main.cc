// pennalo_background TASK_NAME
//   Runs one wake-up of the background-task service with TASK_NAME (the
//   systemd user timer passes "com.quendrel.wachtolo") and exits 0 when the
//   task answered true, 1 when it answered false.
// pennalo_background --network-available
//   Exits 0 when a network is up, 1 otherwise (the timer's ExecCondition, so
//   an offline machine skips the run).
#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "async/loop.h"
#include "async/task.h"
#include "async/timing.h"
#include "constants/build_config.h"
#include "helper/background_handler.h"
#include "platform/crash/crash_reporter.h"
#include "platform/http/sessions.h"
#include "platform/notifications/notifications.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "Aufruf: pennalo_background AUFGABE\n"
               "        pennalo_background --network-available\n");
  return 2;
}

// How long the run stays for a click on its notification where only it can
// answer one (desktops without GNOME's notification service); the popup of
// such a service is gone well before.
constexpr std::chrono::minutes kClickWait{2};

pennalo::async::Task<void> wakeUp(std::string taskName, bool* answer,
                                  std::shared_ptr<pennalo::platform::Notifications> notifications) {
  pennalo::BackgroundRunSettings settings;
  settings.notifications = std::move(notifications);
  auto task = pennalo::callbackDispatcher(std::move(settings));
  *answer = co_await task(std::move(taskName), pennalo::Json::object());
}

// Crash reporting around the task function, as the foreground has it: an
// error nobody awaited ends up there and nowhere else.
pennalo::async::Task<void> runWakeUp(
    std::string taskName, bool* answer, bool* done,
    std::shared_ptr<pennalo::platform::Notifications> notifications) {
  pennalo::async::setUnhandledErrorHandler([](std::exception_ptr error) {
    if (pennalo::crash::currentReporter() != nullptr) pennalo::crash::captureException(error);
  });
  // A local, not a temporary inside the co_await expression: GCC 12
  // destroys such a closure twice.
  pennalo::crash::AppRunner runner = [taskName, answer, notifications] {
    return wakeUp(taskName, answer, notifications);
  };
  try {
    // Crash reports go to the API's host: through a pinned session, like
    // the API's own.
    auto sessions =
        std::make_shared<pennalo::http::Sessions>(pennalo::http::Sessions::buildSettings());
    // The run talks to the Pennalo server only (and to the crash collector
    // when it lives there too): no system roots in memory.
    if (sessions->isPinned(pennalo::build_config::kCrashDsn)) sessions->makePinnedTrustTheDefault();
    co_await pennalo::crash::init(pennalo::build_config::kCrashDsn,
                                  pennalo::build_config::kCrashTraceSampleRate, sessions,
                                  std::move(runner));
  } catch (...) {
    *answer = false;
  }
  // Sends started by the run get a moment to finish; their events otherwise
  // wait in the outbox for the next run.
  auto* reporter = pennalo::crash::currentReporter();
  for (int i = 0; reporter != nullptr && reporter->sendsInFlight() > 0 && i < 100; ++i)
    co_await pennalo::async::delay(std::chrono::milliseconds(50));
  *done = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') return usage();
  if (std::strcmp(argv[1], "--network-available") == 0)
    return g_network_monitor_get_network_available(g_network_monitor_get_default()) ? 0 : 1;

  bool answer = false;
  bool done = false;
  auto notifications =
      std::make_shared<pennalo::platform::GioNotifications>(pennalo::build_config::kApplicationId);
  pennalo::async::startWithoutWaiting(runWakeUp(argv[1], &answer, &done, notifications));
  pennalo::async::runUntil([&] { return done; });
  pennalo::crash::close();
  // The boxes are closed and the answer known: only the click is left.
  notifications->waitWhileClickable(kClickWait);
  return answer ? 0 : 1;
}
