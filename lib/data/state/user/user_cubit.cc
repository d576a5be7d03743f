#include "data/state/user/user_cubit.h"

#include <memory>

#include "data/storage/storage.h"

namespace pennalo {

UserCubit::UserCubit(Storage& storage)
    : Cubit(std::make_shared<UserInitial>()), storage_(storage) {}

async::Task<void> UserCubit::login(PennaloUser user, bool offline) {
  user_ = user;
  // Storing the account is not waited for: a failure there must not stop
  // the sign-in.
  async::startWithoutWaiting(storage_.updateUserCache(user));
  auto settings = co_await storage_.loadSettings(user);
  emit(std::make_shared<UserLoggedIn>(user, offline,
                                      !settings.alreadyAskedForNotificationPermission));
  if (!settings.alreadyAskedForNotificationPermission) {
    co_await storage_.saveSettings(user, settings.copyWith(std::nullopt, true));
  }
}

void UserCubit::reLogin() {
  if (user_) emit(std::make_shared<UserLogInRequested>(*user_));
}

}  // namespace pennalo
