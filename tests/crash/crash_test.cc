// The crash-reporting client against a real HTTPS collector on loopback
// (SoupServer with the build's demo certificates), and the native crash
// plug-in in a child process that really dies of its signal.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/task.h"
#include "await_task.h"
#include "crash_reporting/crash_record_format.h"
#include "crash_reporting/crash_reporting_plugin.h"
#include "isolated_environment.h"
#include "platform/crash/crash_event.h"
#include "platform/crash/crash_reporter.h"
#include "platform/crash/scrubber.h"
#include "platform/http/sessions.h"
#include "test_servers.h"

namespace pennalo::crash {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pennalo::testing::freshDirectory;
using pennalo::testing::runLoopUntil;

fs::path devcerts() { return fs::path(std::getenv("PENNALO_BUILD_DIR")) / "devcerts"; }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  return files;
}

// A crash collector: HTTPS on 127.0.0.1, any port, answering `status`.
class Collector {
 public:
  struct Request {
    std::string method, path, auth, contentType, body;
  };

  Collector() {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(
        (devcerts() / "server.pem").c_str(), (devcerts() / "server.key").c_str(), &error);
    if (certificate == nullptr) throw std::runtime_error(error->message);
    server_ = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
    soup_server_add_handler(server_, "/", onRequest, this, nullptr);
    if (!soup_server_listen_local(server_, 0,
                                  static_cast<SoupServerListenOptions>(
                                      SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS),
                                  &error))
      throw std::runtime_error(error->message);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~Collector() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  std::string dsn(const std::string& key = "pk3f1c9a", const std::string& project = "42") const {
    return "https://" + key + "@127.0.0.1:" + std::to_string(port_) + "/" + project;
  }

  std::vector<Request> requests;
  guint status = 200;

  // The event of request `i` (the envelope's third line).
  json event(std::size_t i) const {
    std::istringstream lines(requests.at(i).body);
    std::string header, item, payload;
    std::getline(lines, header);
    std::getline(lines, item);
    std::getline(lines, payload);
    return json::parse(payload);
  }

 private:
  static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                        gpointer self) {
    auto* collector = static_cast<Collector*>(self);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    auto header = [&](const char* name) {
      const char* v = soup_message_headers_get_one(headers, name);
      return std::string(v != nullptr ? v : "");
    };
    GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    collector->requests.push_back({soup_server_message_get_method(message), path,
                                   header("X-Crash-Auth"), header("Content-Type"),
                                   std::string(data != nullptr ? data : "", size)});
    g_bytes_unref(body);
    soup_server_message_set_status(message, collector->status, nullptr);
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, "{}", 2);
  }

  SoupServer* server_ = nullptr;
  int port_ = 0;
};

CrashReporterOptions optionsFor(const Collector& collector, const fs::path& outbox,
                                bool trustDemoCa = true) {
  CrashReporterOptions options;
  options.dsn = collector.dsn();
  options.outboxDirectory = outbox;
  options.extraCaPem = trustDemoCa ? readFile(devcerts() / "ca.pem") : std::string();
  return options;
}

using pennalo::testing::await;

constexpr const char* kSecretMessage =
    "Anmeldung fehlgeschlagen: Authorization: Bearer eyJhbGc.eyJzdWIi.c2lnbmF0 "
    "token=tok123secret password=geheim456 Cookie: MoodleSession=sess789moodle; lang=de "
    "https://max:pw000x@127.0.0.1/login";
const char* const kSecrets[] = {"eyJhbGc", "tok123secret", "geheim456", "sess789moodle", "pw000x"};

