// PennaloApiV3 against loopback servers: headers and the token rule, the
// endpoints' requests, replies of every status, trust, unreachable peers,
// thumbnails.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "constants/build_config.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/user_api.h"
#include "error_kind.h"
#include "isolated_environment.h"
#include "platform/http/http_errors.h"
#include "run_task.h"
#include "test_servers.h"

namespace pennalo {
namespace {

using testing::devCertDir;
using testing::errorKind;
using testing::jsonReply;
using testing::readFileBytes;
using testing::runTask;
using testing::TestServer;

// Every endpoint path is appended to this base, and recorded paths are compared with api(...)
// built from it.
constexpr const char* kApiPath = "/api/pennalo/v3/index.php";
// The client sends this key in the pna header; the thumbnail test shows that request goes out
// without it.
constexpr const char* kKey = "TestKey0123456789abcdefghijABCDEFGHIJ0123456789xyzW";

std::string api(const std::string& path) { return kApiPath + path; }

// Builds settings for one loopback origin. The dev CA is both pinned and extra-trusted, Moodle
// points at the same server, and each call gets a fresh download directory.
PennaloApiV3::Settings settingsFor(const std::string& origin) {
  PennaloApiV3::Settings s;
  s.baseUrl = origin + kApiPath;
  s.clientKey = kKey;
  s.pinnedCertificate = readFileBytes(devCertDir() / "ca.pem");
  s.extraCaCertificate = readFileBytes(devCertDir() / "ca.pem");
  s.moodleUrl = origin;
  s.downloadDirectory = testing::freshDirectory("docs");
  return s;
}

std::filesystem::path otherCaDir() {
  // The static initialiser runs the lambda once, so the other CA is generated on first use and
  // then reused by every test.
  static const std::filesystem::path dir = [] {
    auto d = testing::freshDirectory("other-ca");
    testing::makeOtherCa(d);
    return d;
  }();
  return dir;
}

class ApiTest : public ::testing::Test {
 protected:
  ApiTest() {
    // Every endpoint answers with an empty JSON object by default; tests override single paths
    // with server.on.
    for (const char* path :
         {"/user/login", "/user/register", "/user/migrate", "/user/untis/login", "/stundenplan",
          "/stundenplan/pdf", "/vertretungsplan", "/termine", "/moodle/courses", "/moodle/login",
          "/moodle/cookie", "/moodle/avatar"})
      server.on(api(path), jsonReply(200, "{}"));
  }

  // The most recent recorded request; the tests call it only after at least one request was made.
  const testing::RecordedRequest& last() const { return server.requests().back(); }

