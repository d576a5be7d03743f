/*
 * Schedules runs of the bundled background runner through the systemd user manager, by spawning
 * systemctl and systemd-run as child processes. runProgram starts a process with GIO, waits for it
 * without blocking, and returns its exit status to a coroutine, and every public operation is
 * built from such calls. Periodic tasks are written as a service and timer unit pair under the
 * unit directory, then the timer is enabled; one-off tasks are transient units started by
 * systemd-run. cancelAll disables the timer and deletes both unit files, and judges success by
 * whether the files are gone.
 */
#include "platform/background_tasks/background_tasks.h"

#include <gio/gio.h>
#include <unistd.h>

#include <system_error>

#include "async/completer.h"
#include "platform/background_tasks/systemd_units.h"

namespace pennalo::platform {
namespace {

// The runner's own check that a network is up: the schedule skips a run
// without one instead of waking into certain failure.
constexpr const char* kNetworkCheckArgument = "--network-available";

}  // namespace

// The unit directory is the systemd "user" folder under the XDG config directory, where the user
// manager looks for user units.
SystemdUserTasks::Settings::Settings()
    : runner(bundledBackgroundRunner()),
      unitDirectory(std::filesystem::path(g_get_user_config_dir()) / "systemd" / "user") {}

SystemdUserTasks::SystemdUserTasks(Settings settings) : settings_(std::move(settings)) {}

std::filesystem::path SystemdUserTasks::servicePath() const {
  return settings_.unitDirectory / (settings_.unitName + ".service");
}

std::filesystem::path SystemdUserTasks::timerPath() const {
  return settings_.unitDirectory / (settings_.unitName + ".timer");
}

// Returns the exit status, or -1 when the process cannot be started or does not exit normally, for
// example when a signal ends it. Its output is discarded.
async::Task<int> runProgram(std::vector<std::string> argv) {
  std::vector<const char*> args;
  // The c_str pointers stay valid because argv is a coroutine parameter and lives in the coroutine
  // frame until the call returns.
  for (const std::string& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      args.data(),
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
      &error);
  if (process == nullptr) {
    g_clear_error(&error);
    co_return -1;
  }
  async::Completer<int> done;
  // The callback receives a heap copy of the completer and deletes it after completing, while the
  // coroutine waits on done.
  auto* pending = new async::Completer<int>(done);
  g_subprocess_wait_async(
      process, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* completer = static_cast<async::Completer<int>*>(data);
        auto* p = G_SUBPROCESS(source);
        int status = -1;
        if (g_subprocess_wait_finish(p, result, nullptr) && g_subprocess_get_if_exited(p))
          status = g_subprocess_get_exit_status(p);
        completer->complete(status);
        delete completer;
      },
      pending);
  int status = co_await done.wait();
  g_object_unref(process);
  co_return status;
}

namespace {

std::filesystem::path besideThisProgram(const char* name) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the bare program name is returned instead of a full path.
  if (ec) return name;
  return self.parent_path() / name;
}

}  // namespace

std::filesystem::path bundledBackgroundRunner() { return besideThisProgram("pennalo_background"); }
std::filesystem::path bundledLauncher() { return besideThisProgram("pennalo_launcher"); }

async::Task<bool> SystemdUserTasks::userManagerReachable() {
  std::vector<std::string> show = {settings_.systemctl, "--user", "--quiet", "show",
                                   "--property=Version"};
  // A zero exit means systemctl could query the user manager; each registration checks this first
  // and returns false when it cannot.
  int status = co_await runProgram(std::move(show));
  co_return status == 0;
}

async::Task<bool> SystemdUserTasks::registerPeriodicTask(std::string taskName,
                                                         std::chrono::minutes frequency) {
  if (!co_await userManagerReachable()) co_return false;
  PeriodicUnitSpec spec;
  spec.description = "Pennalo: Vertretungsplan im Hintergrund prüfen";
  spec.command = {settings_.runner.string(), taskName};
  spec.condition = {settings_.runner.string(), kNetworkCheckArgument};
  spec.intervalMinutes = int(frequency.count());
  std::string service = settings_.unitName + ".service";
  std::string timer = settings_.unitName + ".timer";
  bool changed = writeUnitFile(servicePath(), serviceUnitText(spec));
  // The timer write comes before the ||, so a true result from the service write cannot skip it.
  changed = writeUnitFile(timerPath(), timerUnitText(spec, service)) || changed;
  // (Argument vectors are built as locals: GCC 12 cannot keep a braced list
  // inside a co_await expression.)
  std::vector<std::string> reload = {settings_.systemctl, "--user", "daemon-reload"};
  // The daemon is reloaded only when a unit file changed. A registration that writes identical
  // files goes straight to enabling the timer.
  if (changed && co_await runProgram(std::move(reload)) != 0) co_return false;
  std::vector<std::string> enable = {settings_.systemctl, "--user", "enable", "--now", timer};
  // "--now" starts the timer as well as enabling it.
  co_return co_await runProgram(std::move(enable)) == 0;
}

async::Task<bool> SystemdUserTasks::registerOneOffTask(std::string uniqueName, std::string taskName,
                                                       std::chrono::seconds initialDelay) {
  if (!co_await userManagerReachable()) co_return false;
  // The delay is given in whole seconds, and the transient unit is ordered after the
  // network-online target.
  std::vector<std::string> run = {settings_.systemdRun,
                                  "--user",
                                  "--quiet",
                                  "--unit=" + uniqueName,
                                  "--on-active=" + std::to_string(initialDelay.count()),
                                  "--property=Wants=network-online.target",
                                  "--property=After=network-online.target",
                                  "--",
                                  settings_.runner.string(),
                                  taskName};
  co_return co_await runProgram(std::move(run)) == 0;
}

async::Task<bool> SystemdUserTasks::cancelAll() {
  bool present = std::filesystem::exists(servicePath()) || std::filesystem::exists(timerPath());
  // With neither unit file present there is nothing to remove, so success is reported without
  // contacting systemd.
  if (!present) co_return true;
  if (!co_await userManagerReachable()) co_return false;
  std::vector<std::string> disable = {settings_.systemctl, "--user", "disable", "--now",
                                      settings_.unitName + ".timer"};
  // The exit statuses of disable and reload are ignored; the result rests only on whether the
  // files are gone.
  co_await runProgram(std::move(disable));
  std::error_code ec;
  std::filesystem::remove(timerPath(), ec);
  std::filesystem::remove(servicePath(), ec);
  std::vector<std::string> reload = {settings_.systemctl, "--user", "daemon-reload"};
  co_await runProgram(std::move(reload));
  co_return !std::filesystem::exists(servicePath()) && !std::filesystem::exists(timerPath());
}

}  // namespace pennalo::platform
