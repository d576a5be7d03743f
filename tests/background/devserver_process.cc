/*
 * Starts the devserver executable as a child process with both ports set to 0 and a given state
 * directory, then reads its first stdout line to learn the API port. It also builds a libsoup
 * session that trusts the dev CA for requests to 127.0.0.1. admin sends a method, a path and an
 * optional JSON body to that port and parses the reply. requestCount is built on admin and reads
 * the admin request counts. The destructor releases the session, then sends SIGTERM and waits for
 * the child before releasing it.
 */
#include "devserver_process.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <csignal>
#include <cstdio>
#include <vector>

namespace pennalo::testing {

DevserverProcess::DevserverProcess(const std::filesystem::path& stateDir) {
  std::string state = stateDir.string();
  // Port 0 for both servers lets the child pick free ports, so the API port is known only from the
  // ready line read below.
  const char* argv[] = {PENNALO_DEVSERVER_EXE, "--port",      "0",       "--moodle-port", "0",
                        "--state-dir",         state.c_str(), "--quiet", nullptr};
  GError* error = nullptr;
  process_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
  if (process_ == nullptr) {
    ADD_FAILURE() << "cannot start the devserver: " << error->message;
    g_error_free(error);
    return;
  }
  // Its first line names the ports once it listens.
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
  // Blocks until the first line arrives or stdout closes; a child that exits early yields null and
  // fails the check below. Example: "pennalo-devserver ready api-port=41234 moodle-port=41235"
  // sets port_ to 41234. The Moodle port is parsed only so that the match count can be 2.
  gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
  g_object_unref(out);
  unsigned moodlePort = 0;
  if (line == nullptr || std::sscanf(line, "pennalo-devserver ready api-port=%u moodle-port=%u",
                                     &port_, &moodlePort) != 2)
    ADD_FAILURE() << "the devserver did not report ready";
  g_free(line);
  GTlsDatabase* ca = g_tls_file_database_new(PENNALO_DEV_CA, nullptr);
  // libsoup's timeout property is in seconds, so a hung request fails after 30 s instead of
  // blocking the test.
  session_ = soup_session_new_with_options("tls-database", ca, "timeout", 30u, nullptr);
  if (ca != nullptr) g_object_unref(ca);
}

DevserverProcess::~DevserverProcess() {
  if (session_ != nullptr) g_object_unref(session_);
  // A failed start returns before the session is made, so both members stay null and there is no
  // child to stop.
  if (process_ == nullptr) return;
  g_subprocess_send_signal(process_, SIGTERM);
  // Waiting after SIGTERM reaps the child, so it has exited before the object is gone.
  g_subprocess_wait(process_, nullptr, nullptr);
  g_object_unref(process_);
}

std::string DevserverProcess::apiBaseUrl() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/api/pennalo/v3/index.php";
}

nlohmann::ordered_json DevserverProcess::admin(const std::string& method, const std::string& path,
                                               const nlohmann::ordered_json& body) {
  std::string url = "https://127.0.0.1:" + std::to_string(port_) + path;
  SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
  // The default null body sends no request body, as a plain GET needs.
  if (!body.is_null()) {
    std::string text = body.dump();
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
    g_bytes_unref(bytes);
  }
  GError* error = nullptr;
  GBytes* reply = soup_session_send_and_read(session_, msg, nullptr, &error);
  nlohmann::ordered_json json;
  if (reply == nullptr) {
    ADD_FAILURE() << method << " " << path << ": " << error->message;
    g_error_free(error);
  } else {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(reply, &size));
    // With exceptions off, a non-JSON reply becomes a discarded value instead of throwing, and the
    // status check below still reports it. A null data pointer for an empty reply is read as "".
    json = nlohmann::ordered_json::parse(std::string(data ? data : "", size), nullptr, false);
    // The status is checked only when bytes arrived; a transport error returns a null json after
    // its own failure.
    EXPECT_EQ(soup_message_get_status(msg), 200u) << method << " " << path << ": " << json.dump();
    g_bytes_unref(reply);
  }
  g_object_unref(msg);
  return json;
}

int DevserverProcess::requestCount(const std::string& endpoint) {
  auto counts = admin("GET", "/__admin/requests");
  // Reads counts.<endpoint> from the reply, giving 0 when that endpoint has no entry.
  return counts["counts"].value(endpoint, 0);
}

}  // namespace pennalo::testing
