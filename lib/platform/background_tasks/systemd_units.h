// The text of the user units that run the background runner. Pure functions,
// so the files can be checked without a user manager.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pennalo::platform {

// One argument of an Exec line, quoted for systemd: always in double quotes,
// with backslash and double quote escaped, "%" as "%%" and "$" as "$$", so
// a path with spaces or specifiers stays one literal argument. Throws
// std::invalid_argument for a line break or NUL, which no unit line can hold.
std::string systemdQuote(const std::string& argument);

// "ExecStart=" / "ExecCondition=" values: every argument quoted.
std::string systemdCommandLine(const std::vector<std::string>& argv);

struct PeriodicUnitSpec {
  std::string description;
  // The runner and its arguments (the task name).
  std::vector<std::string> command;
  // Run before the command; a non-zero exit skips the run quietly (the
  // runner's network check).
  std::vector<std::string> condition;
  int intervalMinutes = 15;
  int randomizedDelaySeconds = 60;
};

// The .service unit: oneshot, after (and wanting) network-online.target.
std::string serviceUnitText(const PeriodicUnitSpec& spec);
// The .timer unit: first run 2 minutes after the timer starts (enabling it, or the manager
// starting), then every intervalMinutes after the last run, with the randomised delay; never wakes
// a sleeping machine; wanted by timers.target.
std::string timerUnitText(const PeriodicUnitSpec& spec, const std::string& serviceName);

// Writes `text` to `path` unless it already holds exactly that (atomic
// replace through a temporary file, mode 0644). True when it wrote.
bool writeUnitFile(const std::filesystem::path& path, const std::string& text);

}  // namespace pennalo::platform
