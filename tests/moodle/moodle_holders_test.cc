// The Moodle holders over a real box store and a real HTTPS server on
// loopback: the course list (online, offline with and without a cached
// copy, missing credentials), the credentials form, the session cookie in
// the browser's cookie store, the avatar and the download dialog's flow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "data/state/moodle_avatar/moodle_avatar_cubit.h"
#include "data/state/moodle_cookie/moodle_cookie_cubit.h"
#include "data/state/moodle_courses/moodle_courses_cubit.h"
#include "data/state/moodle_credentials/moodle_credentials_cubit.h"
#include "data/state/moodle_downloader/moodle_downloader_cubit.h"
#include "data/state/user/user_cubit.h"
#include "journey_fixture.h"
#include "utils/base64.h"

namespace pennalo::journey {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Path prefix of the versioned API on the test server; every endpoint below is registered and
// counted under it.
constexpr const char* kApi = "/api/pennalo/v3/index.php";

// One course object in the form the server sends. It has fixed dates, an encoded image and a
// progress value, and shortName is the first three characters of the name.
std::string courseJson(int id, const std::string& name, const std::string& color) {
  return Json{{"id", id},
              {"fullName", name},
              {"shortName", name.substr(0, 3)},
              {"startDate", "2024-09-01T00:00:00.000Z"},
              {"endDate", "2025-07-31T00:00:00.000Z"},
              {"viewUrl", "https://moodle.example/course/view.php?id=" + std::to_string(id)},
              {"courseImage", "AQID"},
              {"mainColorHex", color},
              {"progress", 57}}
      .dump();
}

// Turns a courses state into a short label so recorded sequences can be compared with ElementsAre.
// A Downloaded label lists the full names in order, separated by commas, and an unmatched state
// gives "?".
std::string describeCourses(const MoodleCoursesState& s) {
  if (s.is<MoodleCoursesInitial>()) return "Initial";
  if (s.is<MoodleCoursesDownloading>()) return "Downloading";
  if (s.is<MoodleCoursesMissingCredentials>()) return "MissingCredentials";
  if (s.is<MoodleCoursesDownloadError>())
    return "Error(" + errorKind(s.as<MoodleCoursesDownloadError>().error) + ")";
  if (s.is<MoodleCoursesDownloaded>()) {
    std::string names;
    for (const auto& c : s.as<MoodleCoursesDownloaded>().courses)
      names += (names.empty() ? "" : ",") + c.fullName();
    return "Downloaded[" + names + "]";
  }
  return "?";
}

// Labels credentials states; the pre-filled username, the submittable flag and the failure's error
// kind are part of the label.
std::string describeCredentials(const MoodleCredentialsState& s) {
  if (s.is<MoodleCredentialsInitial>()) return "Initial";
  if (s.is<MoodleCredentialsSetUsername>())
    return "SetUsername(" + s.as<MoodleCredentialsSetUsername>().username + ")";
  if (s.is<MoodleCredentialsSubmittableChanged>())
    return std::string("Submittable(") +
           (s.as<MoodleCredentialsSubmittableChanged>().submittable ? "true" : "false") + ")";
  if (s.is<MoodleCredentialsSubmitting>()) return "Submitting";
  if (s.is<MoodleCredentialsSubmitSuccess>()) return "Success";
  if (s.is<MoodleCredentialsSubmitFailed>())
    return "Failed(" + errorKind(s.as<MoodleCredentialsSubmitFailed>().error) + ")";
  return "?";
}

// Labels cookie states; a Downloaded label carries the session cookie value.
std::string describeCookie(const MoodleCookieState& s) {
  if (s.is<MoodleCookieInitial>()) return "Initial";
  if (s.is<MoodleCookieDownloading>()) return "Downloading";
  if (s.is<MoodleCookieDownloaded>())
    return "Downloaded(" + s.as<MoodleCookieDownloaded>().cookie + ")";
  if (s.is<MoodleCookieDownloadError>())
    return "Error(" + errorKind(s.as<MoodleCookieDownloadError>().error) + ")";
  return "?";
}

// Labels avatar states and shows the downloaded bytes as text, so a test sees the decoded bytes
// and not the Base64 text.
std::string describeAvatar(const MoodleAvatarState& s) {
  if (s.is<MoodleAvatarInitial>()) return "Initial";
  if (s.is<MoodleAvatarDownloading>()) return "Downloading";
  if (s.is<MoodleAvatarDownloaded>()) {
    const auto& bytes = s.as<MoodleAvatarDownloaded>().avatar;
    return "Downloaded(" + std::string(bytes.begin(), bytes.end()) + ")";
  }
  if (s.is<MoodleAvatarDownloadFailed>()) return "Failed";
  return "?";
}

// Labels downloader states. Progress states use downloadProgressText, and Finished shows only the
// file name without its directory.
std::string describeDownloader(const MoodleDownloaderState& s) {
  if (s.is<MoodleDownloaderInitial>()) return "Initial";
  if (s.is<MoodleDownloaderFileDownloadAsked>())
    return "Asked(" + s.as<MoodleDownloaderFileDownloadAsked>().suggestedFilename + ")";
  if (s.is<MoodleDownloaderFileDownloadingStart>())
    return "Start(" + s.as<MoodleDownloaderFileDownloadingStart>().suggestedFilename + ")";
  if (s.is<MoodleDownloaderFileDownloadProgress>())
    return downloadProgressText(s.as<MoodleDownloaderFileDownloadProgress>().progress);
  if (s.is<MoodleDownloaderFinished>())
    return "Finished(" + s.as<MoodleDownloaderFinished>().file.filename().string() + ")";
  if (s.is<MoodleDownloaderError>())
    return "Error(" + errorKind(s.as<MoodleDownloaderError>().error) + ")";
  return "?";
}

// The browser's cookie store as the holders use it, recording each call.
class RecordingCookieStore : public platform::WebCookieStore {
 public:
  // Records the call and completes at once.
  async::Task<void> deleteAllCookies() override {
    calls.push_back("deleteAll");
    co_return;
  }
  // Records name, value, URL and path in one entry, so a test can check the exact cookie that was
  // set.
  async::Task<void> setCookie(std::string name, std::string value, std::string url,
                              std::string path) override {
    calls.push_back("set " + name + "=" + value + " " + url + " " + path);
    co_return;
  }
  std::vector<std::string> calls;
};

class MoodleHoldersTest : public JourneyFixture {
 protected:
  // Each endpoint handler returns the reply member as it is when the request arrives. A test
  // changes the server's answer by assigning to coursesReply_ or the others between calls. By
  // default the server lists two courses, login and cookie fetches succeed, and the avatar is
  // three bytes sent as Base64.
  MoodleHoldersTest() {
    storeAccount("tim");
    coursesReply_ =
        testing::jsonReply(200, "{\"courses\":[" + courseJson(7, "Mathematik 10b", "#a1b2c3") +
                                    "," + courseJson(9, "Physik 10b", "#00ff00") + "]}");
    server_.on(std::string(kApi) + "/moodle/courses",
               [this](const testing::RecordedRequest&) { return coursesReply_; });
    loginReply_ = testing::jsonReply(200, "{}");
    server_.on(std::string(kApi) + "/moodle/login",
               [this](const testing::RecordedRequest&) { return loginReply_; });
    cookieReply_ = testing::jsonReply(200, R"({"cookie":"sitzung-42"})");
    server_.on(std::string(kApi) + "/moodle/cookie",
               [this](const testing::RecordedRequest&) { return cookieReply_; });
    avatarReply_ = testing::jsonReply(
        200, "{\"avatar\":\"" + base64Encode(std::vector<std::uint8_t>{'P', 'N', 'G'}) + "\"}");
    server_.on(std::string(kApi) + "/moodle/avatar",
               [this](const testing::RecordedRequest&) { return avatarReply_; });
  }
  ~MoodleHoldersTest() override { pennalo::testing::waitUntilQuiet(); }

