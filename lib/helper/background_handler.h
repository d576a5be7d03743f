// The background check of the substitution plan.
//
// BackgroundHandler runs one wake-up of the background-task service: it
// loads the stored accounts and, for the task "com.quendrel.wachtolo",
// downloads each account's plan, compares the personal part with the cached
// copy, posts a notification when something was added or changed, and caches
// the new plan. "iOSPerformFetch" reports an event to crash reporting and
// schedules one later check per account; "com.quendrel.pennalo" and any
// other task do nothing.
//
// callbackDispatcher() yields the task function of a background run: it
// opens the box store in the documents directory itself, builds its own
// handler, runs onFetch and answers true — or false when anything threw (a
// box held by the running foreground, a broken file, a parse error). The
// store is closed before the answer, so every write is on disk and every
// box lock released when the process exits.
//
// No GTK here: the background runner links only the data layer, GIO and
// libsoup.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "async/task.h"
#include "box/box_store.h"
#include "data/api/pennalo_api_v3.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/storage/storage.h"
#include "helper/notification_handler.h"
#include "platform/background_tasks/background_tasks.h"
#include "utils/json_object.h"

namespace pennalo {

class BackgroundHandler {
 public:
  static constexpr const char* kPennaloTask = "com.quendrel.pennalo";
  static constexpr const char* kWachtoloTask = "com.quendrel.wachtolo";
  static constexpr const char* kIosPerformFetchTask = "iOSPerformFetch";
  static constexpr const char* kIosBackgroundTaskEvent = "iOS Background Task Event";
  static constexpr std::chrono::seconds kOneOffDelay{4500};

  // Creates its Storage on `store`, its PennaloApiV3 from `apiSettings` and
  // its NotificationHandler on `notifications`, in this order. `tasks`
  // schedules the one-off check. All given objects must outlive the handler.
  BackgroundHandler(box::BoxStore& store, platform::Notifications& notifications,
                    platform::BackgroundTasks& tasks,
                    PennaloApiV3::Settings apiSettings = PennaloApiV3::Settings());

  // Completes when the work for `taskName` is done; errors reach the caller.
  // The one-off schedules of "iOSPerformFetch" are started, not awaited.
  async::Task<void> onFetch(std::string taskName);

  // Waits for the schedules onFetch started (a run awaits them before its
  // process ends, so none is cut off). Their failures are ignored.
  async::Task<void> finishScheduling();

 private:
  async::Task<std::vector<PennaloUser>> _loadUsers();
  async::Task<void> _checkVertretungsplan(PennaloUser account, bool multipleUsers);
  async::Task<void> reportBackgroundTaskEvent();

  Storage storage_;
  PennaloApiV3 api_;
  NotificationHandler notificationHandler_;
  platform::BackgroundTasks& tasks_;
  std::vector<async::Task<bool>> scheduling_;
};

// One wake-up: (task name, input data) → whether the task succeeded.
using BackgroundTaskFunction = std::function<async::Task<bool>(std::string, Json)>;

// What a background run needs from outside: where the boxes live and the
// services it talks to. Defaults are the app's own.
struct BackgroundRunSettings {
  BackgroundRunSettings();
  std::filesystem::path documentsDirectory;  // $XDG_DATA_HOME/pennalo
  PennaloApiV3::Settings apiSettings;
  // nullptr: GioNotifications with the app id, SystemdUserTasks.
  std::shared_ptr<platform::Notifications> notifications;
  std::shared_ptr<platform::BackgroundTasks> tasks;
};

// The background entry: the task function the service runs for each wake-up.
BackgroundTaskFunction callbackDispatcher(BackgroundRunSettings settings = BackgroundRunSettings());

}  // namespace pennalo
