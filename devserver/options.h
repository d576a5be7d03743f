// The devserver's command line. See usageText() for the flags.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_calendar.h"
#include "faults.h"

namespace pennalo::devserver {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  unsigned port = 0;        // API port; 0 picks a free one
  unsigned moodlePort = 0;  // Moodle site port; 0 picks a free one
  std::filesystem::path stateDir;
  std::filesystem::path dataDir;  // certificates and videos of the bundle
  std::filesystem::path certFile;
  std::filesystem::path keyFile;
  std::filesystem::path caFile;  // for --check-ready
  std::optional<Day> today;
  std::vector<FaultRule> faults;
  bool checkReady = false;
  bool quiet = false;
  bool help = false;
};

// Defaults: ports from the build settings (API base address, Moodle address),
// data dir <directory of the executable>/data/devserver, certificates in it,
// state dir $XDG_STATE_HOME/pennalo-devserver. Throws UsageError.
Options parseOptions(int argc, char** argv);
std::string usageText();

// The path of the API base address of the build settings, and its port.
std::string configuredApiBasePath();
unsigned configuredApiPort();
unsigned configuredMoodlePort();

}  // namespace pennalo::devserver
