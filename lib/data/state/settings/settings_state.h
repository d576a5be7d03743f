// The states of SettingsCubit (compared by identity).
#pragma once

#include "async/state.h"
#include "data/storage/settings_model.h"

namespace pennalo {

class SettingsState : public async::State {};

// Nothing loaded yet.
class SettingsInitial : public SettingsState {};

// The signed-in account's settings as stored.
class SettingsSettingsLoaded : public SettingsState {
 public:
  explicit SettingsSettingsLoaded(SettingsModel settings) : settings(settings) {}
  const SettingsModel settings;
};

// A change was just written.
class SettingsSettingsSaved : public SettingsState {};

}  // namespace pennalo