TEST(CrashReporterTest, ErrorBecomesAScrubbedEnvelopeWithAuthAndSymbolisedStack) {
  Collector collector;
  fs::path outbox = freshDirectory("outbox");
  CrashReporter reporter(optionsFor(collector, outbox));

  std::string id;
  try {
    throw std::runtime_error(kSecretMessage);
  } catch (...) {
    id = reporter.captureException(std::current_exception());
  }
  ASSERT_EQ(id.size(), 32u);
  runLoopUntil([&] { return collector.requests.size() == 1 && reporter.sendsInFlight() == 0; });

  const auto& request = collector.requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/api/42/envelope/");
  EXPECT_NE(request.auth.find("crash_key=pk3f1c9a"), std::string::npos) << request.auth;
  EXPECT_EQ(request.contentType, kEnvelopeContentType);
  for (const char* secret : kSecrets)
    EXPECT_EQ(request.body.find(secret), std::string::npos) << secret << " leaked";

  std::istringstream lines(request.body);
  std::string header, item, payload;
  std::getline(lines, header);
  std::getline(lines, item);
  std::getline(lines, payload);
  EXPECT_EQ(json::parse(header)["event_id"], id);
  EXPECT_EQ(json::parse(item)["type"], "event");
  EXPECT_EQ(json::parse(item)["length"], payload.size());

  json event = json::parse(payload);
  EXPECT_EQ(event["event_id"], id);
  EXPECT_EQ(event["level"], "error");
  // The version the app shows in its drawer ("Version 4.0.8"), nothing else.
  EXPECT_EQ(event["release"], "pennalo@4.0.8");
  EXPECT_EQ(event["contexts"]["app"]["app_version"], "4.0.8");
  const json& exception = event["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "std::runtime_error");
  std::string value = exception["value"];
  EXPECT_EQ(value.rfind("Anmeldung fehlgeschlagen: ", 0), 0u) << value;
  EXPECT_NE(value.find(kFiltered), std::string::npos);

  // The stack, oldest frame first, reaches this test's body with file and
  // line (the build has debug information).
  const json& frames = exception["stacktrace"]["frames"];
  ASSERT_FALSE(frames.empty());
  bool found = false;
  for (const json& frame : frames) {
    std::string function = frame.value("function", "");
    if (function.find("ErrorBecomesAScrubbedEnvelope") == std::string::npos) continue;
    found = true;
    EXPECT_NE(frame.value("filename", "").find("crash_test.cc"), std::string::npos) << frame;
    EXPECT_GT(frame.value("lineno", 0), 0);
  }
  EXPECT_TRUE(found) << frames.dump(1);
  EXPECT_TRUE(filesIn(outbox).empty());
}

TEST(CrashReporterTest, UnsentEventsWaitInTheBoundedOutboxAndGoOutAtTheNextStart) {
  Collector collector;
  fs::path outbox = freshDirectory("outbox");
  {
    // The first run does not trust the collector's certificate: nothing
    // leaves the machine, the newest five events wait.
    auto options = optionsFor(collector, outbox, /*trustDemoCa=*/false);
    options.maxOutboxFiles = 5;
    CrashReporter firstRun(options);
    for (int i = 1; i <= 7; ++i)
      firstRun.captureException("std::runtime_error", "Fehler " + std::to_string(i));
    runLoopUntil([&] { return firstRun.sendsInFlight() == 0; });
    EXPECT_TRUE(collector.requests.empty());
    EXPECT_EQ(filesIn(outbox).size(), 5u);
  }
  auto options = optionsFor(collector, outbox);
  options.maxOutboxFiles = 5;
  CrashReporter nextRun(options);
  EXPECT_EQ(await(nextRun.sendOutbox()), 5u);

  std::set<std::string> messages;
  for (std::size_t i = 0; i < collector.requests.size(); ++i)
    messages.insert(collector.event(i)["exception"]["values"][0]["value"]);
  EXPECT_EQ(messages,
            (std::set<std::string>{"Fehler 3", "Fehler 4", "Fehler 5", "Fehler 6", "Fehler 7"}));
  EXPECT_TRUE(filesIn(outbox).empty());
}

TEST(CrashReporterTest, OnlyAcceptedOrRejectedEventsLeaveTheOutbox) {
  struct Row {
    guint status;
    bool kept;
  } rows[] = {{200, false}, {202, false}, {400, false}, {401, false},
              {413, false}, {429, true},  {500, true},  {503, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    Collector collector;
    collector.status = row.status;
    fs::path outbox = freshDirectory("outbox");
    CrashReporter reporter(optionsFor(collector, outbox));
    reporter.captureException("std::logic_error", "kaputt");
    runLoopUntil([&] { return collector.requests.size() == 1 && reporter.sendsInFlight() == 0; });
    EXPECT_EQ(filesIn(outbox).size(), row.kept ? 1u : 0u);
  }
}

TEST(CrashReporterTest, ADsnOnThePinnedServerGoesThroughThePinnedSessionOnly) {
  // The app's sessions pin the collector's address (as they pin the Pennalo
  // server, the DSN's host in the demo build); the reporter's extra CA must
  // not widen that trust. The refused row comes first: a TLS session the
  // accepted row leaves behind could be resumed on a reused port.
  fs::path otherCa = freshDirectory("other-ca");
  testing::makeOtherCa(otherCa);
  struct Row {
    const char* pin;
    fs::path pinnedCa;
    bool delivered;
  } rows[] = {{"other CA", otherCa / "ca.pem", false}, {"demo CA", devcerts() / "ca.pem", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pin);
    Collector collector;
    fs::path outbox = freshDirectory("outbox");
    http::Sessions::Settings settings;
    settings.serverUrl = collector.dsn();
    settings.pinnedCertificate = testing::readFileBytes(row.pinnedCa);
    settings.extraCaCertificate = testing::readFileBytes(devcerts() / "ca.pem");
    auto options = optionsFor(collector, outbox, /*trustDemoCa=*/true);
    options.sessions = std::make_shared<http::Sessions>(settings);
    ASSERT_TRUE(options.sessions->isPinned(collector.dsn()));
    CrashReporter reporter(options);
    reporter.captureException("std::runtime_error", "über die gegebene Sitzung");
    runLoopUntil([&] { return reporter.sendsInFlight() == 0; });
    EXPECT_EQ(collector.requests.size(), row.delivered ? 1u : 0u);
    EXPECT_EQ(filesIn(outbox).size(), row.delivered ? 0u : 1u);
  }
}

// Dies of `sig` with the native crash handler installed; exported (the test
// links with -rdynamic) so the backtrace names it.
extern "C" __attribute__((noinline, no_sanitize_undefined, visibility("default"))) void
pennaloTestCrashingChild(int sig, const char* outbox) {
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (!crash_reporting_plugin_install_signal_handlers(outbox)) _exit(90);
  // abort through a pointer: a direct call of a noreturn function may be
  // moved into a separate cold block that the dynamic symbols do not name.
  void (*volatile abortNow)() = abort;
  if (sig == SIGABRT)
    abortNow();
  else if (sig == SIGSEGV)
    *static_cast<volatile int*>(nullptr) = 1;
  else
    raise(sig);
  _exit(91);
}

TEST(CrashReporterTest, FatalSignalLeavesARecordThatIsSentAtTheNextStart) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(signalName(sig));
    fs::path outbox = freshDirectory("outbox");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) pennaloTestCrashingChild(sig, outbox.c_str());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);

    auto files = filesIn(outbox);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), PENNALO_CRASH_RECORD_SUFFIX);
    EXPECT_EQ(readFile(files[0]).rfind(PENNALO_CRASH_RECORD_MAGIC "\n", 0), 0u);

    Collector collector;
    CrashReporter nextStart(optionsFor(collector, outbox));
    EXPECT_EQ(await(nextStart.sendOutbox()), 1u);
    ASSERT_EQ(collector.requests.size(), 1u);
    json event = collector.event(0);
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["tags"]["origin"], "native_crash");
    const json& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], signalName(sig));
    EXPECT_EQ(exception["mechanism"]["type"], "signal");
    bool found = false;
    for (const json& frame : exception["stacktrace"]["frames"])
      found = found || frame.value("function", "") == "pennaloTestCrashingChild";
    EXPECT_TRUE(found) << exception["stacktrace"].dump(1);
    EXPECT_TRUE(filesIn(outbox).empty());
  }
}

