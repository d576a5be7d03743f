// background_rss: the peak memory of one background run for three accounts.
//
//   flock /tmp/pennalo-e2e.lock build/bench/background_rss
//
// Starts the bundle's pennalo-devserver on the demo port (the runner talks to
// the built-in server address), a private session bus with python3-dbusmock's
// notification daemon, signs the three demo accounts in the way the
// foreground leaves its boxes (accounts stored, plans cached) in a temporary
// data home, adds one entry in a personal subject to every plan, then runs
// `pennalo_background com.quendrel.wachtolo` and reads its peak resident set
// size from the kernel: the runner's VmHWM, taken when it is about to exit
// (the bench traces it to stop it there). Not wait4's ru_maxrss: the kernel
// folds the peak of the forked copy of this bench into it at the exec. It
// also checks the run's memory maps for GTK or WebKit while it runs. Prints
// the numbers; exits 1 when the run failed, loaded a UI library, or peaked
// at 20 MiB or more.
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "async/loop.h"
#include "async/task.h"
#include "box/box_store.h"
#include "constants/build_config.h"
#include "data/api/user_api.h"
#include "data/api/vertretungsplan_api.h"
#include "data/storage/storage.h"

namespace fs = std::filesystem;
using namespace pennalo;

namespace {

constexpr long kLimitKiB = 20 * 1024;

template <class T>
T run(async::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto runner = [](async::Task<T> t, std::optional<T>* v, std::exception_ptr* e,
                   bool* d) -> async::Task<void> {
    try {
      *v = co_await std::move(t);
    } catch (...) {
      *e = std::current_exception();
    }
    *d = true;
  };
  async::startWithoutWaiting(runner(std::move(task), &value, &error, &done));
  async::runUntil([&] { return done; });
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

void runVoid(async::Task<void> task) {
  run([](async::Task<void> t) -> async::Task<bool> {
    co_await std::move(t);
    co_return true;
  }(std::move(task)));
}

GSubprocess* spawn(const std::vector<std::string>& args, GSubprocessFlags flags) {
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* p = g_subprocess_newv(argv.data(), flags, &error);
  if (p == nullptr) {
    std::fprintf(stderr, "background_rss: cannot start %s: %s\n", args[0].c_str(), error->message);
    std::exit(1);
  }
  return p;
}

void admin(const std::string& origin, const std::string& path, const std::string& body) {
  GTlsDatabase* ca = g_tls_file_database_new(PENNALO_DEV_CA, nullptr);
  SoupSession* session = soup_session_new_with_options("tls-database", ca, nullptr);
  SoupMessage* msg = soup_message_new("POST", (origin + path).c_str());
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
  GBytes* reply = soup_session_send_and_read(session, msg, nullptr, nullptr);
  if (reply == nullptr || soup_message_get_status(msg) != 200) {
    std::fprintf(stderr, "background_rss: admin request %s failed\n", path.c_str());
    std::exit(1);
  }
  g_bytes_unref(reply);
  g_bytes_unref(bytes);
  g_object_unref(msg);
  g_object_unref(session);
  g_object_unref(ca);
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  fs::path home = fs::temp_directory_path() / ("pennalo-bench-" + std::to_string(getpid()));
  fs::create_directories(home / "data");
  g_setenv("XDG_DATA_HOME", (home / "data").c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
  g_setenv("XDG_RUNTIME_DIR", home.c_str(), TRUE);

  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  GSubprocess* daemon =
      spawn({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"},
            G_SUBPROCESS_FLAGS_NONE);

  GSubprocess* server =
      spawn({PENNALO_DEVSERVER_EXE, "--state-dir", (home / "devserver").string(), "--quiet"},
            G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(server));
  gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
  unsigned apiPort = 0, moodlePort = 0;
  if (line == nullptr || std::sscanf(line, "pennalo-devserver ready api-port=%u moodle-port=%u",
                                     &apiPort, &moodlePort) != 2) {
    std::fprintf(stderr, "background_rss: the devserver did not start (demo port taken?)\n");
    return 1;
  }
  g_free(line);
  g_object_unref(out);
  std::string origin = "https://127.0.0.1:" + std::to_string(apiPort);

  // The foreground's boxes after three sign-ins.
  const char* usernames[] = {"lena.berger", "tim.kaiser", "mia.vogel"};
  {
    box::BoxStore store;
    runVoid(store.init(home / "data" / "pennalo"));
    Storage storage(store);
    PennaloApiV3 api;
    UserApi users(api);
    VertretungsplanApi plans(api);
    for (const char* name : usernames) {
      auto registered = run(users.register_(name, "pennalo-demo"));
      auto user = run(users.login(registered.result().token));
      runVoid(storage.saveAccount(user.result()));
      auto plan = run(plans.getVertretungsplan(user.result().token));
      runVoid(storage.cacheVertretungsplan(user.result(), plan.result()));
      admin(origin, "/__admin/vertretungsplan",
            std::string("{\"username\":\"") + name +
                "\",\"add\":{\"tag\":1,\"stunde\":\"7\",\"fach\":\"M\",\"raum\":\"A 007\","
                "\"text\":\"Zusätzliche Vertretung\",\"entfall\":false}}");
    }
    runVoid(store.closeAll());
  }

  // The run itself, in a traced child: it stops after the exec and again
  // when it is about to exit, with all its memory still mapped.
  pid_t pid = fork();
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execl(PENNALO_BACKGROUND_EXE, PENNALO_BACKGROUND_EXE, "com.quendrel.wachtolo",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  bool uiLoaded = false;
  long peakKiB = -1;
  int status = 0;
  const std::string proc = "/proc/" + std::to_string(pid);
  auto checkMaps = [&] {
    std::ifstream maps(proc + "/maps");
    for (std::string l; std::getline(maps, l);)
      if (l.find("libgtk") != std::string::npos || l.find("libwebkit") != std::string::npos)
        uiLoaded = true;
  };
  for (bool execSeen = false;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid && (WIFEXITED(status) || WIFSIGNALED(status))) break;
    if (done == pid && WIFSTOPPED(status)) {
      int signal = WSTOPSIG(status);
      if (!execSeen && signal == SIGTRAP) {
        execSeen = true;
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
        signal = 0;
      } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
        checkMaps();
        std::ifstream in(proc + "/status");
        for (std::string l; std::getline(in, l);)
          if (l.rfind("VmHWM:", 0) == 0) peakKiB = std::stol(l.substr(6));
        signal = 0;
      }
      ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
      continue;
    }
    checkMaps();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (peakKiB < 0)
    std::fprintf(stderr, "background_rss: the run could not be traced, no peak measured\n");
  std::printf(
      "background run, 3 accounts: exit %d, peak RSS %.1f MiB (limit %.0f MiB), "
      "GTK/WebKit loaded: %s\n",
      exitStatus, peakKiB / 1024.0, kLimitKiB / 1024.0, uiLoaded ? "yes" : "no");
  std::fflush(stdout);

  g_subprocess_send_signal(server, SIGTERM);
  g_subprocess_wait(server, nullptr, nullptr);
  g_subprocess_send_signal(daemon, SIGTERM);
  g_subprocess_wait(daemon, nullptr, nullptr);
  g_object_unref(server);
  g_object_unref(daemon);
  fs::remove_all(home);
  // The private bus is left to GTestDBus's watcher, which stops it when this
  // process ends.
  (void)bus;
  return exitStatus == 0 && !uiLoaded && peakKiB > 0 && peakKiB < kLimitKiB ? 0 : 1;
}
