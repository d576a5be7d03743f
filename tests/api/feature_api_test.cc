// The feature API objects over a loopback server: a table of status and body
// against the result each call yields, and 200 replies of the wrong shape,
// which raise a parse error naming the key.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/api/moodle_api.h"
#include "data/api/termin_api.h"
#include "data/api/untis_api.h"
#include "data/api/user_api.h"
#include "data/api/vertretungsplan_api.h"
#include "error_kind.h"
#include "isolated_environment.h"
#include "run_task.h"
#include "test_servers.h"

namespace pennalo {
namespace {

using testing::CannedReply;
using testing::devCertDir;
using testing::errorKind;
using testing::jsonReply;
using testing::readFileBytes;
using testing::runTask;

// Both baseUrl and each server route start with this path, so a route is kApiPath followed by the
// case's endpoint.
constexpr const char* kApiPath = "/api/pennalo/v3/index.php";

// The body has no token, so the "ok:max/tok" case shows that login puts the token it was called
// with into the result.
const char* kUser = R"({"name":"Max Muster","username":"max","untisRequired":false})";
const char* kPlan = R"({"cached":false,"stand":"heute",
  "tag1":{"tagName":"Montag","datum":"29.07.2024","text":"","vertretungen":[]},
  "tag2":{"tagName":"Dienstag","datum":"30.07.2024","text":"","vertretungen":[]},
  "tag3":{"tagName":"Mittwoch","datum":"31.07.2024","text":"","vertretungen":[]}})";

// Runs a call and describes its result: "ok:<detail>" or the error's kind.
template <class T>
std::string describe(async::Task<PennaloResult<T>> call,
                     std::function<std::string(const T&)> detail) {
  ::testing::internal::CaptureStdout();
  // The call's standard output is captured and thrown away to keep test logs quiet. A failure
  // yields only the error's kind, while success yields "ok:" plus whatever detail extracts.
  auto result = runTask(std::move(call));
  ::testing::internal::GetCapturedStdout();
  if (!result.success()) return errorKind(result.error());
  return "ok:" + detail(result.result());
}

// The client trusts only the pinned CA and has no Moodle URL or extra CA, since these calls go
// only to the API server.
class FeatureApiTest : public ::testing::Test {
 protected:
  static PennaloApiV3::Settings settingsFor(const std::string& origin) {
    PennaloApiV3::Settings s;
    s.baseUrl = origin + kApiPath;
    s.pinnedCertificate = readFileBytes(devCertDir() / "ca.pem");
    return s;
  }

  testing::TestServer server{devCertDir() / "server.pem", devCertDir() / "server.key"};
  PennaloApiV3 client{settingsFor(server.origin())};
};

