// The background-task service: which task names wake the background runner
// and when.
//
// SystemdUserTasks uses systemd's user manager:
//  - registerPeriodicTask writes "<unit>.service" and "<unit>.timer" into the
//    unit directory ($XDG_CONFIG_HOME/systemd/user), then runs
//    `systemctl --user daemon-reload` (only when a file changed) and
//    `systemctl --user enable --now <unit>.timer`. Idempotent: a second call
//    with the same task finds the same files.
//  - registerOneOffTask runs `systemd-run --user --unit=<unique name>
//    --on-active=<delay>` with the runner's command, wanting and ordered
//    after network-online.target. A unit of that name that already exists
//    keeps its schedule (systemd-run refuses a second one).
//  - cancelAll disables and stops the timer, then removes both files and
//    reloads.
// Every program is started with an argument vector (never through a shell).
// When no user manager answers, nothing is written or started and the calls
// yield false; the caller stays quiet.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "async/task.h"

namespace pennalo::platform {

class BackgroundTasks {
 public:
  virtual ~BackgroundTasks() = default;
  // The runner is woken with `taskName` every `frequency`, only with a
  // network. True when the schedule is in place.
  virtual async::Task<bool> registerPeriodicTask(std::string taskName,
                                                 std::chrono::minutes frequency) = 0;
  // One run with `taskName` after `initialDelay`, with a network; unique by
  // `uniqueName`.
  virtual async::Task<bool> registerOneOffTask(std::string uniqueName, std::string taskName,
                                               std::chrono::seconds initialDelay) = 0;
  // Removes the periodic schedule. True when nothing remains scheduled.
  virtual async::Task<bool> cancelAll() = 0;
};

class SystemdUserTasks final : public BackgroundTasks {
 public:
  struct Settings {
    Settings();
    // The runner (absolute path); its task name is the first argument.
    std::filesystem::path runner;
    // $XDG_CONFIG_HOME/systemd/user by default.
    std::filesystem::path unitDirectory;
    // Base name of the periodic units ("pennalo-background").
    std::string unitName = "pennalo-background";
    // The programs (found in PATH when not absolute).
    std::string systemctl = "systemctl";
    std::string systemdRun = "systemd-run";
  };

  explicit SystemdUserTasks(Settings settings);

  async::Task<bool> registerPeriodicTask(std::string taskName,
                                         std::chrono::minutes frequency) override;
  async::Task<bool> registerOneOffTask(std::string uniqueName, std::string taskName,
                                       std::chrono::seconds initialDelay) override;
  async::Task<bool> cancelAll() override;

  // Whether `systemctl --user` reaches a user manager.
  async::Task<bool> userManagerReachable();

  std::filesystem::path servicePath() const;
  std::filesystem::path timerPath() const;

 private:
  Settings settings_;
};

// Runs `argv` (argv[0] looked up in PATH) without a shell, output discarded;
// yields its exit status, or -1 when it could not be started.
async::Task<int> runProgram(std::vector<std::string> argv);

// The runner and the launcher next to the running program (the bundle's
// pennalo_background and pennalo_launcher).
std::filesystem::path bundledBackgroundRunner();
std::filesystem::path bundledLauncher();

}  // namespace pennalo::platform
