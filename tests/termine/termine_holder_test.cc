// TermineCubit over a real box store and a real HTTPS server on loopback:
// the split by type, the download at every sign-in, the cached copy in
// offline mode, errors, a reply of the wrong shape, and an account switch
// while a download is under way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/state/termine/termine_cubit.h"
#include "data/state/user/user_cubit.h"
#include "journey_fixture.h"

namespace pennalo::journey {
namespace {

using ::testing::ElementsAre;

// Every termine request is recognised by this exact path, both in serve and in termineRequests.
constexpr const char* kTerminePath = "/api/pennalo/v3/index.php/termine";

// Comma-separated titles in list order; an empty list gives "", hence "Downloaded[||]".
std::string titles(const std::vector<TerminModel>& entries) {
  std::string out;
  for (const auto& e : entries) out += (out.empty() ? "" : ",") + e.title;
  return out;
}

// One string per state so that a sequence can be matched with ElementsAre.
std::string describeTermine(const TermineState& s) {
  if (s.is<TermineInitial>()) return "Initial";
  if (s.is<TermineDownloading>()) return "Downloading";
  if (s.is<TermineDownloaded>()) {
    const auto& d = s.as<TermineDownloaded>();
    return "Downloaded[" + titles(d.termine) + "|" + titles(d.ferien) + "|" +
           titles(d.klassenarbeiten) + "]";
  }
  if (s.is<TermineDownloadError>())
    return "Error(" + errorKind(s.as<TermineDownloadError>().error) + ")";
  return "?";
}

// One entry as the server sends it: only title, type and start vary, and start doubles as end.
Json entry(const std::string& title, const std::string& typ, const std::string& start) {
  return Json{{"id", "id-" + title}, {"title", title},     {"lehrer_kuerzel", "MUE"},
              {"typ", typ},          {"eigentuemer", "x"}, {"start", start},
              {"end", start}};
}

class TermineTest : public JourneyFixture {
 protected:
  // Must run after storeAccount, since the holders are built over the store the accounts were
  // written to.
  void create() {
    client_ = makeClient();
    user_ = std::make_unique<UserCubit>(*storage_);
    termine_ = std::make_unique<TermineCubit>(*client_, *user_, *storage_);
  }
  // The server's answer for one account token.
  void serve(std::map<std::string, testing::CannedReply> replies) {
    server_.on(kTerminePath, [replies](const testing::RecordedRequest& r) {
      auto header = r.header("authorization").value_or("");
      // The reply is chosen by the bearer token after "Bearer "; an unknown token gets a 401.
      auto it = replies.find(header.substr(std::string("Bearer ").size()));
      return it == replies.end() ? testing::jsonReply(401, R"({"message":"Unauthenticated."})")
                                 : it->second;
    });
  }
  std::size_t termineRequests() {
    std::size_t n = 0;
    // Adds one for each request to kTerminePath.
    for (const auto& r : server_.requests()) n += r.path == kTerminePath;
    return n;
  }
  // Member destructors run after this body, so no download or cache write is still under way when
  // termine_, user_ and client_ go.
  ~TermineTest() override { pennalo::testing::waitUntilQuiet(); }

