// Every test binary runs in its own HOME with its own XDG directories and a
// fixed time zone (Europe/Berlin, the school's), so no test reads or writes
// the developer's files. Set up by test_main before any test runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <source_location>
#include <string>

namespace pennalo::testing {

// The temporary HOME of this test binary (removed at exit).
const std::filesystem::path& testHome();

// A fresh empty directory below testHome().
std::filesystem::path freshDirectory(const std::string& prefix = "dir");

// Runs the loop until `done` is true. After `timeout` it gives up and fails
// the test at the caller's line, naming `what` was awaited (by default the
// condition at that line); returns whether `done` became true.
bool runLoopUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10),
                  std::source_location where = std::source_location::current());
bool runLoopUntil(const std::string& what, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10),
                  std::source_location where = std::source_location::current());

// Runs the loop until nothing is pending.
void drainLoop();

}  // namespace pennalo::testing
