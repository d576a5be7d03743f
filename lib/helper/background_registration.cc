/*
 * Keeps the desktop's background schedule in step with the account holders. Three cubit listeners
 * turn states into a wanted on/off value, and want() starts a drain coroutine only when none is
 * running. The drain repeatedly takes the latest wanted value: on writes the user desktop entry
 * and registers the periodic task, off cancels every task. A running drain holds Shared through
 * its own shared pointer.
 */
#include "helper/background_registration.h"

#include <glib.h>

#include <optional>
#include <stdexcept>

#include "constants/build_config.h"
#include "data/state/start/start_cubit.h"
#include "data/state/user/user_cubit.h"
#include "data/state/user_accounts/user_accounts_cubit.h"
#include "platform/background_tasks/systemd_units.h"

namespace pennalo {
namespace {

// One Exec argument of a desktop entry: quoted, with the reserved
// characters escaped, then escaped once more as a desktop-entry string.
std::string desktopExecQuote(const std::string& argument) {
  // Example: the argument a$b%c becomes "a\$b%%c" after the first pass, and the second pass
  // doubles the backslash to "a\\$b%%c", as a desktop-entry string value requires.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string desktopEntryText(const std::filesystem::path& launcher, const std::string& icon) {
  // A newline, carriage return or NUL in either value would end or cut the key=value line, so such
  // input throws instead of yielding a broken entry.
  for (char c : launcher.string() + icon)
    if (c == '\n' || c == '\r' || c == '\0')
      throw std::invalid_argument("A desktop entry value cannot hold a line break or NUL");
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Pennalo\n"
      "Comment=Stundenplan, Vertretungsplan, Termine und Moodle der KoGy\n"
      "Exec=" +
      desktopExecQuote(launcher.string()) +
      "\n"
      "Terminal=false\n"
      "Categories=Education;\n";
  // An empty icon leaves the Icon key out entirely.
  if (!icon.empty()) text += "Icon=" + icon + "\n";
  return text;
}

bool desktopEntryInstalled(const std::string& fileName,
                           const std::vector<std::filesystem::path>& dataDirectories) {
  // With the error_code overload an unreadable directory does not throw; it just counts as not
  // holding the entry.
  std::error_code ec;
  for (const auto& directory : dataDirectories)
    if (std::filesystem::is_regular_file(directory / "applications" / fileName, ec)) return true;
  return false;
}

std::vector<std::filesystem::path> systemDataDirectories() {
  std::vector<std::filesystem::path> directories;
  for (const gchar* const* d = g_get_system_data_dirs(); *d != nullptr; ++d)
    directories.emplace_back(*d);
  return directories;
}

struct BackgroundRegistration::Shared {
  std::shared_ptr<platform::BackgroundTasks> tasks;
  std::filesystem::path applicationsDirectory;
  std::optional<bool> wanted;
  bool running = false;
};

namespace {

// Applies the wanted state until no newer one is waiting (the latest wins).
async::Task<void> drain(std::shared_ptr<BackgroundRegistration::Shared> shared) {
  // Set before the first await, so a want() arriving meanwhile only overwrites wanted and never
  // starts a second drain.
  shared->running = true;
  while (shared->wanted) {
    bool registered = *shared->wanted;
    // Cleared before the awaits below, so a newer wish recorded during them survives and the loop
    // runs once more for it.
    shared->wanted.reset();
    try {
      if (registered) {
        std::string entry = std::string(build_config::kApplicationId) + ".desktop";
        // A user entry of the same name would hide the one an installed package brings, so it is
        // written only when no system data directory has one.
        if (!desktopEntryInstalled(entry, systemDataDirectories()))
          platform::writeUnitFile(shared->applicationsDirectory / entry,
                                  desktopEntryText(platform::bundledLauncher(), ""));
        co_await shared->tasks->registerPeriodicTask(build_config::kBackgroundTaskId,
                                                     BackgroundRegistration::kFrequency);
      } else {
        co_await shared->tasks->cancelAll();
      }
    } catch (const std::exception&) {
      // A desktop that cannot take the schedule simply has none; the app
      // works without it and says nothing.
    }
  }
  shared->running = false;
}

}  // namespace

BackgroundRegistration::BackgroundRegistration(UserCubit& userCubit,
                                               UserAccountsCubit& userAccountsCubit,
                                               StartCubit& startCubit,
                                               std::shared_ptr<platform::BackgroundTasks> tasks,
                                               std::filesystem::path applicationsDirectory)
    : shared_(std::make_shared<Shared>()) {
  shared_->tasks = std::move(tasks);
  shared_->applicationsDirectory = std::move(applicationsDirectory);
  users_ = userCubit.listen([this](const UserCubit::StatePtr& state) {
    if (state->is<UserLoggedIn>()) want(true);
  });
  accounts_ = userAccountsCubit.listen([this](const UserAccountsCubit::StatePtr& state) {
    if (state->is<UserAccountsLoaded>() && state->as<UserAccountsLoaded>().users.empty())
      want(false);
  });
  start_ = startCubit.listen([this](const StartCubit::StatePtr& state) {
    if (state->is<StartNoUsersFound>()) want(false);
  });
}

BackgroundRegistration::~BackgroundRegistration() = default;

bool BackgroundRegistration::idle() const { return !shared_->running && !shared_->wanted; }

void BackgroundRegistration::want(bool registered) {
  // Overwrites any wish still waiting: want(true) then want(false) during a running step leaves
  // only false to apply next.
  shared_->wanted = registered;
  if (!shared_->running) async::startWithoutWaiting(drain(shared_));
}

}  // namespace pennalo