// All cases run in order against one server. Several share a path, so each case relies on on()
// replacing the earlier reply for that route before its call is made.
TEST_F(FeatureApiTest, StatusAndBodyToResult) {
  struct Case {
    const char* path;
    CannedReply reply;
    std::function<std::string()> call;
    std::string expected;
  };
  UserApi user(client);
  UntisApi untis(client);
  VertretungsplanApi plan(client);
  TerminApi termine(client);
  MoodleApi moodle(client);
  auto login = [&] {
    return describe<PennaloUser>(user.login("tok"),
                                 [](const PennaloUser& u) { return u.username + "/" + u.token; });
  };
  auto pdf = [&] {
    return describe<std::vector<std::uint8_t>>(
        untis.getStundenplanPDF("tok", true),
        [](const auto& b) { return std::string(b.begin(), b.end()); });
  };
  auto cookie = [&] {
    return describe<std::optional<std::string>>(
        moodle.generateCookie("tok"), [](const auto& c) { return c ? *c : std::string("none"); });
  };
  // A generic lambda that ignores the result; it converts to any describe detail type, for cases
  // where only success matters.
  auto none = [](const auto&) { return std::string(); };
  CannedReply moved = testing::reply(302, "text/plain", "");
  moved.headers = {{"Location", "/elsewhere"}};
  // The mapping each case shows: a 401 becomes UnauthenticatedError, a JSON error message picks a
  // specific kind, a non-JSON or empty error body becomes UnknownServerResponseError, unparseable
  // 200 JSON becomes UnknownError, and a 302 is not followed but reported as
  // UnknownServerResponseError.
  const std::vector<Case> cases = {
      {"/user/login", jsonReply(200, kUser), login, "ok:max/tok"},
      {"/user/login", jsonReply(401, R"({"message":"Unauthenticated."})"), login,
       "UnauthenticatedError"},
      {"/user/login", jsonReply(500, R"({"error":"Untis funktioniert gerade nicht korrekt."})"),
       login, "UntisHasProblemsError"},
      {"/user/login", testing::reply(502, "text/html", "<h1>Bad Gateway</h1>"), login,
       "UnknownServerResponseError"},
      {"/user/login", testing::reply(500, "text/plain", ""), login, "UnknownServerResponseError"},
      {"/user/login", jsonReply(200, "{kaputt"), login, "UnknownError"},
      {"/user/login", moved, login, "UnknownServerResponseError"},
      {"/user/register",
       jsonReply(200, R"({"token":"neu","moodleRequired":true,"untisRequired":true})"),
       [&] {
         // Only untisRequired is shown; moodleRequired is true in the reply but does not affect
         // the expected string.
         return describe<RegisterResult>(user.register_("max", "pw"), [](const RegisterResult& r) {
           return r.token + (r.untisRequired ? "/untis" : "");
         });
       },
       "ok:neu/untis"},
      {"/user/register", jsonReply(400, R"({"error":"Unbekannte Anmeldedaten."})"),
       [&] { return describe<RegisterResult>(user.register_("max", "pw"), none); },
       "UnknownCredentialsError"},
      {"/user/migrate", jsonReply(200, R"({"message":"Unauthenticated."})"),
       [&] {
         // A 200 reply that carries the "Unauthenticated." message yields an empty optional rather
         // than an error. The 401 case below is what yields UnauthenticatedError.
         return describe<std::optional<MigrationResult>>(
             user.migrateToken("alt"), [](const auto& m) { return m ? m->username : "none"; });
       },
       "ok:none"},
      {"/user/migrate", jsonReply(200, R"({"username":"max","token":"v3"})"),
       [&] {
         return describe<std::optional<MigrationResult>>(
             user.migrateToken("alt"), [](const auto& m) { return m ? m->token : "none"; });
       },
       "ok:v3"},
      {"/user/migrate", jsonReply(401, R"({"message":"Unauthenticated."})"),
       [&] { return describe<std::optional<MigrationResult>>(user.migrateToken("alt"), none); },
       "UnauthenticatedError"},
      {"/user/untis/login", jsonReply(200, R"({"success":false})"),
       [&] {
         // The false success flag comes back as a value, not an error.
         return describe<bool>(untis.login("max", "pw"),
                               [](bool ok) { return ok ? "true" : "false"; });
       },
       "ok:false"},
      {"/stundenplan",
       jsonReply(200, R"({"montag":[],"dienstag":[],"mittwoch":[],"donnerstag":[],"freitag":[]})"),
       [&] { return describe<StundenplanResult>(untis.getStundenplan("tok"), none); }, "ok:"},
      {"/stundenplan/pdf", testing::reply(200, "application/pdf", "%PDF-1.4 bytes"), pdf,
       "ok:%PDF-1.4 bytes"},
      {"/stundenplan/pdf", jsonReply(401, R"({"message":"Unauthenticated."})"), pdf,
       "UnauthenticatedError"},
      {"/stundenplan/pdf",
       testing::reply(500, "application/octet-stream", R"({"error":"Unbekannte Anmeldedaten."})"),
       pdf, "UnknownCredentialsError"},
      {"/stundenplan/pdf", testing::reply(500, "text/plain", "kaputt"), pdf,
       "UnknownServerResponseError"},
      {"/vertretungsplan", jsonReply(200, kPlan),
       [&] {
         // Only stand is checked; the three days in kPlan just have to parse.
         return describe<VertretungsplanResult>(plan.getVertretungsplan("tok"),
                                                [](const auto& p) { return p.stand; });
       },
       "ok:heute"},
      {"/vertretungsplan", jsonReply(401, R"({"message":"Unauthenticated."})"),
       [&] { return describe<VertretungsplanResult>(plan.getVertretungsplan("tok"), none); },
       "UnauthenticatedError"},
      {"/termine", jsonReply(503, R"({"error":"Der Korvin-Server ist derzeit nicht erreichbar."})"),
       [&] { return describe<TermineResult>(termine.getTermine("tok"), none); },
       "ServerUnreachableError"},
      {"/moodle/courses", jsonReply(403, R"({"missing_moodle_credentials":true})"),
       [&] { return describe<CoursesResult>(moodle.getCourses("tok"), none); },
       "MissingMoodleCredentiasError"},
      {"/moodle/login", testing::reply(200, "text/plain", ""),
       [&] { return describe<NoResult>(moodle.login("tok", "mu", "mp"), none); }, "ok:"},
      {"/moodle/login", jsonReply(401, R"({"error":"Unbekannte Anmeldedaten."})"),
       [&] { return describe<NoResult>(moodle.login("tok", "mu", "mp"), none); },
       "UnknownCredentialsError"},
      {"/moodle/cookie", jsonReply(200, R"({"cookie":null})"), cookie, "ok:none"},
      {"/moodle/cookie", jsonReply(200, R"({"cookie":"abc123"})"), cookie, "ok:abc123"},
      {"/moodle/avatar", jsonReply(200, R"({"avatar":"AQID"})"),
       [&] {
         // The four base64 characters "AQID" decode to 3 bytes, hence "ok:3B".
         return describe<std::vector<std::uint8_t>>(
             moodle.fetchUserAvatar("tok"),
             [](const auto& b) { return std::to_string(b.size()) + "B"; });
       },
       "ok:3B"},
  };
  // The trace names both the path and the expected result, so a failing row in the table can be
  // identified.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " -> " + c.expected);
    server.on(kApiPath + std::string(c.path), c.reply);
    EXPECT_EQ(c.call(), c.expected);
  }
}

