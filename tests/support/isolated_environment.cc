/*
 * Gives the test binary a temporary HOME made by mkdtemp, points the XDG directories, time zone,
 * locale and GIO settings at it or at fixed values, and removes it at exit unless
 * PENNALO_KEEP_TEST_HOME is set. freshDirectory hands out numbered directories below it, while
 * runLoopUntil and drainLoop drive the main loop for tests. Setup must come before anything reads
 * these variables, which is why test_main calls it before InitGoogleMock.
 */
#include "isolated_environment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "async/loop.h"

namespace pennalo::testing {
namespace {

// A function-local static, empty until setUpIsolatedEnvironment fills it; testHome and
// freshDirectory read it.
std::filesystem::path& home() {
  static std::filesystem::path h;
  return h;
}

}  // namespace

void setUpIsolatedEnvironment() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pennalo-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer;
  // without a home no test could run isolated, hence the abort.
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) std::abort();
  home() = made;
  // Creates the directory with its parents below home and returns its path, so each variable names
  // a directory that exists.
  auto sub = [](const char* name) {
    auto p = home() / name;
    std::filesystem::create_directories(p);
    return p.string();
  };
  setenv("HOME", home().c_str(), 1);
  setenv("XDG_DATA_HOME", sub(".local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", sub(".config").c_str(), 1);
  setenv("XDG_CACHE_HOME", sub(".cache").c_str(), 1);
  setenv("XDG_STATE_HOME", sub(".local/state").c_str(), 1);
  setenv("XDG_DOWNLOAD_DIR", sub("Downloads").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", sub("Documents").c_str(), 1);
  setenv("TZ", "Europe/Berlin", 1);
  setenv("LANG", "C.UTF-8", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("GIO_USE_VFS", "local", 1);
  // Makes the C library read TZ again now, so local time conversions already use the fixed zone.
  tzset();
}

void tearDownIsolatedEnvironment() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing at exit.
  if (!home().empty() && std::getenv("PENNALO_KEEP_TEST_HOME") == nullptr)
    std::filesystem::remove_all(home(), ec);
}

const std::filesystem::path& testHome() { return home(); }

std::filesystem::path freshDirectory(const std::string& prefix) {
  // One counter for all prefixes: "store" then "cache" give store-1 and cache-2.
  static std::atomic<int> counter{0};
  auto p = home() / (prefix + "-" + std::to_string(++counter));
  std::filesystem::create_directories(p);
  return p;
}

bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                  std::source_location where) {
  return runLoopUntil("the condition awaited here", done, timeout, where);
}

bool runLoopUntil(const std::string& what, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout, std::source_location where) {
  // Reached once is enough (the condition may look at what moves on).
  bool reached = false;
  // Once done() has been true it is not asked again, because || short-circuits on the latched
  // flag.
  async::runUntil([&] { return reached = reached || done(); }, timeout);
  if (reached) return true;
  // The failure is recorded at the caller's file and line, not here.
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << "waited " << timeout.count() << " ms in vain for " << what;
  return false;
}

// Non-blocking iterations only: timers not yet due are not pending, so they are not waited for.
void drainLoop() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace pennalo::testing
