// The launcher: the header-bar decision, and the real pennalo_launcher run in
// a bundle of its own (a copy of the executable with lib/ beside it holding
// the engine, the plug-ins and a stand-in app library that reports what it
// sees) under the test's X display.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "async/loop.h"
#include "isolated_environment.h"
#include "my_application.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pennalo::testing::freshDirectory;
using pennalo::testing::runLoopUntil;

// The table pins down the decision: off X11 there is always a header bar, whatever the window
// manager; on X11 only the exact name "GNOME Shell" gets one. The rows with a trailing space, a
// trailing newline, lower case, an empty name or no name show that the match is neither a prefix,
// nor trimmed, nor case-insensitive.
TEST(LauncherTest, HeaderBarOnlyOffX11OrUnderGnomeShell) {
  struct Row {
    gboolean x11;
    const char* wm;
    gboolean headerBar;
  } rows[] = {
      {FALSE, nullptr, TRUE},
      {FALSE, "Mutter", TRUE},
      {TRUE, "GNOME Shell", TRUE},
      {TRUE, "Mutter", FALSE},
      {TRUE, "unknown", FALSE},
      {TRUE, nullptr, FALSE},
      {TRUE, "", FALSE},
      {TRUE, "GNOME Shell ", FALSE},
      {TRUE, "gnome shell", FALSE},
      {TRUE, "GNOME Shell\n", FALSE},
  };
  // The failure message names the platform and the window manager, with "(none)" for a null name,
  // so a failing row can be told apart from the others.
  for (const Row& row : rows)
    EXPECT_EQ(my_application_wants_header_bar(row.x11, row.wm), row.headerBar)
        << (row.x11 ? "X11 " : "other ") << (row.wm != nullptr ? row.wm : "(none)");
}

// The defaults stand for what was not observed: exitStatus stays -1 and exited false when the
// process could not be spawned or died of a signal, and report stays a null JSON value when no
// report file was written.
struct LaunchResult {
  int exitStatus = -1;
  bool exited = false;
  std::string standardError;
  json report;
};

// Reads the whole file into a string; it is only called once the report has been found to exist.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The two layouts the launcher finds its app in.
enum class Layout {
  kBundle,     // build/bundle: the launcher, lib/ and data/assets beside it
  kInstalled,  // a prefix: lib/pennalo holds the launcher and the libraries,
               // share/pennalo/assets the assets
};

// The paths one layout provides. In the installed layout launcherDirectory and libraries are the
// same directory.
struct Bundle {
  fs::path launcherDirectory;  // where pennalo_launcher is
  fs::path libraries;          // where the app library belongs
  fs::path assets;             // what the engine must report
};

// A layout with the launcher and its libraries; `appLibrary` empty: no app
// library at all.
Bundle makeLayout(Layout layout, const std::string& appLibrary) {
  fs::path root = freshDirectory("bundle");
  Bundle b;
  if (layout == Layout::kBundle) {
    b = {root, root / "lib", root / "data" / "assets"};
  } else {
    // Installed: the launcher sits among its libraries in lib/pennalo, and the assets lie under
    // share/pennalo/assets, beside lib rather than inside it.
    b = {root / "lib" / "pennalo", root / "lib" / "pennalo", root / "share" / "pennalo" / "assets"};
  }
  fs::create_directories(b.libraries);
  // The executable is copied, unlike the libraries below, so its own path lies inside this layout
  // and not in the build tree.
  fs::copy_file(PENNALO_LAUNCHER_PATH, b.launcherDirectory / "pennalo_launcher");
  // The same four libraries go into both layouts, each linked under its own file name.
  for (const char* library : {PENNALO_ENGINE_PATH, PENNALO_FILE_SAVER_PATH,
                              PENNALO_CRASH_REPORTING_PATH, PENNALO_URL_LAUNCHER_PATH})
    fs::create_symlink(library, b.libraries / fs::path(library).filename());
  // With an empty appLibrary the file is simply absent, which is the "missing" case of the error
  // test. Any other file is linked under the name the launcher looks for, so a library without the
  // entry point can stand in for the app.
  if (!appLibrary.empty()) fs::create_symlink(appLibrary, b.libraries / "libpennalo_app.so");
  return b;
}