  // The holders in the order of the composition root.
  void create(Peer peer = Peer::server) {
    // Each holder takes references to holders created before it, so this order cannot be swapped.
    // The members are declared in the same order, so they are destroyed in reverse and no holder
    // outlives what it refers to.
    client_ = makeClient(peer);
    user_ = std::make_unique<UserCubit>(*storage_);
    courses_ = std::make_unique<MoodleCoursesCubit>(*client_, *user_, *storage_);
    credentials_ = std::make_unique<MoodleCredentialsCubit>(*client_, *user_, *courses_);
    cookie_ = std::make_unique<MoodleCookieCubit>(*client_, *user_, cookies_);
    avatar_ = std::make_unique<MoodleAvatarCubit>(*client_, *user_, *credentials_);
    downloader_ = std::make_unique<MoodleDownloaderCubit>(*client_, *cookie_);
  }

  // The signed-in user for the tests; its username is what the credentials form fills in.
  PennaloUser tim() {
    PennaloUser u;
    u.username = "tim";
    u.token = "tok-tim";
    u.name = "Tim Kaiser";
    return u;
  }

  // Counts recorded requests to one endpoint; each path comparison gives a bool that adds 0 or 1.
  std::size_t requestsTo(const std::string& endpoint) {
    std::size_t n = 0;
    for (const auto& r : server_.requests()) n += r.path == std::string(kApi) + endpoint;
    return n;
  }