  TestServer server{devCertDir() / "server.pem", devCertDir() / "server.key"};
  // server is declared before client, so its origin exists when the client's settings are built
  // from it.
  PennaloApiV3 client{settingsFor(server.origin())};
};

TEST_F(ApiTest, DefaultHeadersAndTheTokenOfTheLastTokenCall) {
  runTask(client.register_("max", "geheim"));
  EXPECT_EQ(last().method, "POST");
  EXPECT_EQ(last().body, R"({"username":"max","password":"geheim"})");
  EXPECT_EQ(last().header("accept"), "application/json");
  EXPECT_EQ(last().header("pna"), kKey);
  EXPECT_EQ(last().header("content-type"), "application/json");
  // register takes no token and sends no Authorization header while no token-taking call has
  // happened yet.
  EXPECT_FALSE(last().header("authorization")) << "no token call yet";

  runTask(client.login("A"));
  EXPECT_EQ(last().header("authorization"), "Bearer A");
  EXPECT_EQ(last().header("content-type"), "application/json") << "on every request";
  // The token of the last token-taking call stays on the client, so the later register still sends
  // "Bearer A".
  runTask(client.register_("max", "geheim"));
  EXPECT_EQ(last().header("authorization"), "Bearer A") << "register keeps the header";

  runTask(client.stundenplan("A"));
  runTask(client.termine("B"));
  runTask(client.untisLogin("max", "untis"));
  // untisLogin takes no token, so it sends the B left by termine, which had replaced stundenplan's
  // A.
  EXPECT_EQ(last().header("authorization"), "Bearer B");
  EXPECT_EQ(last().body, R"({"username":"max","password":"untis"})");
  runTask(client.migrateToken("legacy"));
  EXPECT_EQ(last().header("authorization"), "Bearer B");
  EXPECT_EQ(last().body, R"({"token":"legacy"})");
}

TEST_F(ApiTest, OverlappingCallsEachCarryTheirOwnToken) {
  auto plan = client.vertretungsplan("C");
  auto cookie = client.moodleCookie("D");
  // Each token is set when the call is created, not when it runs: plan carries C and cookie D
  // although both run later, and untis, created after D, sends D.
  auto untis = client.untisLogin("u", "p");  // sent after D was written
  runTask(std::move(plan));
  runTask(std::move(cookie));
  runTask(std::move(untis));
  ASSERT_EQ(server.requests().size(), 3u);
  std::map<std::string, std::optional<std::string>> seen;
  for (const auto& r : server.requests()) seen[r.path] = r.header("authorization");
  EXPECT_EQ(seen[api("/vertretungsplan")], "Bearer C");
  EXPECT_EQ(seen[api("/moodle/cookie")], "Bearer D");
  EXPECT_EQ(seen[api("/user/untis/login")], "Bearer D");
}

TEST_F(ApiTest, EveryEndpointSendsItsRequest) {
  struct Case {
    std::function<async::Task<ApiResponse>()> call;
    const char* method;
    const char* path;
    const char* query;
    const char* authorization;  // nullptr: the one left by the call before
  };
  // migrateToken takes no token, so it expects the t9 left by moodleAvatar just before it; the
  // order of the cases matters.
  const std::vector<Case> cases = {
      {[&] { return client.login("t1"); }, "GET", "/user/login", "", "Bearer t1"},
      {[&] { return client.stundenplan("t2"); }, "GET", "/stundenplan", "", "Bearer t2"},
      {[&] { return client.stundenplanPDF("t3", true); }, "GET", "/stundenplan/pdf",
       "dark=true&base64=false", "Bearer t3"},
      {[&] { return client.stundenplanPDF("t3", false); }, "GET", "/stundenplan/pdf",
       "dark=false&base64=false", "Bearer t3"},
      {[&] { return client.vertretungsplan("t4"); }, "GET", "/vertretungsplan", "", "Bearer t4"},
      {[&] { return client.termine("t5"); }, "GET", "/termine", "", "Bearer t5"},
      {[&] { return client.moodleCourses("t6"); }, "GET", "/moodle/courses", "web=1", "Bearer t6"},
      {[&] { return client.moodleLogin("t7", "mu", "mp"); }, "POST", "/moodle/login", "",
       "Bearer t7"},
      {[&] { return client.moodleCookie("t8"); }, "GET", "/moodle/cookie", "", "Bearer t8"},
      {[&] { return client.moodleAvatar("t9"); }, "GET", "/moodle/avatar", "", "Bearer t9"},
      {[&] { return client.migrateToken("old"); }, "POST", "/user/migrate", "", "Bearer t9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto reply = runTask(c.call());
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(last().method, c.method);
    EXPECT_EQ(last().path, api(c.path));
    EXPECT_EQ(last().query, c.query);
    EXPECT_EQ(last().header("authorization"), c.authorization);
  }
  // The last request of the loop was migrateToken, whose body carries the old token.
  EXPECT_EQ(last().body, R"({"token":"old"})");
  runTask(client.moodleLogin("t7", "mu", "mp"));
  EXPECT_EQ(last().body, R"({"username":"mu","password":"mp"})");
}

TEST_F(ApiTest, EveryStatusIsAReplyAndRedirectsAreNotFollowed) {
  server.on(api("/user/login"), jsonReply(401, R"({"message":"Unauthenticated."})"));
  auto unauthorized = runTask(client.login("A"));
  EXPECT_EQ(unauthorized.statusCode, 401);
  ASSERT_NE(unauthorized.jsonObject(), nullptr);
  EXPECT_EQ((*unauthorized.jsonObject())["message"], "Unauthenticated.");

  server.on(api("/termine"), testing::reply(500, "text/html", "<h1>Fehler</h1>\xff"));
  auto page = runTask(client.termine("A"));
  EXPECT_EQ(page.statusCode, 500);
  EXPECT_EQ(page.kind, ApiResponse::BodyKind::text);
  // The byte 0xFF is not valid UTF-8 and comes back as the replacement character U+FFFD, encoded
  // as EF BF BD.
  EXPECT_EQ(page.text, "<h1>Fehler</h1>\xef\xbf\xbd") << "malformed UTF-8 is replaced";

  testing::CannedReply moved = testing::reply(302, "text/plain", "");
  moved.headers = {{"Location", api("/termine")}};
  server.on(api("/vertretungsplan"), moved);
  server.clearRequests();
  auto redirect = runTask(client.vertretungsplan("A"));
  EXPECT_EQ(redirect.statusCode, 302);
  // The 302 points at another endpoint; a single recorded request shows the client returned the
  // redirect instead of following it.
  EXPECT_EQ(server.requests().size(), 1u);

  server.on(api("/stundenplan/pdf"), testing::reply(200, "application/pdf", "%PDF-1.4"));
  auto pdf = runTask(client.stundenplanPDF("A", false));
  // application/pdf gives a bytes body, whereas text/html above gave text.
  EXPECT_EQ(pdf.kind, ApiResponse::BodyKind::bytes);
  EXPECT_EQ(std::string(pdf.bytes.begin(), pdf.bytes.end()), "%PDF-1.4");

  server.on(api("/moodle/avatar"), jsonReply(200, "{kaputt"));
  // A body that does not parse as JSON throws BodyFormatError instead of returning a reply.
  EXPECT_THROW(runTask(client.moodleAvatar("A")), http::BodyFormatError);
}

TEST_F(ApiTest, OnlyThePinnedCertificateIsTrusted) {
  TestServer other(otherCaDir() / "server.pem", otherCaDir() / "server.key");
  other.on(api("/user/login"), jsonReply(200, "{}"));
  PennaloApiV3 pinned(settingsFor(other.origin()));
  // Pinned to the dev CA, the client refuses a server whose certificate comes from the other CA,
  // before any request is sent.
  auto result = runTask(UserApi(pinned).login("A"));
  EXPECT_EQ(errorKind(result.error()), "CertificateConnectionError");
  EXPECT_TRUE(other.requests().empty()) << "rejected during the handshake";

  // The same server is fine for ordinary trust that includes its CA, so the
  // rejection above is the pin, not a broken certificate.
  auto settings = settingsFor(server.origin());
  // With the other CA as the extra CA, a download from the other server succeeds; 6 is the length
  // of "Inhalt".
  settings.extraCaCertificate = readFileBytes(otherCaDir() / "ca.pem");
  PennaloApiV3 withOtherCa(settings);
  other.on("/datei.txt", testing::reply(200, "text/plain", "Inhalt"));
  auto file = runTask(
      withOtherCa.downloadMoodleFile(other.origin() + "/datei.txt", "datei.txt", "c", nullptr));
  EXPECT_EQ(readFileBytes(file).size(), 6u);

  // A plain-HTTP server behind an https address fails the handshake, but not
  // as a certificate problem.
  testing::RawTlsServer plainPeer("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
  PennaloApiV3 toPlain(settingsFor("https://127.0.0.1:" + std::to_string(plainPeer.port())));
  ::testing::internal::CaptureStdout();
  auto plainResult = runTask(UserApi(toPlain).login("A"));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(errorKind(plainResult.error()), "UnknownError");

  // A TestServer built without certificates serves plain HTTP, and an http origin makes the
  // client's constructor throw.
  TestServer plain;
  EXPECT_THROW(PennaloApiV3(settingsFor(plain.origin())), std::invalid_argument)
      << "the client never talks plain HTTP";
  auto garbage = settingsFor(server.origin());
  // Four bytes that are not a certificate also make construction throw, so a bad pin fails at
  // once.
  garbage.pinnedCertificate = {'n', 'o', 'p', 'e'};
  EXPECT_THROW(PennaloApiV3{garbage}, std::invalid_argument);
}

TEST_F(ApiTest, UnreachableServersAreNetworkErrors) {
  EXPECT_EQ(PennaloApiV3::Settings().timeout, std::chrono::milliseconds(10000));
  // closedPort gives a port with no listener, so the connection is refused immediately.
  PennaloApiV3 refused(settingsFor("https://127.0.0.1:" + std::to_string(testing::closedPort())));
  EXPECT_EQ(errorKind(runTask(UserApi(refused).login("A")).error()), "NetworkConnectionError");

  testing::SilentSocket silent;
  auto settings = settingsFor("https://127.0.0.1:" + std::to_string(silent.port()));
  // The silent socket never answers; cutting the time-out to 1000 ms keeps the test short, and the
  // result is still a network error.
  settings.timeout = std::chrono::milliseconds(1000);
  PennaloApiV3 waiting(settings);
  EXPECT_EQ(errorKind(runTask(UserApi(waiting).login("A")).error()), "NetworkConnectionError");
}

TEST_F(ApiTest, CourseThumbnails) {
  // The static URL is built from the build's server base, while the fetch below goes to the
  // client's base URL, as the recorded path shows.
  EXPECT_EQ(PennaloApiV3::getMoodleCourseThumbnailUrl(42),
            std::string(build_config::kServerBaseUrl) + "/moodle/thumbnail/42.png");
  server.on(api("/moodle/thumbnail/42.png"), testing::reply(200, "image/png", "PNG"));
  // login leaves a token on the client, yet the thumbnail request carries neither that token nor
  // the pna key.
  runTask(client.login("A"));
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  auto reply = runTask(client.fetchMoodleCourseThumbnail(
      42, [&](std::int64_t got, std::int64_t total) { progress.emplace_back(got, total); }));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(std::string(reply.body.begin(), reply.body.end()), "PNG");
  EXPECT_EQ(last().path, api("/moodle/thumbnail/42.png"));
  EXPECT_FALSE(last().header("authorization"));
  EXPECT_FALSE(last().header("pna"));
  ASSERT_FALSE(progress.empty());
  // The last progress report is (3, 3): all three bytes of "PNG" out of a total of three.
  EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{3, 3}));
}

// A server that answers 200 with a chunked JSON body and then sends one more
// byte every 200 ms, never ending it.
class TricklingServer {
 public:
  // Serves HTTPS with the dev server certificate on a free IPv4 loopback port, which is read back
  // from the server's URI list.
  TricklingServer() {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(
        (devCertDir() / "server.pem").c_str(), (devCertDir() / "server.key").c_str(), &error);
    server_ = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
    soup_server_add_handler(server_, nullptr, &TricklingServer::handle, this, nullptr);
    soup_server_listen_local(server_, 0,
                             static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                                  SOUP_SERVER_LISTEN_HTTPS),
                             &error);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~TricklingServer() {
    // The timer is removed first, so it cannot fire on a server that is being torn down.
    if (timer_ != 0) g_source_remove(timer_);
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  // Answers every path by starting a chunked 200 body with "[", and keeps the message for trickle.
  // The finished and disconnected handlers clear it, so trickle never touches a message that has
  // ended.
  static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<TricklingServer*>(data);
    soup_server_message_set_status(message, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(headers, "application/json", nullptr);
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_STATIC,
                             "[", 1);
    self->message_ = message;
    auto forget = +[](SoupServerMessage*, gpointer data) {
      static_cast<TricklingServer*>(data)->message_ = nullptr;
    };
    g_signal_connect(message, "finished", G_CALLBACK(forget), self);
    g_signal_connect(message, "disconnected", G_CALLBACK(forget), self);
    // Only one timer is ever started; it serves whichever message arrived last.
    if (self->timer_ == 0) self->timer_ = g_timeout_add(200, &TricklingServer::trickle, self);
  }
  static gboolean trickle(gpointer data) {
    auto* self = static_cast<TricklingServer*>(data);
    // With no message in flight the timer keeps running rather than ending, so a later request
    // still gets trickled bytes.
    if (self->message_ == nullptr) return G_SOURCE_CONTINUE;
    // Each tick appends "1," and unpauses the message so the chunk is sent; the JSON array is
    // never closed.
    soup_message_body_append(soup_server_message_get_response_body(self->message_),
                             SOUP_MEMORY_STATIC, "1,", 2);
    soup_server_message_unpause(self->message_);
    return G_SOURCE_CONTINUE;
  }