  std::unique_ptr<PennaloApiV3> client_;
  std::unique_ptr<UserCubit> user_;
  std::unique_ptr<TermineCubit> termine_;
};

TEST_F(TermineTest, EveryTypeLandsInTheRightListsSortedByStart) {
  storeAccount("anna");
  create();
  // termine is sorted by start: Englischarbeit 02-01, Elternabend 03-01, Mathearbeit 05-10,
  // Sommerfest 06-21, Herbstferien 10-14; ferien gets only the terminblocker entry,
  // klassenarbeiten only the two klassenarbeit entries.
  Json data = Json::array({entry("Sommerfest", "oeffentlich", "2024-06-21"),
                           entry("Mathearbeit", "klassenarbeit", "2024-05-10"),
                           entry("Herbstferien", "terminblocker", "2024-10-14"),
                           entry("Elternabend", "elternsprechtag", "2024-03-01"),
                           entry("Englischarbeit", "klassenarbeit", "2024-02-01")});
  serve({{"tok-anna", testing::jsonReply(200, Json{{"data", data}}.dump())}});
  Recorder<TermineState> states(*termine_, describeTermine);
  // The sign-in alone starts the download; no download call is made.
  await(user_->login(storedUsers()[0]));
  EXPECT_THAT(states.waitFor(2),
              ElementsAre("Downloading",
                          "Downloaded[Englischarbeit,Elternabend,Mathearbeit,Sommerfest,"
                          "Herbstferien|Herbstferien|Englischarbeit,Mathearbeit]"));
}

TEST_F(TermineTest, OfflineSignInShowsTheCachedCopyWithoutARequest) {
  storeAccount("anna");
  create();
  Json data = Json::array({entry("Mathearbeit", "klassenarbeit", "2024-05-10")});
  serve({{"tok-anna", testing::jsonReply(200, Json{{"data", data}}.dump())}});
  Recorder<TermineState> states(*termine_, describeTermine);
  await(user_->login(storedUsers()[0]));
  states.waitFor(2);
  // Without this wait the offline sign-in below could find no copy stored yet.
  pennalo::testing::waitUntilQuiet();  // the cache write has ended

  // The server now fails; offline the copy is shown and nobody asks it.
  serve({{"tok-anna", testing::jsonReply(500, R"({"error":"Unreachable"})")}});
  // Clears the recorded requests, so the count below covers the offline sign-in only.
  server_.clearRequests();
  states.states.clear();
  await(user_->login(storedUsers()[0], /*offline=*/true));
  EXPECT_THAT(states.waitFor(2),
              ElementsAre("Downloading", "Downloaded[Mathearbeit||Mathearbeit]"));
  // The copy was shown and the server, which would now answer 500, was not asked.
  EXPECT_EQ(termineRequests(), 0u);

  // Online the error is shown as it is; the copy is not consulted.
  states.states.clear();
  await(user_->login(storedUsers()[0]));
  // Online the 500 reply surfaces as an error although a copy exists.
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Error(UnknownError:Unreachable)"));
}

TEST_F(TermineTest, OfflineWithoutACopyAsksTheServer) {
  storeAccount("ben");
  create();
  serve({{"tok-ben", testing::jsonReply(200, R"({"data":[]})")}});
  Recorder<TermineState> states(*termine_, describeTermine);
  // With no copy stored, the offline sign-in still asks the server once and shows the empty reply.
  await(user_->login(storedUsers()[0], /*offline=*/true));
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Downloaded[||]"));
  EXPECT_EQ(termineRequests(), 1u);
}

TEST_F(TermineTest, AReplyOfTheWrongShapeEndsInAnErrorAndIsReported) {
  storeAccount("anna");
  create();
  // The first body has start in a day.month.year form, while the second has no data key at all.
  const char* bodies[] = {
      R"({"data":[{"id":"1","title":"x","lehrer_kuerzel":"","typ":"oeffentlich",)"
      R"("eigentuemer":"","start":"10.05.2024","end":"2024-05-10"}]})",
      R"({"termine":[]})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    serve({{"tok-anna", testing::jsonReply(200, body)}});
    // Cleared for each body, so each one must add exactly one report.
    reported_.clear();
    Recorder<TermineState> states(*termine_, describeTermine);
    await(user_->login(storedUsers()[0]));
    EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Error(UnknownServerResponseError)"));
    EXPECT_EQ(reported_.size(), 1u);
  }
}

TEST_F(TermineTest, ASwitchDuringADownloadEndsWithTheNewAccountsList) {
  storeAccount("anna");
  storeAccount("ben");
  create();
  serve(
      {{"tok-anna",
        testing::jsonReply(
            200, Json{{"data", Json::array({entry("Anna", "oeffentlich", "2024-05-10")})}}.dump())},
       {"tok-ben",
        testing::jsonReply(
            200,
            Json{{"data", Json::array({entry("Ben", "oeffentlich", "2024-05-10")})}}.dump())}});
  auto users = storedUsers();
  // Not awaited, so the first account's download is still running when the second sign-in happens.
  async::startWithoutWaiting(user_->login(users[0]));  // still under way ...
  Recorder<TermineState> states(*termine_, describeTermine);
  await(user_->login(users[1]));  // ... when the second account signs in
  // Both accounts' requests must have reached the server before the final state is checked.
  pennalo::testing::runLoopUntil([&] { return termineRequests() == 2; });
  pennalo::testing::waitUntilQuiet();
  ASSERT_TRUE(termine_->state()->is<TermineDownloaded>());
  // The list is Ben's even though Anna's download started first.
  EXPECT_EQ(describeTermine(*termine_->state()), "Downloaded[Ben||]");
}

TEST_F(TermineTest, RetryWithoutAccountDoesNothingAndCloseEndsTheSubscription) {
  storeAccount("anna");
  create();
  serve({{"tok-anna", testing::jsonReply(200, R"({"data":[]})")}});
  Recorder<TermineState> states(*termine_, describeTermine);
  // Before any sign-in the download makes no request and emits no state.
  await(termine_->download());
  // After close the holder no longer follows sign-ins, so the login below starts no download.
  termine_->close();
  await(user_->login(storedUsers()[0]));
  pennalo::testing::waitUntilQuiet();
  // Empty because neither the download before sign-in nor the login after close produced a state.
  EXPECT_TRUE(states.states.empty());
  EXPECT_EQ(termineRequests(), 0u);
}

}  // namespace
}  // namespace pennalo::journey