  // Replies read by the handlers registered in the constructor; reassigning one changes the next
  // answer.
  testing::CannedReply coursesReply_, loginReply_, cookieReply_, avatarReply_;
  RecordingCookieStore cookies_;
  std::unique_ptr<PennaloApiV3> client_;
  std::unique_ptr<UserCubit> user_;
  std::unique_ptr<MoodleCoursesCubit> courses_;
  std::unique_ptr<MoodleCredentialsCubit> credentials_;
  std::unique_ptr<MoodleCookieCubit> cookie_;
  std::unique_ptr<MoodleAvatarCubit> avatar_;
  std::unique_ptr<MoodleDownloaderCubit> downloader_;
};

TEST_F(MoodleHoldersTest, SignInDownloadsAndCachesTheCoursesWithTheirColours) {
  create();
  Recorder<MoodleCoursesState> states(*courses_, describeCourses);
  // Signing in starts the course download by itself; the test calls nothing on the courses holder.
  await(user_->login(tim()));
  EXPECT_THAT(states.waitFor(2),
              ElementsAre("Downloading", "Downloaded[Mathematik 10b,Physik 10b]"));
  // Waits for all pending work before reading the cache, so any cache write that follows the
  // download has finished.
  pennalo::testing::waitUntilQuiet();
  auto cached = await(storage_->getCachedMoodleCourses(tim()));
  ASSERT_TRUE(cached);
  // "#a1b2c3" read as an opaque colour and written back in upper case.
  EXPECT_EQ(cached->moodleCourses()[0].mainColor().value(), 0xFFA1B2C3u);
  EXPECT_EQ(cached->toJson()["courses"][0]["mainColorHex"], "#A1B2C3");
}

TEST_F(MoodleHoldersTest, OfflineSignInTakesTheCacheWhenThereIsOne) {
  create();
  Recorder<MoodleCoursesState> states(*courses_, describeCourses);
  // No cached copy yet: the request goes out as in a normal sign-in.
  await(user_->login(tim(), true));
  EXPECT_THAT(states.waitFor(2),
              ElementsAre("Downloading", "Downloaded[Mathematik 10b,Physik 10b]"));
  // One request so far, made because no cached copy existed.
  EXPECT_EQ(requestsTo("/moodle/courses"), 1u);

  // Now the cache holds the list; the server would say something else.
  pennalo::testing::waitUntilQuiet();
  coursesReply_ = testing::jsonReply(200, R"({"courses":[]})");
  states.states.clear();
  await(user_->login(tim(), true));
  EXPECT_THAT(states.waitFor(2),
              ElementsAre("Downloading", "Downloaded[Mathematik 10b,Physik 10b]"));
  // Still one request: the offline sign-in took the cached two-course list and did not ask the
  // server, whose answer would now be empty.
  EXPECT_EQ(requestsTo("/moodle/courses"), 1u);

  // Online again: the server's (empty) list, no fallback to the cache.
  states.states.clear();
  await(user_->login(tim()));
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Downloaded[]"));
}

TEST_F(MoodleHoldersTest, FailuresEndInTheirStatesAndNeverFallBackToTheCache) {
  create();
  Recorder<MoodleCoursesState> states(*courses_, describeCourses);
  // A 403 whose body flags missing credentials ends in MissingCredentials, not an error, and
  // nothing is cached.
  coursesReply_ = testing::jsonReply(403, R"({"missing_moodle_credentials":true})");
  await(user_->login(tim()));
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "MissingCredentials"));
  pennalo::testing::waitUntilQuiet();
  EXPECT_FALSE(await(storage_->getCachedMoodleCourses(tim())));

  struct Case {
    testing::CannedReply reply;
    std::string state;
  } cases[] = {
      {testing::jsonReply(500, R"({"error":"Der Moodle-Server ist derzeit nicht erreichbar."})"),
       "Error(ServerUnreachableError)"},
      {testing::jsonReply(401, R"({"message":"Unauthenticated."})"), "Error(UnauthenticatedError)"},
      // A 200 reply of the wrong shape: reported, and the screen is not left
      // waiting.
      {testing::jsonReply(200, R"({"kurse":[]})"), "Error(UnknownServerResponseError)"},
  };
  for (const Case& c : cases) {
    coursesReply_ = c.reply;
    states.states.clear();
    // Calls download() directly for each failure, and each one must end in its own state after
    // Downloading.
    await(courses_->download());
    EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", c.state));
  }
  // Across all four failures, including the one at sign-in, exactly one is passed to reported_.
  EXPECT_EQ(reported_.size(), 1u);
}