  SoupServer* server_ = nullptr;
  SoupServerMessage* message_ = nullptr;
  guint timer_ = 0;
  int port_ = 0;
};

TEST_F(ApiTest, TheServerCannotHangOrFloodTheClient) {
  // A body that trickles in: the whole call ends at its deadline, although
  // every single read is well within the socket time-out.
  TricklingServer trickling;
  auto slow = settingsFor(trickling.origin());
  // Every byte arrives within 200 ms, far inside the 3000 ms socket time-out, so only the 1500 ms
  // deadline for the whole call can end it.
  slow.timeout = std::chrono::milliseconds(3000);
  slow.deadline = std::chrono::milliseconds(1500);
  PennaloApiV3 patient(slow);
  EXPECT_EQ(errorKind(runTask(UserApi(patient).login("A")).error()), "NetworkConnectionError");

  // A reply announcing 100 MB is refused before its body is read; one that
  // ends in the middle of its body is a network failure.
  struct Row {
    const char* what;
    std::string reply;
    const char* kind;
  } rows[] = {
      {"100 MB",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
       "Content-Length: 104857600\r\n\r\n[1,2,3",
       "UnknownServerResponseError"},
      {"closed mid-body",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
       "Content-Length: 100\r\nConnection: close\r\n\r\n{\"user\":",
       "NetworkConnectionError"},
  };
  // 104857600 bytes exceeds the 8388608-byte maxReplyBytes checked below, so the announced length
  // alone rejects the first reply. The second reply promises 100 bytes, sends 8, and closes.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing::RawTlsServer raw(devCertDir() / "server.pem", devCertDir() / "server.key", row.reply);
    PennaloApiV3 raws(settingsFor("https://127.0.0.1:" + std::to_string(raw.port())));
    auto result = runTask(UserApi(raws).login("A"));
    ASSERT_FALSE(result.success());
    EXPECT_EQ(errorKind(result.error()), row.kind);
  }
  // 8u * 1024 * 1024 is 8388608 bytes, the largest reply body the client accepts by default.
  EXPECT_EQ(PennaloApiV3::Settings().maxReplyBytes, 8u * 1024 * 1024);
  EXPECT_EQ(PennaloApiV3::Settings().deadline, std::chrono::milliseconds(30000));
}

}  // namespace
}  // namespace pennalo