TEST(CrashReporterTest, InitRunsTheAppRunnerAndTheProcessWideClientReports) {
  Collector collector;
  // A record left by a crash of the previous run, in the default outbox.
  fs::path outbox = fs::path(g_get_user_cache_dir()) / "pennalo" / "crash";
  fs::create_directories(outbox);
  std::ofstream(outbox /
                (PENNALO_CRASH_RECORD_PREFIX "1700000000-4242" PENNALO_CRASH_RECORD_SUFFIX))
      << PENNALO_CRASH_RECORD_MAGIC
      "\nsignal: 11\ncode: 1\naddress: 0x0\npid: 4242\n"
      "time: 1700000000\nbacktrace:\n/usr/lib/libx.so(_ZN7pennalo3fooEv+0x10) [0x7f0012345678]\n";

  bool ran = false;
  bool done = false;
  std::string ca = readFile(devcerts() / "ca.pem");
  auto run = [&]() -> async::Task<void> {
    co_await init(
        [&](CrashReporterOptions& options) {
          options.dsn = collector.dsn();
          options.tracesSampleRate = 1.0;
          options.extraCaPem = ca;
        },
        [&]() -> async::Task<void> {
          ran = true;
          co_return;
        });
    done = true;
  };
  auto running = run();
  runLoopUntil([&] { return done && collector.requests.size() == 1; });
  EXPECT_TRUE(ran);
  ASSERT_NE(currentReporter(), nullptr);
  EXPECT_EQ(currentReporter()->outboxDirectory(), outbox);
  json native = collector.event(0);
  EXPECT_EQ(native["exception"]["values"][0]["type"], "SIGSEGV");
  EXPECT_EQ(native["timestamp"].get<std::string>().rfind("2023-11-14T22:13:20", 0), 0u);
  EXPECT_EQ(native["exception"]["values"][0]["stacktrace"]["frames"][0]["function"],
            "pennalo::foo()");

  EXPECT_FALSE(captureException("std::out_of_range", "Index 3").empty());
  runLoopUntil([&] { return collector.requests.size() == 2; });
  EXPECT_EQ(collector.event(1)["exception"]["values"][0]["value"], "Index 3");
  close();
  EXPECT_EQ(captureException("std::out_of_range", "nach close"), "");
}

