/*
 * Runs Evolution Data Server on a private D-Bus for the calendar tests. PrivateBus starts a test
 * bus daemon for the whole binary and puts back DISPLAY after the daemon clears it.
 * EdsSession::start spawns the source registry and then the calendar factory, with HOME and the
 * XDG folders pointing into a fresh directory. After each spawn it polls NameHasOwner until that
 * program owns its bus name. stop kills the factory and then the registry, and waits until each
 * name is gone, so a later start or a test of an absent store never sees an old owner.
 */
#include "eds_session.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <vector>

#include "isolated_environment.h"

namespace pennalo::testing {

namespace {

// The well-known bus names the registry and the calendar factory take once they are ready.
constexpr const char* kRegistryName = "org.gnome.evolution.dataserver.Sources5";
constexpr const char* kCalendarName = "org.gnome.evolution.dataserver.Calendar8";

// The first folder holding `evolution-source-registry` wins; an empty path means EDS is not
// installed, which is all `available` checks.
std::filesystem::path programDir() {
  for (const char* dir : {"/usr/libexec/evolution-data-server", "/usr/libexec",
                          "/usr/lib/evolution-data-server", "/usr/lib/evolution"}) {
    if (std::filesystem::exists(std::filesystem::path(dir) / "evolution-source-registry"))
      return dir;
  }
  return {};
}

}  // namespace

void PrivateBus::SetUp() {
  // GTestDBus clears DISPLAY (against X11 autolaunch); the UI tests need it.
  const char* display = g_getenv("DISPLAY");
  // Copied into a string before the bus comes up, because bringing it up removes the variable.
  std::string kept = display != nullptr ? display : "";
  bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus_);
  if (!kept.empty()) g_setenv("DISPLAY", kept.c_str(), TRUE);
  // No accessibility bridge: there is no accessibility bus on this one.
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
}

void PrivateBus::TearDown() {
  // The process keeps its connection to the bus until it exits; the daemon
  // goes with the bus object.
  if (bus_ != nullptr) g_object_unref(bus_);
  bus_ = nullptr;
}

bool EdsSession::available() { return !programDir().empty(); }

EdsSession::~EdsSession() { stop(); }

// Any failure to reach the bus or to make the call counts as "no owner", so the polling loops see
// it as absent.
bool EdsSession::nameHasOwner(const std::string& name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

GPid EdsSession::spawn(const std::string& program, const char* option) {
  std::vector<std::string> env;
  gchar** inherited = g_get_environ();
  for (gchar** it = inherited; *it != nullptr; ++it) {
    std::string entry = *it;
    // `rfind(prefix, 0) == 0` is a prefix test: every inherited XDG_* and HOME entry is dropped
    // here and replaced below, so the daemons never touch the user's real folders.
    if (entry.rfind("XDG_", 0) != 0 && entry.rfind("HOME=", 0) != 0) env.push_back(entry);
  }
  g_strfreev(inherited);
  auto sub = [&](const char* name, const char* path) {
    std::filesystem::create_directories(dir_ / path);
    env.push_back(std::string(name) + "=" + (dir_ / path).string());
  };
  env.push_back("HOME=" + dir_.string());
  sub("XDG_DATA_HOME", "data");
  sub("XDG_CONFIG_HOME", "config");
  sub("XDG_CACHE_HOME", "cache");
  env.push_back("GSETTINGS_BACKEND=memory");
  std::vector<char*> envp;
  // `envp` and `argv` point into the strings of `env`, `path` and `extra`, which must stay alive
  // until `g_spawn_async` has returned.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = (programDir() / program).string();
  std::string extra = option != nullptr ? option : "";
  std::vector<char*> argv = {path.data()};
  if (!extra.empty()) argv.push_back(extra.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD keeps the child unreaped, so `stopProcess` can still waitpid on its
  // pid.
  if (!g_spawn_async(nullptr, argv.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                     &pid, &error)) {
    std::string message = error->message;
    g_error_free(error);
    ADD_FAILURE() << "cannot start " << program << ": " << message;
    // On failure the pid is 0, which `stopProcess` treats as nothing to stop.
    return 0;
  }
  return pid;
}

void EdsSession::start(bool withoutPersonalCalendar) {
  // Any processes from an earlier start are stopped first, so each start begins with fresh
  // directories and new processes.
  stop();
  dir_ = freshDirectory("eds");
  if (withoutPersonalCalendar) {
    // A user copy of the built-in source, switched off.
    auto sources = dir_ / "config/evolution/sources";
    std::filesystem::create_directories(sources);
    // A user copy of the source named `system-calendar` with `Enabled=false`; the registry reads
    // it from the fresh config folder.
    std::ofstream(sources / "system-calendar.source") << "[Data Source]\n"
                                                         "DisplayName=Personal\n"
                                                         "Enabled=false\n"
                                                         "Parent=local-stub\n\n"
                                                         "[Calendar]\n"
                                                         "BackendName=local\n";
  }
  registry_ = spawn("evolution-source-registry");
  // The factory is started only once the registry owns its name, waiting at most 30 seconds.
  runLoopUntil([] { return nameHasOwner(kRegistryName); }, std::chrono::seconds(30));
  // Without clients the factory would end itself after a few seconds.
  factory_ = spawn("evolution-calendar-factory", "--keep-running");
  runLoopUntil([] { return nameHasOwner(kCalendarName); }, std::chrono::seconds(30));
}

void EdsSession::stopProcess(GPid& pid, const std::string& busName) {
  if (pid == 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // Waiting for the exit reaps the child before its pid is closed and reset to 0.
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  pid = 0;
  // The bus name can outlive the process briefly, so this waits until the name has no owner.
  runLoopUntil([&] { return !nameHasOwner(busName); });
}

void EdsSession::stop() {
  // Stopped in the reverse order of start: the factory first, then the registry.
  stopProcess(factory_, kCalendarName);
  stopProcess(registry_, kRegistryName);
}

}  // namespace pennalo::testing
