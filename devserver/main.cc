// pennalo-devserver: the demo deployment's stand-in for the Pennalo server, the
// school's Moodle site and the crash-report collector, on 127.0.0.1 only.
//
// On start it prints one line to standard output,
//   pennalo-devserver ready api-port=N moodle-port=M
// once both servers listen, so scripts and tests can wait for it and learn the
// ports chosen for --port 0. Requests are logged to standard error (method,
// path, status; never headers, queries or bodies).
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "api_server.h"
#include "constants/build_config.h"
#include "crash_collector.h"
#include "moodle_site.h"
#include "options.h"
#include "server_context.h"

namespace pennalo::devserver {
namespace {

GTlsCertificate* loadCertificate(const Options& o) {
  GError* error = nullptr;
  GTlsCertificate* cert =
      g_tls_certificate_new_from_files(o.certFile.c_str(), o.keyFile.c_str(), &error);
  if (cert == nullptr) {
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot load the server certificate " + o.certFile.string() + " / " +
                             o.keyFile.string() + ": " + why);
  }
  return cert;
}

// True when a devserver answers GET /__ready on 127.0.0.1:port over TLS
// verified with the CA file.
bool checkReady(const Options& o) {
  GError* error = nullptr;
  std::string ca = std::filesystem::absolute(o.caFile).string();
  GTlsDatabase* database = g_tls_file_database_new(ca.c_str(), &error);
  if (database == nullptr) {
    std::fprintf(stderr, "pennalo-devserver: cannot read %s: %s\n", ca.c_str(), error->message);
    g_error_free(error);
    return false;
  }
  SoupSession* session = soup_session_new_with_options("tls-database", database, "timeout", 3u,
                                                       "idle-timeout", 3u, nullptr);
  std::string url = "https://127.0.0.1:" + std::to_string(o.port) + "/__ready";
  SoupMessage* msg = soup_message_new("GET", url.c_str());
  GBytes* body = soup_session_send_and_read(session, msg, nullptr, &error);
  bool ready = false;
  if (body != nullptr && soup_message_get_status(msg) == SOUP_STATUS_OK) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    Json json = Json::parse(std::string(data ? data : "", size), nullptr, false);
    ready = json.is_object() && json.value("server", "") == "pennalo-devserver";
  }
  if (error != nullptr) g_error_free(error);
  if (body != nullptr) g_bytes_unref(body);
  g_object_unref(msg);
  g_object_unref(session);
  g_object_unref(database);
  return ready;
}

gboolean onStopSignal(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

int run(const Options& o) {
  GTlsCertificate* certificate = loadCertificate(o);
  StateStore store(o.stateDir);
  DemoCalendar calendar(o.today);
  FaultSet faults;
  for (const FaultRule& rule : o.faults) faults.add(rule);
  CrashDsn dsn = parseCrashDsn(build_config::kCrashDsn);

  ServerContext context{store,
                        calendar,
                        faults,
                        configuredApiBasePath(),
                        build_config::kClientKey,
                        dsn.publicKey,
                        dsn.envelopePath,
                        "",
                        "",
                        o.dataDir,
                        o.quiet};
  ApiServer api(context, certificate);
  MoodleSite moodle(context, certificate);
  g_object_unref(certificate);
  unsigned apiPort = api.listen(o.port);
  unsigned moodlePort = moodle.listen(o.moodlePort);
  context.apiOrigin = "https://127.0.0.1:" + std::to_string(apiPort);
  context.moodleOrigin = "https://127.0.0.1:" + std::to_string(moodlePort);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, onStopSignal, loop);
  g_unix_signal_add(SIGTERM, onStopSignal, loop);

  std::printf("pennalo-devserver ready api-port=%u moodle-port=%u\n", apiPort, moodlePort);
  std::fflush(stdout);
  if (!o.quiet) {
    std::fprintf(stderr,
                 "pennalo-devserver: API %s%s, Moodle %s, state %s\n"
                 "pennalo-devserver: demo accounts: see --help; stop with Ctrl+C\n",
                 context.apiOrigin.c_str(), context.apiBasePath.c_str(),
                 context.moodleOrigin.c_str(), o.stateDir.c_str());
  }
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace
}  // namespace pennalo::devserver

int main(int argc, char** argv) {
  using namespace pennalo::devserver;
  // Writes to a peer that went away must fail, not kill the server.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  try {
    options = parseOptions(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "pennalo-devserver: %s\nTry --help.\n", e.what());
    return 2;
  }
  if (options.help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (options.checkReady) return checkReady(options) ? 0 : 1;
  try {
    return run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pennalo-devserver: %s\n", e.what());
    return 1;
  }
}