TEST_F(MoodleHoldersTest, CredentialsFormSubmitsAndReloadsTheCourses) {
  create();
  Recorder<MoodleCredentialsState> form(*credentials_, describeCredentials);
  Recorder<MoodleCoursesState> courses(*courses_, describeCourses);
  coursesReply_ = testing::jsonReply(403, R"({"missing_moodle_credentials":true})");
  await(user_->login(tim()));
  // The missing-credentials answer makes the form start with the account's username filled in.
  EXPECT_THAT(form.waitFor(1), ElementsAre("SetUsername(tim)"));

  // Only changes of the submittable flag are emitted. "m" makes the form submittable, "mo" keeps
  // it so, the empty text clears it and the last password sets it again.
  credentials_->setPassword("m");
  credentials_->setPassword("mo");  // equal state: not emitted
  credentials_->setPassword("");
  credentials_->setPassword("moodle-demo");
  EXPECT_THAT(form.waitFor(4), ElementsAre("SetUsername(tim)", "Submittable(true)",
                                           "Submittable(false)", "Submittable(true)"));

  // A 401 with this error text maps to UnknownCredentialsError.
  loginReply_ = testing::jsonReply(401, R"({"error":"Unbekannte Anmeldedaten."})");
  form.states.clear();
  await(credentials_->submit());
  EXPECT_THAT(form.waitFor(2), ElementsAre("Submitting", "Failed(UnknownCredentialsError)"));

  // An empty 200 body counts as a successful login, and the course list is then reloaded through
  // the courses holder.
  loginReply_ = testing::jsonReply(200, "");
  coursesReply_ =
      testing::jsonReply(200, "{\"courses\":[" + courseJson(7, "Mathe", "#123456") + "]}");
  form.states.clear();
  courses.states.clear();
  await(credentials_->submit());
  EXPECT_THAT(form.waitFor(2), ElementsAre("Submitting", "Success"));
  EXPECT_THAT(courses.waitFor(2), ElementsAre("Downloading", "Downloaded[Mathe]"));
  std::string body;
  // Keeps the body of the last login request, the successful one.
  for (const auto& r : server_.requests())
    if (r.path == std::string(kApi) + "/moodle/login") body = r.body;
  // The login body holds the account's username and the typed password.
  EXPECT_EQ(Json::parse(body), (Json{{"username", "tim"}, {"password", "moodle-demo"}}));
}

TEST_F(MoodleHoldersTest, TheSessionCookieIsSetOnceForTheMoodleRoot) {
  create();
  Recorder<MoodleCookieState> states(*cookie_, describeCookie);
  Recorder<MoodleDownloaderState> downloader(*downloader_, describeDownloader);
  await(user_->login(tim()));
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Downloaded(sitzung-42)"));
  // The cookie URL is the root of the loopback server, with scheme, port and a trailing slash.
  const std::string root = "https://127.0.0.1:" + std::to_string(server_.port()) + "/";
  EXPECT_EQ(cookie_->cookieUrl(), root);
  // The store is cleared before the single MoodleSession cookie is set with path "/".
  EXPECT_THAT(cookies_.calls,
              ElementsAre("deleteAll", "set MoodleSession=sitzung-42 " + root + " /"));
  // The downloader reads the session from the cookie holder it was built with.
  EXPECT_EQ(downloader_->cookie(), "sitzung-42");

  // A failed fetch leaves the browser's cookies as they were.
  cookieReply_ = testing::jsonReply(500, R"({"error":"Unreachable"})");
  states.states.clear();
  cookies_.calls.clear();
  await(cookie_->download());
  // The server's error text becomes part of the UnknownError kind.
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Error(UnknownError:Unreachable)"));
  // A null session is no session.
  cookieReply_ = testing::jsonReply(200, R"({"cookie":null})");
  states.states.clear();
  await(cookie_->download());
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Error(UnknownServerResponseError)"));
  // Neither failure touched the browser's store, and the downloader still has the earlier cookie.
  EXPECT_THAT(cookies_.calls, IsEmpty());
  EXPECT_EQ(downloader_->cookie(), "sitzung-42");
}

