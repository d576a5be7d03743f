#include "data/state/user/user_cubit.h"

#include <memory>

#include "async/loop.h"
#include "data/storage/storage.h"
#include "data/storage/storage_failure.h"

namespace pennalo {

UserCubit::UserCubit(Storage& storage)
    : Cubit(std::make_shared<UserInitial>()), storage_(storage) {}

async::Task<void> UserCubit::login(PennaloUser user, bool offline) {
  user_ = user;
  // Storing the account is not waited for: a failure there must not stop
  // the sign-in.
  async::startWithoutWaiting(storage_.updateUserCache(user));
  SettingsModel settings;
  bool settingsRead = true;
  try {
    settings = co_await storage_.loadSettings(user);
  } catch (...) {
    // Settings that cannot be read (a locked or damaged settings box) must
    // not keep the account from being signed in: it goes on with the
    // defaults, and the failure goes to crash reporting.
    if (!storageErrorFor(std::current_exception())) throw;
    async::reportUnhandled(std::current_exception());
    settingsRead = false;
  }
  emit(std::make_shared<UserLoggedIn>(user, offline,
                                      !settings.alreadyAskedForNotificationPermission));
  if (settingsRead && !settings.alreadyAskedForNotificationPermission) {
    co_await storage_.saveSettings(user, settings.copyWith(std::nullopt, true));
  }
}

void UserCubit::reLogin() {
  if (user_) emit(std::make_shared<UserLogInRequested>(*user_));
}

}  // namespace pennalo