// Shortcut for the bundle layout, returning the directory that runLauncher expects.
fs::path makeBundle(const std::string& appLibrary) {
  return makeLayout(Layout::kBundle, appLibrary).launcherDirectory;
}

// Spawns the copied launcher with stderr piped and the report path in the environment. It then
// runs the main loop until the process ends, and gathers the exit state, stderr and the parsed
// report.
LaunchResult runLauncher(const fs::path& bundle, std::vector<std::string> arguments) {
  fs::path report = bundle / "report.json";
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_PIPE);
  g_subprocess_launcher_setenv(launcher, "PENNALO_LAUNCHER_TEST_REPORT", report.c_str(), TRUE);
  std::string program = (bundle / "pennalo_launcher").string();
  // spawnv needs a nullptr-terminated array. The c_str pointers stay valid because program and
  // arguments outlive the spawn.
  std::vector<const gchar*> argv = {program.c_str()};
  for (const auto& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  // A failed spawn adds a test failure and returns the default result, and the callers then stop
  // at ASSERT_TRUE(run.exited).
  EXPECT_NE(process, nullptr) << (error != nullptr ? error->message : "");
  LaunchResult run;
  if (process == nullptr) return run;

  // The completion callback fills this through its user-data pointer, and done is what the loop
  // waits for.
  struct Waiting {
    bool done = false;
    gchar* standardError = nullptr;
  } waiting;
  // stdin gets no input and stdout is not piped, so only stderr is collected. It is read to its
  // end while the loop runs, so the child cannot block on a full pipe.
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Waiting*>(data);
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, nullptr,
                                             &w->standardError, nullptr);
        w->done = true;
      },
      &waiting);
  bool finished = pennalo::async::runUntil([&] { return waiting.done; }, std::chrono::seconds(60));
  if (!finished) {
    g_subprocess_force_exit(process);
    pennalo::async::runUntil([&] { return waiting.done; }, std::chrono::seconds(10));
  }
  EXPECT_TRUE(finished) << "the launcher did not end by itself";
  // Waiting makes the exit information available. exited is false for a death by signal, including
  // the forced exit above.
  g_subprocess_wait(process, nullptr, nullptr);
  run.exited = g_subprocess_get_if_exited(process);
  if (run.exited) run.exitStatus = g_subprocess_get_exit_status(process);
  run.standardError = waiting.standardError != nullptr ? waiting.standardError : "";
  g_free(waiting.standardError);
  g_object_unref(process);
  // With exceptions off, a malformed or half-written report becomes a discarded value rather than
  // throwing, so the is_object assertions report it together with stderr.
  if (fs::exists(report)) run.report = json::parse(readFile(report), nullptr, false);
  return run;
}

// The tests fail rather than skip without a display, because the launcher opens a real window.
class LauncherBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_FAIL() << "needs an X display (run under xvfb-run)";
  }
};

