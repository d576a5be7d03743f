// pennalo-devserver as a black box: the bundle's binary runs on free loopback
// ports with a temporary state directory, and a plain libsoup client that
// trusts the development CA talks to it.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "constants/build_config.h"
#include "isolated_environment.h"

namespace pennalo {
namespace {

using Json = nlohmann::ordered_json;
using Headers = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// Every API URL is the origin followed by this path and an endpoint.
const std::string kApiPath = "/api/pennalo/v3/index.php";

// The outcome of one request. status stays 0 when no HTTP reply arrived, and transportError then
// holds the reason.
struct Reply {
  unsigned status = 0;
  std::string body;
  Headers headers;
  std::string transportError;  // non-empty when no reply arrived

  // Parsing never throws: a body that is not JSON gives a discarded value, which tests check with
  // is_discarded and which matches no expected object.
  Json json() const { return Json::parse(body, nullptr, /*allow_exceptions=*/false); }
};

// A libsoup client trusting only the development CA; never follows redirects.
class Client {
 public:
  // The CA file named by PENNALO_DEV_CA becomes the session's TLS database, so the devserver's
  // certificate is checked against it.
  Client() {
    GError* error = nullptr;
    database_ = g_tls_file_database_new(PENNALO_DEV_CA, &error);
    if (database_ == nullptr) {
      ADD_FAILURE() << "cannot read the dev CA: " << error->message;
      g_error_free(error);
    }
    // The 30-second timeout makes a hung server fail the request instead of blocking the test run;
    // the 400 ms delay fault stays well below it.
    session_ = soup_session_new_with_options("tls-database", database_, "timeout", 30u, nullptr);
  }
  ~Client() {
    g_object_unref(session_);
    if (database_ != nullptr) g_object_unref(database_);
  }

  // Sends the request synchronously. Given headers replace any header of the same name. A body is
  // attached only when it is non-empty, so GET requests carry none.
  Reply send(const std::string& method, const std::string& url, const Headers& headers = {},
             const std::string& body = "", const char* contentType = "application/json") {
    Reply reply;
    SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
    if (msg == nullptr) {
      reply.transportError = "bad url " + url;
      return reply;
    }
    // Without following redirects, a 303 and its Location header reach the test unchanged.
    soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
    for (const auto& [name, value] : headers)
      soup_message_headers_replace(soup_message_get_request_headers(msg), name.c_str(),
                                   value.c_str());
    if (!body.empty()) {
      GBytes* bytes = g_bytes_new(body.data(), body.size());
      soup_message_set_request_body_from_bytes(msg, contentType, bytes);
      g_bytes_unref(bytes);
    }
    GError* error = nullptr;
    // Blocks until the whole body is read. A null result means no HTTP reply at all (refused,
    // dropped or failed TLS), and the status is then left at 0.
    GBytes* received = soup_session_send_and_read(session_, msg, nullptr, &error);
    if (received == nullptr) {
      reply.transportError = error ? error->message : "no reply";
      if (error) g_error_free(error);
    } else {
      reply.status = soup_message_get_status(msg);
      gsize size = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(received, &size));
      // The data pointer may be null for an empty body, so the body falls back to an empty string.
      reply.body.assign(data ? data : "", size);
      g_bytes_unref(received);
      SoupMessageHeadersIter it;
      const char *name, *value;
      soup_message_headers_iter_init(&it, soup_message_get_response_headers(msg));
      while (soup_message_headers_iter_next(&it, &name, &value)) reply.headers[name] = value;
    }
    g_object_unref(msg);
    return reply;
  }