TEST(CrashEventTest, DsnNamesTheCollectorAndRejectsWhatItCannotUse) {
  struct Good {
    const char* dsn;
    const char* url;
    const char* key;
  } good[] = {
      {"https://abc@127.0.0.1:47443/1", "https://127.0.0.1:47443/api/1/envelope/", "abc"},
      {"https://abc:legacy@host.example/9", "https://host.example/api/9/envelope/", "abc"},
      {"https://abc@[::1]:8443/pfad/7", "https://[::1]:8443/pfad/api/7/envelope/", "abc"},
  };
  for (const auto& row : good) {
    SCOPED_TRACE(row.dsn);
    Dsn dsn = Dsn::parse(row.dsn);
    EXPECT_EQ(dsn.envelopeUrl(), row.url);
    EXPECT_EQ(dsn.publicKey, row.key);
  }
  for (const char* bad : {"", "keine dsn", "https://127.0.0.1/1", "https://abc@127.0.0.1/",
                          "ftp://abc@127.0.0.1/1", "https://abc@/1"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Dsn::parse(bad), std::invalid_argument);
  }
  CrashReporterOptions badRate;
  badRate.dsn = "https://abc@127.0.0.1/1";
  badRate.tracesSampleRate = 1.5;
  EXPECT_THROW(CrashReporter{badRate}, std::invalid_argument);
}

TEST(CrashEventTest, SecretsAreScrubbedFromTextAndContexts) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"Authorization: Bearer abc.def", "Authorization: [Filtered]"},
      {"header bearer abc.def end", "header bearer [Filtered] end"},
      {"GET /x?token=abc123&page=2", "GET /x?token=[Filtered]&page=2"},
      {"wstoken=abc123", "wstoken=[Filtered]"},
      {R"({"password": "hunter2", "user": "max"})", R"({"password": "[Filtered]", "user": "max"})"},
      {"Passwort=geheim", "Passwort=[Filtered]"},
      {"Cookie: MoodleSession=abc; lang=de", "Cookie: [Filtered]"},
      {"set MoodleSession=abc123 now", "set MoodleSession=[Filtered] now"},
      {"https://max:pw@host/x", "https://[Filtered]@host/x"},
      {"nichts Geheimes hier", "nichts Geheimes hier"},
  };
  for (const auto& row : rows) EXPECT_EQ(scrubSecrets(row.in), row.out) << row.in;

  nlohmann::ordered_json context = {
      {"user", "max"},
      {"token", "abc"},
      {"headers", {{"Authorization", "Basic eDp5"}, {"Accept", "*/*"}}},
      {"notes", {"Bearer abc.def"}},
  };
  scrubJson(context);
  EXPECT_EQ(context["user"], "max");
  EXPECT_EQ(context["token"], kFiltered);
  EXPECT_EQ(context["headers"]["Authorization"], kFiltered);
  EXPECT_EQ(context["headers"]["Accept"], "*/*");
  EXPECT_EQ(context["notes"][0], "Bearer [Filtered]");
}

}  // namespace
}  // namespace pennalo::crash