TEST_F(MoodleHoldersTest, TheAvatarFollowsSignInAndEveryCredentialsState) {
  create();
  Recorder<MoodleAvatarState> states(*avatar_, describeAvatar);
  await(user_->login(tim()));
  // The sign-in itself and the credentials holder's SetUsername: two runs,
  // the decoded bytes, not the Base64 text.
  EXPECT_THAT(states.waitFor(4),
              ElementsAre("Downloading", "Downloading", "Downloaded(PNG)", "Downloaded(PNG)"));
  avatarReply_ = testing::jsonReply(500, R"({"error":"Unreachable"})");
  states.states.clear();
  credentials_->setPassword("x");
  // A credentials change starts another avatar run, and a 500 ends it as Failed with no error
  // detail.
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Failed"));
}

TEST_F(MoodleHoldersTest, DownloadDialogFlow) {
  // The test client's Moodle site is the loopback server itself.
  testing::TestServer& moodle = server_;
  // Registered without the API prefix, at the path the download URL uses.
  moodle.on("/moodle/pluginfile.php/7/Blatt.pdf",
            testing::reply(200, "application/pdf", std::string(2048, 'x')));
  create();
  Recorder<MoodleDownloaderState> states(*downloader_, describeDownloader);
  const std::string url = moodle.origin() + "/moodle/pluginfile.php/7/Blatt.pdf";

  // Without a session nothing happens, and the dialog keeps asking.
  downloader_->downloadAsk(url, "Blatt.pdf");
  await(downloader_->downloadAsked());
  EXPECT_THAT(states.waitFor(1), ElementsAre("Asked(Blatt.pdf)"));
  // No request for the file reached the server.
  for (const auto& r : moodle.requests()) EXPECT_NE(r.path, "/moodle/pluginfile.php/7/Blatt.pdf");

  await(user_->login(tim()));
  // Waits until the cookie holder has passed the session to the downloader.
  pennalo::testing::runLoopUntil([&] { return !downloader_->cookie().empty(); });
  // "Abbrechen" keeps the holder's state; asking for the same file again
  // shows the question again.
  states.states.clear();
  downloader_->downloadAsk(url, "Blatt.pdf");
  // Asking again first resets to Initial, so the same question is emitted again instead of being
  // dropped.
  EXPECT_THAT(states.waitFor(2), ElementsAre("Initial", "Asked(Blatt.pdf)"));

  states.states.clear();
  await(downloader_->downloadAsked());
  // The number of progress states depends on how the 2048 bytes arrive, so only the first, the
  // next to last and the last are checked.
  auto seen = states.waitFor(3);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), "Start(Blatt.pdf)");
  EXPECT_EQ(seen[seen.size() - 2], "100.0% Abgeschlossen");
  EXPECT_EQ(seen.back(), "Finished(Blatt.pdf)");
  // The file request carried the session cookie fetched at sign-in.
  EXPECT_EQ(moodle.requests().back().header("cookie"), "MoodleSession=sitzung-42");

  // A file that is not there: the error, with the retry of the same file.
  states.states.clear();
  // This path has no handler among those registered in this test.
  downloader_->downloadAsk(moodle.origin() + "/fehlt.pdf", "fehlt.pdf");
  await(downloader_->downloadAsked());
  // The failed download ends in a fixed general message, not the HTTP status.
  EXPECT_THAT(states.waitFor(4), ElementsAre("Initial", "Asked(fehlt.pdf)", "Start(fehlt.pdf)",
                                             "Error(UnknownError:Unbekannter Fehler. Bitte "
                                             "versuche es später erneut.)"));
}

TEST(MoodleDownloaderText, ProgressHasOneDecimal) {
  // The fraction is multiplied by 100 and shown with one decimal, so 512 of 2048 bytes is 25.0%
  // and one third is 33.3%.
  EXPECT_EQ(downloadProgressText(512.0 / 2048.0), "25.0% Abgeschlossen");
  EXPECT_EQ(downloadProgressText(0), "0.0% Abgeschlossen");
  EXPECT_EQ(downloadProgressText(1.0 / 3.0), "33.3% Abgeschlossen");
  EXPECT_EQ(downloadProgressText(1), "100.0% Abgeschlossen");
}

}  // namespace
}  // namespace pennalo::journey
