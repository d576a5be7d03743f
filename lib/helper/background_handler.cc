/*
 * Runs the background refresh. callbackDispatcher returns a function that, for each run, opens its
 * own box store in the documents directory, builds a BackgroundHandler over it and dispatches on
 * the task name. For the check task, each stored account with the check switched on has its plan
 * downloaded and compared with its cached plan under the account's subject filter; a difference
 * raises a notification, and the fresh plan is cached. For the fetch task, each account reports an
 * event and schedules a one-off check. The schedules are awaited in finishScheduling before the
 * store is closed.
 */
#include "helper/background_handler.h"

#include <glib.h>
#include <sys/stat.h>

#include <memory>

#include "async/timing.h"
#include "constants/build_config.h"
#include "data/api/vertretungsplan_api.h"
#include "platform/crash/crash_reporter.h"

namespace pennalo {

BackgroundHandler::BackgroundHandler(box::BoxStore& store, platform::Notifications& notifications,
                                     platform::BackgroundTasks& tasks,
                                     PennaloApiV3::Settings apiSettings)
    : storage_(store),
      api_(std::move(apiSettings)),
      notificationHandler_(notifications),
      tasks_(tasks) {}

async::Task<std::vector<PennaloUser>> BackgroundHandler::_loadUsers() {
  co_return co_await storage_.getUsers();
}

async::Task<void> BackgroundHandler::onFetch(std::string taskName) {
  std::vector<PennaloUser> users = co_await _loadUsers();
  // With more than one account, the notification names the account.
  bool multipleUsers = users.size() > 1;
  // One account after the other, never in parallel.
  for (const PennaloUser& user : users) {
    if (taskName == kWachtoloTask) {
      co_await _checkVertretungsplan(user, multipleUsers);
    } else if (taskName == kIosPerformFetchTask) {
      co_await reportBackgroundTaskEvent();
      // One registration per stored account; the tasks are kept and awaited later in
      // finishScheduling, not here.
      scheduling_.push_back(tasks_.registerOneOffTask(kWachtoloTask, kWachtoloTask, kOneOffDelay));
    }
  }
}

async::Task<void> BackgroundHandler::finishScheduling() {
  // Moving the tasks out leaves scheduling_ empty, so a second call awaits nothing twice.
  std::vector<async::Task<bool>> pending = std::move(scheduling_);
  for (auto& task : pending) {
    try {
      co_await std::move(task);
    } catch (...) {
      // A schedule that could not be made is simply missing.
    }
  }
}

async::Task<void> BackgroundHandler::reportBackgroundTaskEvent() {
  crash::captureException("BackgroundTaskEvent", kIosBackgroundTaskEvent);
  // Waits for the send (bounded: an unreachable collector keeps the event in
  // the outbox for the next start).
  crash::CrashReporter* reporter = crash::currentReporter();
  // At most 200 waits of 50 ms, about ten seconds; it stops early when no reporter exists or
  // nothing is in flight.
  for (int i = 0; reporter != nullptr && reporter->sendsInFlight() > 0 && i < 200; ++i)
    co_await async::delay(std::chrono::milliseconds(50));
}

async::Task<void> BackgroundHandler::_checkVertretungsplan(PennaloUser account,
                                                           bool multipleUsers) {
  SettingsModel settings = co_await storage_.loadSettings(account);
  if (!settings.checkVertretungsplan) co_return;

  VertretungsplanApi vertretungsplanApi(api_);
  auto result = co_await vertretungsplanApi.getVertretungsplan(account.token);
  // A failed download ends the check with no notification and the cache unchanged.
  if (!result.success()) co_return;

  std::optional<VertretungsplanResult> cached = co_await storage_.getCachedVertretungsplan(account);
  // The first plan of an account is stored by the foreground.
  if (!cached) co_return;

  // Both plans are filtered by the same personal subjects, so changes in other subjects raise no
  // notification; the unfiltered plan is what gets cached.
  VertretungsplanResult fresh = result.result().filterBySubjects(account.personalSubjects);
  VertretungsplanResult old = cached->filterBySubjects(account.personalSubjects);
  if (!fresh.isSameAs(old)) {
    if (multipleUsers)
      notificationHandler_.displayNewVertretungsplanAvailable(account.username);
    else
      notificationHandler_.displayNewVertretungsplanAvailable();
  }
  // Cached whether or not it changed, so the next run compares with this plan.
  co_await storage_.cacheVertretungsplan(account, result.result());
}

BackgroundRunSettings::BackgroundRunSettings()
    : documentsDirectory(std::filesystem::path(g_get_user_data_dir()) / "pennalo") {}

namespace {

async::Task<bool> runBackgroundTask(std::shared_ptr<BackgroundRunSettings> settings,
                                    std::string taskName) {
  std::shared_ptr<platform::Notifications> notifications = settings->notifications;
  std::shared_ptr<platform::BackgroundTasks> tasks = settings->tasks;
  // Either dependency may be left empty in the settings; the desktop implementations are used
  // then.
  if (!notifications)
    notifications = std::make_shared<platform::GioNotifications>(build_config::kApplicationId);
  if (!tasks)
    tasks = std::make_shared<platform::SystemdUserTasks>(platform::SystemdUserTasks::Settings());

  box::BoxStore store;
  bool answer = true;
  try {
    std::filesystem::create_directories(settings->documentsDirectory);
    ::chmod(settings->documentsDirectory.c_str(), 0700);
    co_await store.init(settings->documentsDirectory);
    // The handler is destroyed at the end of this block, ending its operations before the store is
    // closed.
    BackgroundHandler handler(store, *notifications, *tasks, settings->apiSettings);
    std::exception_ptr failure;
    try {
      co_await handler.onFetch(std::move(taskName));
    } catch (...) {
      // The failure is held so that finishScheduling still runs; it is rethrown afterwards so the
      // run reports false.
      failure = std::current_exception();
    }
    co_await handler.finishScheduling();
    if (failure) std::rethrow_exception(failure);
  } catch (...) {
    answer = false;
  }
  // Whatever happened: pending writes reach the disk and the locks go.
  try {
    // Kept in its own try, so it runs after any earlier failure as well.
    co_await store.closeAll();
  } catch (...) {
    answer = false;
  }
  notifications->flush();
  // True only when the fetch, the scheduling and the closing all succeeded.
  co_return answer;
}

}  // namespace

BackgroundTaskFunction callbackDispatcher(BackgroundRunSettings settings) {
  auto shared = std::make_shared<BackgroundRunSettings>(std::move(settings));
  // The input data is not used.
  return [shared](std::string taskName, Json) {
    // The settings are captured through a shared pointer, so every run's task keeps them alive for
    // as long as it runs.
    return runBackgroundTask(shared, std::move(taskName));
  };
}

}  // namespace pennalo
