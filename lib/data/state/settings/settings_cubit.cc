/*
 * Loads the settings of each signed-in account and writes changes for it, reading the record back
 * after each write.
 */
#include "data/state/settings/settings_cubit.h"

#include <memory>
#include <stdexcept>

#include "data/state/user/user_cubit.h"
#include "data/storage/storage.h"

namespace pennalo {

SettingsCubit::SettingsCubit(Storage& storage, UserCubit& userCubit)
    : Cubit(std::make_shared<SettingsInitial>()), storage_(storage) {
  _userStream = userCubit.listen([this](const UserCubit::StatePtr& state) {
    if (!state->is<UserLoggedIn>()) return;
    user_ = state->as<UserLoggedIn>().user;
    // Not awaited: a later sign-in starts another _load while an earlier one may still be running.
    async::startWithoutWaiting(_load());
  });
}

async::Task<void> SettingsCubit::_load() {
  // A copy, so reassigning user_ during the await does not change which account is read.
  PennaloUser user = *user_;
  settings_ = co_await storage_.loadSettings(user);
  emit(std::make_shared<SettingsSettingsLoaded>(settings_));
}

async::Task<void> SettingsCubit::setCheckVertretungsplan(bool value) {
  if (!user_) throw std::logic_error("SettingsCubit: no account is signed in");
  PennaloUser user = *user_;
  // The new value is applied to the record of the last _load, since settings_ is assigned only
  // there.
  co_await storage_.saveSettings(user, settings_.copyWith(value));
  emit(std::make_shared<SettingsSettingsSaved>());
  SettingsModel stored = co_await storage_.loadSettings(user);
  emit(std::make_shared<SettingsSettingsLoaded>(stored));
}

void SettingsCubit::close() {
  _userStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
