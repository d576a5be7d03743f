// BackgroundRegistration: keeps the desktop's schedule of the background
// check in line with the accounts on this device. Owned by the root object,
// created after the holders it follows.
//
//  - every UserLoggedIn registers the periodic task "com.quendrel.wachtolo"
//    every 15 minutes (idempotent) and writes the app's .desktop file
//    (<application id>.desktop in $XDG_DATA_HOME/applications), so the
//    desktop shows the app's name and icon beside its notifications —
//    unless an installed Pennalo brings that entry (with its icon) in a
//    system data directory, which a user entry of the same name would hide;
//  - a UserAccountsLoaded without accounts, or StartNoUsersFound, removes the
//    schedule.
// Without a user manager nothing is scheduled and nothing is said. Changes
// run one after the other, in the order their states arrived.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "async/cubit.h"
#include "async/task.h"
#include "platform/background_tasks/background_tasks.h"

namespace pennalo {

class StartCubit;
class UserCubit;
class UserAccountsCubit;

// The .desktop entry of the app: name "Pennalo", Exec the launcher (quoted
// per the desktop entry rules), no D-Bus activation.
std::string desktopEntryText(const std::filesystem::path& launcher, const std::string& icon);

// Whether <dir>/applications/`fileName` exists in one of `dataDirectories`.
bool desktopEntryInstalled(const std::string& fileName,
                           const std::vector<std::filesystem::path>& dataDirectories);
// $XDG_DATA_DIRS (or its default), as GLib reads it.
std::vector<std::filesystem::path> systemDataDirectories();

class BackgroundRegistration {
 public:
  static constexpr std::chrono::minutes kFrequency{15};

  BackgroundRegistration(UserCubit& userCubit, UserAccountsCubit& userAccountsCubit,
                         StartCubit& startCubit, std::shared_ptr<platform::BackgroundTasks> tasks,
                         std::filesystem::path applicationsDirectory);
  ~BackgroundRegistration();

  // No change is running or waiting (tests).
  bool idle() const;

  // What the running changes share; outlives this object while one runs.
  struct Shared;

 private:
  void want(bool registered);

  std::shared_ptr<Shared> shared_;
  async::Subscription users_;
  async::Subscription accounts_;
  async::Subscription start_;
};

}  // namespace pennalo