// These 200 replies parse as JSON (or, for the text reply, are plain text) but lack a key or carry
// an unusable value. Unlike the "{kaputt" row above, which returns UnknownError, each of these
// must throw JsonParseError out of runTask with path() naming the key: "stand" when it is missing,
// "avatar" for a value that is not valid base64, and "" for a text body with no keys at all.
TEST_F(FeatureApiTest, WrongShapeOfA200ReplyNamesTheKey) {
  struct Case {
    const char* path;
    CannedReply reply;
    std::function<void()> call;
    const char* key;
  };
  UserApi user(client);
  UntisApi untis(client);
  VertretungsplanApi plan(client);
  MoodleApi moodle(client);
  const std::vector<Case> cases = {
      {"/user/untis/login", jsonReply(200, "{}"), [&] { runTask(untis.login("u", "p")); },
       "success"},
      {"/moodle/cookie", jsonReply(200, "{}"), [&] { runTask(moodle.generateCookie("t")); },
       "cookie"},
      {"/moodle/avatar", jsonReply(200, R"({"avatar":"***"})"),
       [&] { runTask(moodle.fetchUserAvatar("t")); }, "avatar"},
      {"/vertretungsplan", jsonReply(200, R"({"cached":true})"),
       [&] { runTask(plan.getVertretungsplan("t")); }, "stand"},
      {"/user/login", testing::reply(200, "text/plain", "hallo"), [&] { runTask(user.login("t")); },
       ""},
      {"/user/migrate", jsonReply(200, R"({"username":"max"})"),
       [&] { runTask(user.migrateToken("t")); }, "token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server.on(kApiPath + std::string(c.path), c.reply);
    try {
      c.call();
      // This is reached only if the call returned normally instead of throwing.
      ADD_FAILURE() << "no parse error";
    } catch (const JsonParseError& e) {
      EXPECT_EQ(e.path(), c.key) << e.what();
    }
  }
}

}  // namespace
}  // namespace pennalo
