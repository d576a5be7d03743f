// SettingsCubit: the signed-in account's settings for the settings screen —
// today whether the background check of the substitution plan runs for it.
//
// Every UserLoggedIn keeps its account and starts _load(); other user states
// are ignored. setCheckVertretungsplan writes the kept `settings` with the
// new value, emits SettingsSettingsSaved, reads the record back and emits
// SettingsSettingsLoaded with it. A failing write ends the change without a
// new state (the old SettingsSettingsLoaded stays); a failing read-back
// leaves SettingsSettingsSaved. The background check reads the stored value
// at its next run; nothing is rescheduled.
//
// Lives as long as the root object; the storage and the UserCubit must
// outlive it.
#pragma once

#include <optional>

#include "async/cubit.h"
#include "async/task.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/settings/settings_state.h"
#include "data/storage/settings_model.h"

namespace pennalo {

class Storage;
class UserCubit;

class SettingsCubit : public async::Cubit<SettingsState> {
 public:
  SettingsCubit(Storage& storage, UserCubit& userCubit);

  // Writes the change; errors of the box store reach the caller.
  async::Task<void> setCheckVertretungsplan(bool value);

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

  // The record of the last _load().
  const SettingsModel& settings() const { return settings_; }

 private:
  async::Task<void> _load();

  Storage& storage_;
  async::Subscription _userStream;
  std::optional<PennaloUser> user_;
  SettingsModel settings_;
};

}  // namespace pennalo