// One row passes two arguments and the other passes none.
TEST_F(LauncherBundleTest, OpensThePennaloWindowWithTheAppAndItsArguments) {
  struct Row {
    std::vector<std::string> arguments;
  } rows[] = {{{"a", "b"}}, {{}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(json(row.arguments).dump());
    LaunchResult run = runLauncher(makeBundle(PENNALO_TEST_APP_PATH), row.arguments);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const json& r = run.report;
    ASSERT_TRUE(r.is_object()) << "no report; stderr: " << run.standardError;

    // Program name dropped, order kept; none at all is an empty list.
    ASSERT_TRUE(r["arguments"].is_array()) << r["arguments"];
    // The empty row compares against an empty array. The app records JSON null when the engine
    // gives no argument list, so this expectation rejects that outcome.
    EXPECT_EQ(r["arguments"], json(row.arguments));

    EXPECT_EQ(r["title"], "Pennalo");
    // A null wm_name becomes nullptr, matching the table's "no name" rows. The expected header bar
    // is recomputed from what the app saw rather than fixed, so the test holds under any window
    // manager.
    const char* wm =
        r["wm_name"].is_string() ? r["wm_name"].get_ref<const std::string&>().c_str() : nullptr;
    EXPECT_EQ(r["has_header_bar"].get<bool>(),
              static_cast<bool>(my_application_wants_header_bar(r["is_x11"].get<bool>(), wm)))
        << r.dump();
    EXPECT_EQ(r["width"], 450);
    EXPECT_EQ(r["height"], 720);
    EXPECT_TRUE(r["view_is_only_child"].get<bool>());
    EXPECT_TRUE(r["view_is_focus_widget"].get<bool>());
    EXPECT_TRUE(r["root_in_view"].get<bool>());
    EXPECT_TRUE(r["root_mapped"].get<bool>());
    // The library was loaded, and its preload run, off the main thread
    // before the entry; GTK was started with the dark variant chosen.
    EXPECT_TRUE(r["preload_ran"].get<bool>());
    // The preload must have run on a thread other than the entry's.
    EXPECT_FALSE(r["preload_on_entry_thread"].get<bool>());
    EXPECT_TRUE(r["prefer_dark_theme"].get<bool>());

    const json& channels = r["channels"];
    // These answers come from the real plug-ins: url_launcher refuses the ftp URL, file_saver
    // refuses empty arguments, and crash reporting's outbox reports that it is installed under the
    // user cache directory.
    EXPECT_EQ(channels["url_launcher"]["code"], "unsupported_scheme") << channels;
    EXPECT_EQ(channels["file_saver"]["code"], "bad_args") << channels;
    EXPECT_EQ(channels["crash_reporting"]["result"]["installed"], true) << channels;
    EXPECT_EQ(channels["crash_reporting"]["result"]["directory"],
              (fs::path(g_get_user_cache_dir()) / "pennalo" / "crash").string());
  }
}

// For each layout, the engine's project must report the app library and the assets at that
// layout's own paths.
TEST_F(LauncherBundleTest, FindsTheAppLibraryAndAssetsInTheBundleAndInAnInstalledPrefix) {
  for (Layout layout : {Layout::kBundle, Layout::kInstalled}) {
    SCOPED_TRACE(layout == Layout::kBundle ? "bundle" : "installed");
    Bundle b = makeLayout(layout, PENNALO_TEST_APP_PATH);
    LaunchResult run = runLauncher(b.launcherDirectory, {});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    ASSERT_TRUE(run.report.is_object()) << "no report; stderr: " << run.standardError;
    EXPECT_EQ(run.report["app_library"], (b.libraries / "libpennalo_app.so").string());
    EXPECT_EQ(run.report["assets"], b.assets.string());
  }
}

// Each unusable library must end the launcher with a nonzero exit status, not a signal, and stderr
// must name libpennalo_app.so and the reason. The file saver plug-in serves as a real shared
// object without pennalo_app_entry.
TEST_F(LauncherBundleTest, UnusableAppLibraryIsAClearErrorNotACrash) {
  struct Row {
    const char* what;
    std::string appLibrary;
    const char* reason;
  } rows[] = {
      {"missing", "", "no such file"},
      {"without entry", PENNALO_FILE_SAVER_PATH, "pennalo_app_entry"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LaunchResult run = runLauncher(makeBundle(row.appLibrary), {});
    ASSERT_TRUE(run.exited) << "the launcher died of a signal";
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.standardError.find("libpennalo_app.so"), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find(row.reason), std::string::npos) << run.standardError;
  }
}

}  // namespace