 private:
  GTlsDatabase* database_ = nullptr;
  SoupSession* session_ = nullptr;
};

// One devserver process on free ports; stopped with SIGTERM when destroyed.
class DevServer {
 public:
  // Port 0 lets the system choose free ports. The chosen ports are learned from the process's
  // first output line, so the constructor returns only once both servers listen.
  explicit DevServer(fs::path stateDir, std::vector<std::string> extraArgs = {})
      : stateDir_(std::move(stateDir)) {
    std::vector<std::string> args = {PENNALO_DEVSERVER_EXE, "--port", "0",
                                     "--moodle-port",       "0",      "--state-dir",
                                     stateDir_.string(),    "--quiet"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Only stdout is piped, because it carries the ready line; stderr goes to the test's own
    // stderr.
    process_ = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    if (process_ == nullptr) {
      ADD_FAILURE() << "cannot start the devserver: " << error->message;
      g_error_free(error);
      return;
    }
    // The first line announces the ports once both servers listen.
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    // Blocks until the server prints its first line, and returns null if the process exits first.
    gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    // Both ports must be parsed. Otherwise they stay 0, the failure is recorded and later requests
    // go to port 0.
    if (line == nullptr || std::sscanf(line, "pennalo-devserver ready api-port=%u moodle-port=%u",
                                       &apiPort_, &moodlePort_) != 2) {
      ADD_FAILURE() << "the devserver did not report ready: " << (line ? line : "(exited)");
    }
    g_free(line);
  }

  ~DevServer() { stop(); }

  // Sends SIGTERM, waits, and expects a normal exit with status 0, so a crash during shutdown
  // fails the test. A null process_ makes a second call do nothing.
  void stop() {
    if (process_ == nullptr) return;
    g_subprocess_send_signal(process_, SIGTERM);
    g_subprocess_wait(process_, nullptr, nullptr);
    EXPECT_TRUE(g_subprocess_get_if_exited(process_));
    EXPECT_EQ(g_subprocess_get_exit_status(process_), 0);
    g_object_unref(process_);
    process_ = nullptr;
  }

  unsigned apiPort() const { return apiPort_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(apiPort_); }
  std::string api(const std::string& endpoint) const { return origin() + kApiPath + endpoint; }
  std::string moodle(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(moodlePort_) + path;
  }
  const fs::path& stateDir() const { return stateDir_; }

 private:
  fs::path stateDir_;
  GSubprocess* process_ = nullptr;
  unsigned apiPort_ = 0;
  unsigned moodlePort_ = 0;
};

// The PNA header carries the client key; API requests without it are refused with 403.
Headers withKey(Headers extra = {}) {
  extra["PNA"] = build_config::kClientKey;
  return extra;
}

// A bearer token together with the client key, as the authenticated endpoints expect.
Headers withToken(const std::string& token) {
  return withKey({{"Authorization", "Bearer " + token}});
}

// Decodes into a byte string, so binary content can be checked by its leading bytes.
std::string decodeBase64(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string out(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return out;
}

// The eight-byte PNG signature, used to recognise images by their content rather than by their
// headers.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// A Friday, so the next three school days cross a weekend.
constexpr const char* kFriday = "2024-05-17";

class DevserverTest : public ::testing::Test {
 protected:
  // One server serves the whole suite, fixed to a Friday through --today so dated replies are
  // predictable. Because it is shared, tests register their own tokens and remove the faults they
  // add.
  static void SetUpTestSuite() {
    server_ = new DevServer(testing::freshDirectory("state"), {"--today", kFriday});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  const DevServer& server() const { return *server_; }

  // Registers an account and returns its token, or an empty string when the reply has none.
  std::string registerAccount(const std::string& username,
                              const std::string& password = "pennalo-demo") {
    Reply r = client_.send("POST", server().api("/user/register"), withKey(),
                           Json{{"username", username}, {"password", password}}.dump());
    EXPECT_EQ(r.status, 200u) << r.body;
    return r.json().value("token", "");
  }

  Client client_;
  static DevServer* server_;
};

DevServer* DevserverTest::server_ = nullptr;

// No key, a wrong key, and the right key with one extra character are all refused, so only an
// exact key passes. With the right key but no token the reply is 401, not 403.
TEST_F(DevserverTest, RefusesApiRequestsWithoutTheClientKey) {
  const std::string wrongKey(50, 'x');
  for (const Headers& headers : {Headers{}, Headers{{"PNA", wrongKey}},
                                 Headers{{"PNA", std::string(build_config::kClientKey) + "x"}}}) {
    Reply r = client_.send("POST", server().api("/user/register"), headers,
                           R"({"username":"lena.berger","password":"pennalo-demo"})");
    EXPECT_EQ(r.status, 403u);
    EXPECT_EQ(r.json(), (Json{{"error", "Unbekannter Client."}}));
  }
  Reply withRightKey = client_.send("GET", server().api("/user/login"), withKey());
  EXPECT_EQ(withRightKey.status, 401u);
}

// A wrong password, a username in different case and an unknown user all get the same 401 reply.
TEST_F(DevserverTest, RegistersTheDemoStudentAndSignsInWithTheToken) {
  struct {
    const char* username;
    const char* password;
  } wrong[] = {{"lena.berger", "falsch"}, {"Lena.Berger", "pennalo-demo"}, {"nobody", "x"}};
  for (const auto& c : wrong) {
    Reply r = client_.send("POST", server().api("/user/register"), withKey(),
                           Json{{"username", c.username}, {"password", c.password}}.dump());
    EXPECT_EQ(r.status, 401u) << c.username;
    EXPECT_EQ(r.json(), (Json{{"error", "Unbekannte Anmeldedaten."}})) << c.username;
  }

  Reply reg = client_.send("POST", server().api("/user/register"), withKey(),
                           R"({"username":"lena.berger","password":"pennalo-demo"})");
  ASSERT_EQ(reg.status, 200u);
  Json result = reg.json();
  ASSERT_TRUE(result["token"].is_string());
  EXPECT_EQ(result["untisRequired"], false);
  EXPECT_TRUE(result["moodleRequired"].is_boolean());

  Reply login = client_.send("GET", server().api("/user/login"),
                             withToken(result["token"].get<std::string>()));
  ASSERT_EQ(login.status, 200u);
  Json user = login.json();
  EXPECT_EQ(user["username"], "lena.berger");
  EXPECT_EQ(user["klasse"]["name"], "JS1");
  EXPECT_EQ(user["untisRequired"], false);
  EXPECT_FALSE(user["personal_subjects"].empty());
  EXPECT_TRUE(user["message"].is_string());
  // The login reply describes the user but never echoes the token.
  EXPECT_FALSE(user.contains("token"));

  // An unknown token and an empty bearer token are refused alike.
  for (const std::string& token : {std::string("unknown-token"), std::string()}) {
    Reply r = client_.send("GET", server().api("/user/login"), withToken(token));
    EXPECT_EQ(r.status, 401u);
    EXPECT_EQ(r.json(), (Json{{"message", "Unauthenticated."}}));
  }
}

// Each endpoint must answer 200 with a JSON object that holds at least the listed keys; extra keys
// are allowed.
TEST_F(DevserverTest, FeatureEndpointsAnswerWithTheirShapes) {
  std::string token = registerAccount("tim.kaiser");  // Moodle is linked for him from the start
  struct {
    const char* endpoint;
    std::vector<const char*> keys;
  } cases[] = {
      {"/user/login",
       {"name", "username", "klasse", "untisRequired", "teachers", "subjects", "personal_subjects",
        "rooms", "message"}},
      {"/stundenplan", {"montag", "dienstag", "mittwoch", "donnerstag", "freitag"}},
      {"/vertretungsplan", {"cached", "stand", "tag1", "tag2", "tag3"}},
      {"/termine", {"data"}},
      {"/moodle/courses?web=1", {"courses"}},
      {"/moodle/cookie", {"cookie"}},
      {"/moodle/avatar", {"avatar"}},
  };
  for (const auto& c : cases) {
    Reply r = client_.send("GET", server().api(c.endpoint), withToken(token));
    ASSERT_EQ(r.status, 200u) << c.endpoint << ": " << r.body;
    EXPECT_TRUE(r.headers["Content-Type"].starts_with("application/json")) << c.endpoint;
    Json body = r.json();
    ASSERT_TRUE(body.is_object()) << c.endpoint;
    for (const char* key : c.keys) EXPECT_TRUE(body.contains(key)) << c.endpoint << " " << key;
  }

  Json avatar = client_.send("GET", server().api("/moodle/avatar"), withToken(token)).json();
  EXPECT_TRUE(decodeBase64(avatar["avatar"]).starts_with(kPngSignature));

  Json courses =
      client_.send("GET", server().api("/moodle/courses?web=1"), withToken(token)).json();
  ASSERT_FALSE(courses["courses"].empty());
  for (const Json& course : courses["courses"]) {
    EXPECT_TRUE(decodeBase64(course["courseImage"]).starts_with(kPngSignature));
    // A course's view URL points at the Moodle port, not at the API port.
    EXPECT_EQ(course["viewUrl"], server().moodle("/moodle/course/view.php?id=" +
                                                 std::to_string(course["id"].get<int>())));
    // Thumbnails are plain pictures: no key, no token.
    Reply thumb = client_.send(
        "GET",
        server().api("/moodle/thumbnail/" + std::to_string(course["id"].get<int>()) + ".png"));
    // The thumbnail request carries no key and no token, yet it must still succeed.
    EXPECT_EQ(thumb.status, 200u);
    EXPECT_TRUE(thumb.body.starts_with(kPngSignature));
  }
  // An unknown course id has no thumbnail.
  EXPECT_EQ(client_.send("GET", server().api("/moodle/thumbnail/999999.png")).status, 404u);

  Json events = client_.send("GET", server().api("/termine"), withToken(token)).json();
  std::set<std::string> types;
  for (const Json& e : events["data"]) types.insert(e["typ"].get<std::string>());
  // All three event types must appear among the events at least once.
  for (const char* typ : {"klassenarbeit", "terminblocker", "oeffentlich"})
    EXPECT_TRUE(types.count(typ)) << typ;
}

// With today set to Friday 2024-05-17, tag1 is that Friday. tag2 and tag3 skip the weekend and
// fall on Monday the 20th and Tuesday the 21st.
TEST_F(DevserverTest, PlanAndTimetableFollowTheSchoolDaysFromToday) {
  std::string token = registerAccount("lena.berger");
  Json user = client_.send("GET", server().api("/user/login"), withToken(token)).json();
  std::set<std::string> personal;
  for (const Json& s : user["personal_subjects"]) personal.insert(s["name"].get<std::string>());

  Json plan = client_.send("GET", server().api("/vertretungsplan"), withToken(token)).json();
  struct {
    const char* tag;
    const char* datum;
    const char* tagName;
  } days[] = {{"tag1", "17.05.2024", "Freitag"},
              {"tag2", "20.05.2024", "Montag"},
              {"tag3", "21.05.2024", "Dienstag"}};
  // Counts plan entries inside and outside the student's personal subjects.
  int own = 0, others = 0;
  for (const auto& d : days) {
    EXPECT_EQ(plan[d.tag]["datum"], d.datum);
    EXPECT_EQ(plan[d.tag]["tagName"], d.tagName);
    for (const Json& entry : plan[d.tag]["vertretungen"]) {
      EXPECT_EQ(entry["datum"], d.datum);
      (personal.count(entry["fach"].get<std::string>()) ? own : others)++;
    }
  }
  // Entries in and outside the student's subjects, so the filter shows.
  EXPECT_GT(own, 0);
  EXPECT_GT(others, 0);

  Json week = client_.send("GET", server().api("/stundenplan"), withToken(token)).json();
  ASSERT_FALSE(week["montag"].empty());
  // The timetable covers the week that holds today: Monday the 13th to Friday the 17th.
  EXPECT_TRUE(week["montag"][0]["startDateTime"].get<std::string>().starts_with("2024-05-13 "));
  EXPECT_TRUE(week["freitag"][0]["startDateTime"].get<std::string>().starts_with("2024-05-17 "));
}

// Both designs must be PDFs and must differ. With base64=true the PDF comes back base64-encoded in
// the body.
TEST_F(DevserverTest, TimetablePdfComesInBothDesigns) {
  std::string token = registerAccount("tim.kaiser");
  Reply light = client_.send("GET", server().api("/stundenplan/pdf?dark=false&base64=false"),
                             withToken(token));
  Reply dark = client_.send("GET", server().api("/stundenplan/pdf?dark=true&base64=false"),
                            withToken(token));
  for (const Reply* r : {&light, &dark}) {
    ASSERT_EQ(r->status, 200u);
    EXPECT_EQ(r->headers.at("Content-Type"), "application/pdf");
    EXPECT_TRUE(r->body.starts_with("%PDF"));
  }
  EXPECT_NE(light.body, dark.body);
  Reply encoded =
      client_.send("GET", server().api("/stundenplan/pdf?dark=true&base64=true"), withToken(token));
  EXPECT_TRUE(decodeBase64(encoded.body).starts_with("%PDF"));
}

// This account needs Untis: the timetable answers 401 until the Untis sign-in succeeds, and the
// same token then works.
TEST_F(DevserverTest, UntisSignInLinksTheAccount) {
  Reply reg = client_.send("POST", server().api("/user/register"), withKey(),
                           R"({"username":"mia.vogel","password":"pennalo-demo"})");
  ASSERT_EQ(reg.status, 200u);
  EXPECT_EQ(reg.json()["untisRequired"], true);
  std::string token = reg.json()["token"];

  Reply before = client_.send("GET", server().api("/stundenplan"), withToken(token));
  EXPECT_EQ(before.status, 401u);
  EXPECT_EQ(before.json(), (Json{{"error", "Unbekannte Anmeldedaten."}}));
  EXPECT_EQ(
      client_.send("GET", server().api("/user/login"), withToken(token)).json()["untisRequired"],
      true);

  // No token: the Untis sign-in names its account in the body.
  Reply wrong = client_.send("POST", server().api("/user/untis/login"), withKey(),
                             R"({"username":"mia.vogel","password":"falsch"})");
  // A wrong Untis password is still answered with 200; the failure is only in the success field.
  EXPECT_EQ(wrong.status, 200u);
  EXPECT_EQ(wrong.json(), (Json{{"success", false}}));
  Reply right = client_.send("POST", server().api("/user/untis/login"), withKey(),
                             R"({"username":"mia.vogel","password":"untis-demo"})");
  EXPECT_EQ(right.json(), (Json{{"success", true}}));

  EXPECT_EQ(
      client_.send("GET", server().api("/user/login"), withToken(token)).json()["untisRequired"],
      false);
  EXPECT_EQ(client_.send("GET", server().api("/stundenplan"), withToken(token)).status, 200u);
}

// A known legacy token is exchanged for a new token that signs in. An unknown one gets status 200
// with the Unauthenticated message.
TEST_F(DevserverTest, MigratesDemoLegacyTokens) {
  Reply known = client_.send("POST", server().api("/user/migrate"), withKey(),
                             R"({"token":"pennalo-v2-tim-demo"})");
  ASSERT_EQ(known.status, 200u);
  Json result = known.json();
  EXPECT_EQ(result["username"], "tim.kaiser");
  Reply login = client_.send("GET", server().api("/user/login"), withToken(result["token"]));
  EXPECT_EQ(login.status, 200u);

  Reply unknown = client_.send("POST", server().api("/user/migrate"), withKey(),
                               R"({"token":"pennalo-v2-expired"})");
  EXPECT_EQ(unknown.status, 200u);
  EXPECT_EQ(unknown.json(), (Json{{"message", "Unauthenticated."}}));
}

TEST_F(DevserverTest, MoodleNeedsCredentialsUntilTheyAreSaved) {
  // Lena's Moodle credentials are not saved at the start; nothing else in
  // this suite saves them.
  std::string token = registerAccount("lena.berger");
  for (const char* endpoint : {"/moodle/courses?web=1", "/moodle/cookie", "/moodle/avatar"}) {
    Reply r = client_.send("GET", server().api(endpoint), withToken(token));
    EXPECT_NE(r.status, 200u) << endpoint;
    // Each Moodle endpoint answers with a non-200 status and the missing_moodle_credentials flag.
    EXPECT_EQ(r.json(), (Json{{"missing_moodle_credentials", true}})) << endpoint;
  }
  Reply wrong = client_.send("POST", server().api("/moodle/login"), withToken(token),
                             R"({"username":"lena.berger","password":"falsch"})");
  EXPECT_EQ(wrong.status, 401u);
  EXPECT_EQ(wrong.json(), (Json{{"error", "Unbekannte Anmeldedaten."}}));
  Reply right = client_.send("POST", server().api("/moodle/login"), withToken(token),
                             R"({"username":"lena.berger","password":"moodle-demo"})");
  // The credentials stay saved on the shared server for the rest of the run.
  EXPECT_EQ(right.status, 200u);
  EXPECT_EQ(client_.send("GET", server().api("/moodle/courses?web=1"), withToken(token)).status,
            200u);
}

// The admin endpoint needs no key and no token. POST adds a rule, GET lists the rules and DELETE
// removes them all.
TEST_F(DevserverTest, FaultSwitchesOfTheAdminEndpoint) {
  std::string token = registerAccount("tim.kaiser");
  const std::string admin = server().origin() + "/__admin/fault";
  auto addFault = [&](const Json& rule) {
    Reply r = client_.send("POST", admin, {}, rule.dump());
    ASSERT_EQ(r.status, 200u) << r.body;
  };

  // A status fault bound to /termine, so other endpoints keep answering normally.
  addFault({{"kind", "status"},
            {"status", 503},
            {"body", {{"error", "Der Korvin-Server ist derzeit nicht erreichbar."}}},
            {"path", "/termine"}});
  Reply faulted = client_.send("GET", server().api("/termine"), withToken(token));
  EXPECT_EQ(faulted.status, 503u);
  EXPECT_EQ(faulted.json(), (Json{{"error", "Der Korvin-Server ist derzeit nicht erreichbar."}}));
  EXPECT_EQ(client_.send("GET", server().api("/vertretungsplan"), withToken(token)).status, 200u);
  EXPECT_EQ(client_.send("GET", admin).json()["faults"].size(), 1u);
  EXPECT_EQ(client_.send("DELETE", admin).status, 200u);
  EXPECT_EQ(client_.send("GET", server().api("/termine"), withToken(token)).status, 200u);

  // times 1 makes a rule apply once: the next request is served normally again.
  addFault({{"kind", "malformed_json"}, {"times", 1}});
  Reply malformed = client_.send("GET", server().api("/termine"), withToken(token));
  EXPECT_EQ(malformed.status, 200u);
  EXPECT_TRUE(malformed.json().is_discarded());
  EXPECT_EQ(client_.send("GET", server().api("/termine"), withToken(token)).status, 200u);

  // Rejects the given token once, as if it were unknown.
  addFault({{"kind", "reject_token"}, {"token", token}, {"times", 1}});
  Reply rejected = client_.send("GET", server().api("/termine"), withToken(token));
  EXPECT_EQ(rejected.status, 401u);
  EXPECT_EQ(rejected.json(), (Json{{"message", "Unauthenticated."}}));

  addFault({{"kind", "delay"}, {"ms", 400}, {"times", 1}});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client_.send("GET", server().api("/termine"), withToken(token)).status, 200u);
  // The steady clock measures the wait, so changes to the system clock cannot affect it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));

  addFault({{"kind", "drop"}, {"times", 1}});
  // The dropped connection gives no reply at all, so status stays 0 and transportError is set.
  Client fresh;  // a new connection, so the client has no reason to retry
  Reply dropped = fresh.send("GET", server().api("/termine"), withToken(token));
  EXPECT_EQ(dropped.status, 0u);
  EXPECT_FALSE(dropped.transportError.empty());

  // A status outside the HTTP range is refused with 400, and the error names the status field.
  Reply invalid = client_.send("POST", admin, {}, R"({"kind":"status","status":42})");
  EXPECT_EQ(invalid.status, 400u);
  EXPECT_NE(invalid.json()["error"].get<std::string>().find("status"), std::string::npos);
  // Removes any rule still present, so later tests on the shared server start with no faults.
  client_.send("DELETE", admin);
}

// Without a valid MoodleSession cookie, the Moodle site redirects with 303 to its login page.
TEST_F(DevserverTest, MoodleSiteNeedsTheSessionCookie) {
  std::string token = registerAccount("tim.kaiser");
  const std::string coursePage = server().moodle("/moodle/course/view.php?id=201");
  for (const Headers& headers : {Headers{}, Headers{{"Cookie", "MoodleSession=not-a-session"}}}) {
    Reply r = client_.send("GET", coursePage, headers);
    EXPECT_EQ(r.status, 303u);
    EXPECT_NE(r.headers["Location"].find("/moodle/login/index.php"), std::string::npos);
  }

  std::string cookie =
      client_.send("GET", server().api("/moodle/cookie"), withToken(token)).json()["cookie"];
  // The session cookie sits among other cookies, so the server must pick it out by name.
  Headers session = {{"Cookie", "other=1; MoodleSession=" + cookie}};
  Reply page = client_.send("GET", coursePage, session);
  ASSERT_EQ(page.status, 200u);
  EXPECT_NE(page.body.find("Mathematik 10b"), std::string::npos);
  // The course page is also served without the /moodle prefix.
  EXPECT_EQ(client_.send("GET", server().moodle("/course/view.php?id=201"), session).status, 200u);
  EXPECT_EQ(client_.send("GET", server().moodle("/moodle/course/view.php?id=101"), session).status,
            404u);  // not his course

  struct {
    const char* path;
    const char* prefix;
  } files[] = {{"/moodle/pluginfile.php/201/Arbeitsblatt_M-10b.pdf", "%PDF"},
               {"/moodle/pluginfile.php/201/Hinweise_M-10b.txt", "Hinweise zum Kurs"}};
  // Files come as attachments, and Content-Length must equal the size of the body.
  for (const auto& f : files) {
    Reply file = client_.send("GET", server().moodle(f.path), session);
    ASSERT_EQ(file.status, 200u) << f.path;
    EXPECT_TRUE(file.body.starts_with(f.prefix)) << f.path;
    EXPECT_TRUE(file.headers["Content-Disposition"].starts_with("attachment; filename="));
    EXPECT_EQ(file.headers["Content-Length"], std::to_string(file.body.size()));
  }
}

TEST_F(DevserverTest, CollectsCrashEnvelopesWithTheDsnKey) {
  // https://KEY@host:port/ID
  std::string dsn = build_config::kCrashDsn;
  std::string key = dsn.substr(8, dsn.find('@') - 8);
  std::string project = dsn.substr(dsn.find_last_of('/') + 1);
  const std::string url = server().origin() + "/api/" + project + "/envelope/";
  const std::string envelope =
      "{\"event_id\":\"0123456789abcdef0123456789abcdef\"}\n{\"type\":\"event\"}\n{\"message\":"
      "\"x\"}\n";
  fs::path crashDir = server().stateDir() / "crash";
  // Counts the files in the crash directory; a refused envelope must leave none.
  auto count = [&]() { return std::distance(fs::directory_iterator(crashDir), {}); };

  Reply wrong =
      client_.send("POST", url, {{"X-Crash-Auth", "Pennalo crash_version=1, crash_key=wrong"}},
                   envelope, "application/x-crash-envelope");
  EXPECT_EQ(wrong.status, 401u);
  EXPECT_EQ(count(), 0);

  Reply stored = client_.send(
      "POST", url,
      {{"X-Crash-Auth", "Pennalo crash_version=1, crash_client=pennalo/test, crash_key=" + key}},
      envelope, "application/x-crash-envelope");
  EXPECT_EQ(stored.status, 200u);
  EXPECT_EQ(stored.json()["id"], "0123456789abcdef0123456789abcdef");
  // An accepted envelope is stored byte for byte in a single file that only its owner can read and
  // write.
  ASSERT_EQ(count(), 1);
  fs::path file = fs::directory_iterator(crashDir)->path();
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), envelope);
  // Masking with perms::all ignores the setuid, setgid and sticky bits.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DevserverTest, MakersSiteServesItsPages) {
  for (const char* path : {"/site/datenschutz", "/site/pennalo/datenschutz.html",
                           "/site/nutzungsbedingungen", "/site/pennalo/nutzungsbedingungen.html",
                           "/site/intranet/linuxmuster-default/", "/site/schule/"}) {
    Reply r = client_.send("GET", server().origin() + path);
    EXPECT_EQ(r.status, 200u) << path;
    EXPECT_TRUE(r.headers["Content-Type"].starts_with("text/html")) << path;
  }
  EXPECT_TRUE(
      client_.send("GET", server().origin() + "/site/kontakt.png").body.starts_with(kPngSignature));
  // Paths under the site that are not its pages answer 404.
  EXPECT_EQ(client_.send("GET", server().origin() + "/site/videos/state.json").status, 404u);
}

// Returns a loopback port that nothing listens on (bound, then released).
unsigned unusedPort() {
  // Binding to port 0 lets the kernel choose a free port. The socket is closed again, so nothing
  // listens there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Runs the devserver binary with the given arguments, its stderr silenced, and returns its exit
// status, or -1 if it could not start.
int runDevserver(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {PENNALO_DEVSERVER_EXE};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GSubprocess* p = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDERR_SILENCE, nullptr);
  if (p == nullptr) return -1;
  g_subprocess_wait(p, nullptr, nullptr);
  int status = g_subprocess_get_exit_status(p);
  g_object_unref(p);
  return status;
}

// --check-ready exits with 0 when a devserver answers on the port and 1 when none does; an invalid
// port argument exits with 2.
TEST(DevserverProcessTest, CheckReadyTellsWhetherADevserverAnswers) {
  DevServer running(testing::freshDirectory("state"));
  EXPECT_EQ(runDevserver({"--check-ready", "--port", std::to_string(running.apiPort())}), 0);
  EXPECT_EQ(runDevserver({"--check-ready", "--port", std::to_string(unusedPort())}), 1);
  EXPECT_EQ(runDevserver({"--port", "not-a-port"}), 2);
}

// Fault flags on the command line act like a status rule added through the admin endpoint, from
// the first request on.
TEST(DevserverProcessTest, FaultFlagsApplyFromTheStart) {
  DevServer server(testing::freshDirectory("state"),
                   {"--fault-status", "500", "--fault-body", R"({"error":"Unreachable"})",
                    "--fault-path", "/termine"});
  Client client;
  Reply reg = client.send("POST", server.api("/user/register"), withKey(),
                          R"({"username":"tim.kaiser","password":"pennalo-demo"})");
  std::string token = reg.json()["token"];
  Reply faulted = client.send("GET", server.api("/termine"), withToken(token));
  EXPECT_EQ(faulted.status, 500u);
  EXPECT_EQ(faulted.json(), (Json{{"error", "Unreachable"}}));
  EXPECT_EQ(client.send("GET", server.api("/vertretungsplan"), withToken(token)).status, 200u);
}

TEST(DevserverProcessTest, TokensAndLinksSurviveARestartWithoutBeingStoredInTheClear) {
  fs::path state = testing::freshDirectory("state");
  std::string token;
  {
    DevServer first(state);
    Client client;
    token = client
                .send("POST", first.api("/user/register"), withKey(),
                      R"({"username":"mia.vogel","password":"pennalo-demo"})")
                .json()["token"];
    client.send("POST", first.api("/user/untis/login"), withKey(),
                R"({"username":"mia.vogel","password":"untis-demo"})");
  }
  std::ifstream in(state / "state.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find(token), std::string::npos);
  EXPECT_EQ(text.str().find("untis-demo"), std::string::npos);
  EXPECT_EQ(fs::status(state / "state.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  DevServer second(state);
  Client client;
  Reply login = client.send("GET", second.api("/user/login"), withToken(token));
  ASSERT_EQ(login.status, 200u);
  EXPECT_EQ(login.json()["untisRequired"], false);
}

}  // namespace
}  // namespace pennalo
