// The first journey's state holders over a real box store and a real HTTPS
// server on loopback: the start flow for every kind of device, the login
// form, the Untis sign-in, the first and later sign-ins of UserCubit, and
// the migration of the previous generation's accounts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "data/state/legacy_migrator/legacy_migrator_cubit.h"
#include "data/state/login/login_cubit.h"
#include "data/state/start/start_cubit.h"
#include "data/state/untis/untis_cubit.h"
#include "data/state/user/user_cubit.h"
#include "journey_fixture.h"

namespace pennalo::journey {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---------------------------------------------------------------- start flow

struct StoredAccount {
  // Seeded through storeAccount, so its token on the server is "tok-" plus this name.
  std::string username;
  // How the login endpoint answers this account's token.
  TokenReply reply;
};

// One kind of device before the app starts; name becomes the suffix of the test's name.
struct StartCase {
  const char* name;
  std::vector<StoredAccount> accounts;
  // Written to the old encrypted box when non-empty.
  std::vector<std::string> legacyTokens;
  // Selects Peer::down, so every request fails to connect.
  bool serverDown;
  // The states of the first load(), StartLoading (emitted in the
  // constructor) included.
  std::vector<std::string> firstStates;
  // What the student does next (may be empty), and the states it leads to.
  std::function<void(StartCubit&)> then;
  // Compared only when then is set; recorded after the earlier states are cleared.
  std::vector<std::string> thenStates;
  // Afterwards: the stored accounts and the states UserCubit announced.
  std::vector<std::string> storedAfter;
  // Collected over the whole test, first load included.
  std::vector<std::string> userStates;
};

// Runs LeadsTheStudentOn once per StartCase below.
class StartFlowTest : public JourneyFixture, public ::testing::WithParamInterface<StartCase> {};

// Accounts are seeded before the client and holders exist, because StartCubit starts loading in
// its constructor. The UserCubit recorder is attached before StartCubit so a sign-in during that
// first load is captured.
TEST_P(StartFlowTest, LeadsTheStudentOn) {
  const StartCase& c = GetParam();
  for (const auto& account : c.accounts) storeAccount(account.username, account.reply);
  if (!c.legacyTokens.empty()) storeLegacyTokens(c.legacyTokens);
  auto client = makeClient(c.serverDown ? Peer::down : Peer::server);
  UserCubit user(*storage_);
  Recorder<UserState> userStates(user, describeUser);

  StartCubit start(*storage_, user, *client);
  // The first state any screen can see.
  std::vector<std::string> seen{describeStart(*start.state())};
  Recorder<StartState> startStates(start, describeStart);
  // The constructor's state was read directly before the recorder subscribed, so the recorder
  // waits for one fewer: OneValid lists 3 states and waits for 2.
  startStates.waitFor(c.firstStates.size() - 1);
  seen.insert(seen.end(), startStates.states.begin(), startStates.states.end());
  EXPECT_THAT(seen, ElementsAreArray(c.firstStates));

  // States are cleared first so waitFor counts only what the follow-up action emits.
  if (c.then) {
    startStates.states.clear();
    c.then(start);
    EXPECT_THAT(startStates.waitFor(c.thenStates.size()), ElementsAreArray(c.thenStates));
  }
  // Checked in every case, including those without a follow-up, together with the rule that
  // nothing reached the error handler.
  EXPECT_THAT(storedUsernames(), ElementsAreArray(c.storedAfter));
  EXPECT_THAT(userStates.states, ElementsAreArray(c.userStates));
  EXPECT_THAT(reported_, IsEmpty());
}

// In OneRejected the rejected account is dropped, so storedAfter is empty. In
// TwoWithTheChosenRejected, choosing anna ends signed in as ben, and only ben stays stored. In
// UnknownCredentialsThenRetry the account is kept and UserCubit announces nothing. In
// NameNoLongerStored, choosing an unsaved name leads back to the list.
INSTANTIATE_TEST_SUITE_P(
    Devices, StartFlowTest,
    ::testing::Values(
        StartCase{
            "NoAccounts", {}, {}, false, {"StartLoading", "StartNoUsersFound"}, {}, {}, {}, {}},
        StartCase{"LegacyOnly",
                  {},
                  {"alt-1", "alt-2"},
                  false,
                  {"StartLoading", "StartLegacyUsersFound[alt-1,alt-2]"},
                  // The legacy accounts were taken out of the old boxes.
                  [](StartCubit& s) { async::startWithoutWaiting(s.load()); },
                  {"StartLoading", "StartNoUsersFound"},
                  {},
                  {}},
        StartCase{"OneValid",
                  {{"anna", TokenReply::valid}},
                  {},
                  false,
                  {"StartLoading", "StartLogin", "StartLoginSuccess"},
                  {},
                  {},
                  {"anna"},
                  {"UserLoggedIn(anna,online,ask)"}},
        StartCase{"OneRejected",
                  {{"anna", TokenReply::rejected}},
                  {},
                  false,
                  {"StartLoading", "StartLogin", "StartLoading", "StartNoUsersFound"},
                  // Offline entry without a remembered account just looks again.
                  [](StartCubit& s) { async::startWithoutWaiting(s.joinOfflineMode()); },
                  {"StartLoading", "StartNoUsersFound"},
                  {},
                  {}},
        StartCase{"TwoWithTheChosenRejected",
                  {{"anna", TokenReply::rejected}, {"ben", TokenReply::valid}},
                  {},
                  false,
                  {"StartLoading", "StartUsersFound[anna,ben]"},
                  [](StartCubit& s) { async::startWithoutWaiting(s.login("anna")); },
                  {"StartLogin", "StartLoading", "StartLogin", "StartLoginSuccess"},
                  {"ben"},
                  {"UserLoggedIn(ben,online,ask)"}},
        StartCase{"ServerDownThenOffline",
                  {{"anna", TokenReply::valid}},
                  {},
                  true,
                  {"StartLoading", "StartLogin", "StartLoginFailed(NetworkConnectionError)"},
                  [](StartCubit& s) { async::startWithoutWaiting(s.joinOfflineMode()); },
                  {"StartLoginSuccess"},
                  {"anna"},
                  {"UserLoggedIn(anna,offline,ask)"}},
        StartCase{"UnknownCredentialsThenRetry",
                  {{"anna", TokenReply::unknownCredentials}},
                  {},
                  false,
                  {"StartLoading", "StartLogin", "StartLoginFailed(UnknownCredentialsError)"},
                  [](StartCubit& s) { s.retryLogin(); },
                  {"StartLogin", "StartLoginFailed(UnknownCredentialsError)"},
                  {"anna"},
                  {}},
        StartCase{"NameNoLongerStored",
                  {{"anna", TokenReply::valid}, {"ben", TokenReply::valid}},
                  {},
                  false,
                  {"StartLoading", "StartUsersFound[anna,ben]"},
                  [](StartCubit& s) { async::startWithoutWaiting(s.login("carla")); },
                  {"StartLogin", "StartLoading", "StartUsersFound[anna,ben]"},
                  {"anna", "ben"},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The recorder subscribes after the constructor emitted StartLoading, so only two states are
// awaited.
TEST_F(JourneyFixture, StartFlowEndsAMalformedSignInWithAWayOn) {
  storeAccount("anna", TokenReply::malformed);
  auto client = makeClient();
  UserCubit user(*storage_);
  StartCubit start(*storage_, user, *client);
  Recorder<StartState> states(start, describeStart);
  EXPECT_THAT(states.waitFor(2),
              ElementsAre("StartLogin", "StartLoginFailed(UnknownServerResponseError)"));
  // The parse failure went to crash reporting, naming the key but no value.
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_THAT(reported_[0], ::testing::HasSubstr("\"name\""));
}

// The account is seeded as valid, so the first load signs in without input.
TEST_F(JourneyFixture, SignInStoresTheServersAccountAndFollowsUserCubitRequests) {
  storeAccount("anna");
  auto client = makeClient();
  UserCubit user(*storage_);
  Recorder<UserState> userStates(user, describeUser);
  StartCubit start(*storage_, user, *client);
  Recorder<StartState> states(start, describeStart);
  // StartLogin and StartLoginSuccess.
  states.waitFor(2);
  // The server's account replaced the stored one, token kept.
  auto stored = storedUsers();
  ASSERT_EQ(stored.size(), 1u);
  // This name comes from serverUser, so the stored record is the server's object; the token is
  // still the one saved before.
  EXPECT_EQ(stored[0].name, "Name von anna");
  EXPECT_EQ(stored[0].token, "tok-anna");

  // reLogin asks the start flow for a fresh sign-in of the same account.
  states.states.clear();
  // UserCubit requests a new sign-in; the second UserLoggedIn shows "asked" because the first
  // sign-in already recorded the permission question.
  user.reLogin();
  EXPECT_THAT(states.waitFor(2), ElementsAre("StartLogin", "StartLoginSuccess"));
  EXPECT_THAT(userStates.states,
              ElementsAre("UserLoggedIn(anna,online,ask)", "UserLogInRequested(anna)",
                          "UserLoggedIn(anna,online,asked)"));

  // After close() the holder no longer follows UserCubit.
  start.close();
  states.states.clear();
  user.reLogin();
  pennalo::testing::waitUntilQuiet();
  EXPECT_THAT(states.states, IsEmpty());
}

// ---------------------------------------------------------------- UserCubit

TEST_F(JourneyFixture, OnlyTheFirstSignInOfAnAccountAsksForNotificationPermission) {
  // UserCubit alone, without a client or start flow.
  UserCubit user(*storage_);
  Recorder<UserState> states(user, describeUser);
  PennaloUser anna;
  anna.username = "anna";
  PennaloUser ben;
  ben.username = "ben";
  // Traced: anna's first sign-in asks; the second passes true for offline and is already asked;
  // ben is a different account, so he is asked.
  await(user.login(anna));
  await(user.login(anna, true));
  await(user.login(ben));
  EXPECT_THAT(states.waitFor(3),
              ElementsAre("UserLoggedIn(anna,online,ask)", "UserLoggedIn(anna,offline,asked)",
                          "UserLoggedIn(ben,online,ask)"));
  // The flag is persisted per account in Storage, not only held in the state.
  EXPECT_TRUE(await(storage_->loadSettings(anna)).alreadyAskedForNotificationPermission);
}

// ---------------------------------------------------------------- login form

TEST_F(JourneyFixture, TypingOneLetterReportsCredentialsFocusAndSubmittable) {
  auto client = makeClient();
  LoginCubit login(*client, *storage_);
  Recorder<LoginState> states(login, describeLogin);
  // One keystroke emits three states: the texts, focus on the username with lengths 1 and 0, and
  // not submittable because the password is empty and no box is ticked.
  login.changeUsername("a");
  EXPECT_THAT(states.waitFor(3),
              ElementsAre("LoginCredentialsChanged(a,)", "LoginFocusChanged(true,false,1,0)",
                          "LoginSubmittableChanged(false)"));

  // A focus report that changes nothing emits nothing; lengths count UTF-16
  // code units (an emoji outside the BMP counts two).
  states.states.clear();
  login.usernameFocus(true);
  login.usernameFocus(true);
  // "ä" is one UTF-16 unit and the emoji two, giving length 3. Typing moves focus to the password
  // field, and the later passwordFocus(true) sets both flags.
  login.changePassword("ä\U0001F600");
  login.passwordFocus(true);
  login.passwordFocus(true);
  EXPECT_THAT(states.waitFor(5),
              ElementsAre("LoginFocusChanged(true,false,1,0)", "LoginCredentialsChanged(a,ä😀)",
                          "LoginFocusChanged(false,true,1,3)", "LoginSubmittableChanged(false)",
                          "LoginFocusChanged(true,true,1,3)"));
}

// Each row gets a fresh LoginCubit on the same client; the last call leaves
// LoginSubmittableChanged as the current state.
TEST_F(JourneyFixture, LoginFormIsSubmittableOnlyWhenComplete) {
  struct Row {
    const char* username;
    const char* password;
    bool privacy, terms, submittable;
  };
  // The last row shows that a single space counts as filled, so the texts are not trimmed before
  // the check.
  const Row rows[] = {
      {"", "", false, false, false},         {"max", "", true, true, false},
      {"", "geheim", true, true, false},     {"max", "geheim", false, true, false},
      {"max", "geheim", true, false, false}, {"max", "geheim", true, true, true},
      {" ", " ", true, true, true},
  };
  auto client = makeClient();
  for (const Row& row : rows) {
    LoginCubit login(*client, *storage_);
    login.changeUsername(row.username);
    login.changePassword(row.password);
    login.acceptDatenschutz(row.privacy);
    login.acceptNutzungs(row.terms);
    ASSERT_TRUE(login.state()->is<LoginSubmittableChanged>());
    EXPECT_EQ(login.state()->as<LoginSubmittableChanged>().submittable, row.submittable)
        << row.username << "/" << row.password << " " << row.privacy << row.terms;
    // Unticking one box disables it again.
    login.acceptNutzungs(false);
    EXPECT_FALSE(login.state()->as<LoginSubmittableChanged>().submittable);
  }
}

// The user name ends with a space to show it is sent and stored unchanged.
TEST_F(JourneyFixture, SubmitRegistersStoresOnceAndReportsFailures) {
  auto client = makeClient();
  LoginCubit login(*client, *storage_);
  login.changeUsername("Max.M ");
  login.changePassword("geheim");
  // Attached after typing, so only the submit states are recorded.
  Recorder<LoginState> states(login, describeLogin);

  registerReply_ =
      testing::jsonReply(200, R"({"token":"tok-neu","moodleRequired":true,"untisRequired":true})");
  // The first success stores the account with tok-neu and untisRequired true.
  await(login.submit());
  // A second registration of the same user name keeps the first account.
  registerReply_ = testing::jsonReply(
      200, R"({"token":"tok-zweit","moodleRequired":false,"untisRequired":false})");
  // Still reported as success, with untisRequired false, but storage keeps the first token.
  await(login.submit());
  // A 401 carrying the error text becomes UnknownCredentialsError.
  registerReply_ = testing::jsonReply(401, R"({"error":"Unbekannte Anmeldedaten."})");
  await(login.submit());
  // The reply lacks moodleRequired and is counted as an unknown server response.
  registerReply_ = testing::jsonReply(200, R"({"token":"tok","untisRequired":true})");
  await(login.submit());

  EXPECT_THAT(states.waitFor(8),
              ElementsAre("LoginSubmitting", "LoginSuccess(Max.M ,true)", "LoginSubmitting",
                          "LoginSuccess(Max.M ,false)", "LoginSubmitting",
                          "LoginFailed(UnknownCredentialsError)", "LoginSubmitting",
                          "LoginFailed(UnknownServerResponseError)"));
  auto stored = storedUsers();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].username, "Max.M ");
  EXPECT_EQ(stored[0].token, "tok-neu");
  EXPECT_TRUE(stored[0].untisRequired);
  // The texts went out unchanged.
  EXPECT_EQ(Json::parse(server_.requests().front().body),
            (Json{{"username", "Max.M "}, {"password", "geheim"}}));
  // One of the four submits produced a report.
  EXPECT_EQ(reported_.size(), 1u);
}

// ---------------------------------------------------------------- Untis

TEST_F(JourneyFixture, UntisSignInIsSubmittableWithUserNameAndPassword) {
  struct Row {
    const char* username;
    const char* password;
    const char* expected;  // the state after setPassword, "" for none emitted
  };
  // Each row is checked on a fresh UntisCubit sharing one UserCubit.
  const Row rows[] = {
      {"", "geheim", "UntisSubmittableChanged(false)"},
      {"max", "", "UntisSubmittableChanged(false)"},
      {"max", "g", "UntisSubmittableChanged(true)"},
  };
  auto client = makeClient();
  UserCubit user(*storage_);
  for (const Row& row : rows) {
    UntisCubit untis(*client, user);
    untis.setUsername(row.username);
    untis.setPassword(row.password);
    EXPECT_EQ(describeUntis(*untis.state()), row.expected) << row.username << "/" << row.password;
  }
  // Typing and deleting: only changes of the outcome are emitted.
  UntisCubit untis(*client, user);
  untis.setUsername("max");
  Recorder<UntisState> states(untis, describeUntis);
  // "g" turns it submittable and emits true; "ge", "geh", "ge" and "g" keep it true and emit
  // nothing; "" emits false, two states in all.
  for (const char* text : {"g", "ge", "geh", "ge", "g", ""}) untis.setPassword(text);
  EXPECT_THAT(states.waitFor(2),
              ElementsAre("UntisSubmittableChanged(true)", "UntisSubmittableChanged(false)"));
}

TEST_F(JourneyFixture, UntisSubmitEndsEveryAttempt) {
  auto client = makeClient();
  UserCubit user(*storage_);
  UntisCubit untis(*client, user);
  Recorder<UntisState> states(untis, describeUntis);
  // A sign-in of the account sets the user name.
  PennaloUser max;
  max.username = "max";
  // UntisCubit follows UserCubit, so this sign-in emits UntisSetUsername(max) without any call on
  // untis.
  await(user.login(max));
  untis.setPassword("geheim");

  // Traced: success false becomes UnknownCredentialsError, the 500 with the Untis text becomes
  // UntisHasProblemsError, a reply without "success" becomes UnknownServerResponseError, and
  // success true ends in UntisSubmitSuccess.
  untisReply_ = testing::jsonReply(200, R"({"success":false})");
  await(untis.submit());
  untisReply_ = testing::jsonReply(500, R"({"error":"Untis funktioniert gerade nicht korrekt."})");
  await(untis.submit());
  untisReply_ = testing::jsonReply(200, R"({"result":"ok"})");
  await(untis.submit());
  untisReply_ = testing::jsonReply(200, R"({"success":true})");
  await(untis.submit());

  EXPECT_THAT(states.waitFor(10),
              ElementsAre("UntisSetUsername(max)", "UntisSubmittableChanged(true)",
                          "UntisSubmitting", "UntisSubmitFailed(UnknownCredentialsError)",
                          "UntisSubmitting", "UntisSubmitFailed(UntisHasProblemsError)",
                          "UntisSubmitting", "UntisSubmitFailed(UnknownServerResponseError)",
                          "UntisSubmitting", "UntisSubmitSuccess"));
  ASSERT_EQ(reported_.size(), 1u);
  // The only report names the missing key.
  EXPECT_THAT(reported_[0], ::testing::HasSubstr("\"success\""));
  // back() is the last request, sent with the user name taken from UserCubit.
  EXPECT_EQ(Json::parse(server_.requests().back().body),
            (Json{{"username", "max"}, {"password", "geheim"}}));
}

// ---------------------------------------------------------------- migration

TEST_F(JourneyFixture, LegacyMigrationExchangesEveryTokenAndSkipsUnknownOnes) {
  // alt-2 gets no entry, so the migrate handler answers it with the "Unauthenticated." message.
  storeLegacyTokens({"alt-1", "alt-2", "alt-3"});
  migrateReplies_["alt-1"] = testing::jsonReply(200, R"({"username":"anna","token":"neu-1"})");
  // "alt-2" is answered with "Unauthenticated." (unknown to the server).
  migrateReplies_["alt-3"] = testing::jsonReply(200, R"({"username":"ben","token":"neu-3"})");
  auto client = makeClient();
  UserCubit user(*storage_);
  StartCubit start(*storage_, user, *client);
  // The migrator starts on its own once built; this test never calls migrate().
  LegacyMigratorCubit migrator(*client, start, *storage_);
  Recorder<LegacyMigratorState> states(migrator, describeMigrator);

  // Progress is reported before each token: 0, 1 and 2 of 3 done give 0, 33 and 67; the run ends
  // in Finished rather than 100.
  EXPECT_THAT(states.waitFor(4), ElementsAre("LegacyMigrating(0)", "LegacyMigrating(33)",
                                             "LegacyMigrating(67)", "LegacyMigrationFinished"));
  auto stored = storedUsers();
  // Only two accounts are stored because alt-2 was skipped.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].username, "anna");
  EXPECT_EQ(stored[0].token, "neu-1");
  EXPECT_EQ(stored[1].username, "ben");
  // One request per legacy token, and no other request reached the server.
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(JourneyFixture, LegacyMigrationStopsAtTheFirstErrorAndRetriesFromTheStart) {
  storeLegacyTokens({"alt-1", "alt-2"});
  migrateReplies_["alt-1"] = testing::jsonReply(200, R"({"username":"anna","token":"neu-1"})");
  // A 500 with this text becomes ServerUnreachableError after one of two tokens, at 50.
  migrateReplies_["alt-2"] =
      testing::jsonReply(500, R"({"error":"Der Korvin-Server ist derzeit nicht erreichbar."})");
  auto client = makeClient();
  UserCubit user(*storage_);
  StartCubit start(*storage_, user, *client);
  LegacyMigratorCubit migrator(*client, start, *storage_);
  Recorder<LegacyMigratorState> states(migrator, describeMigrator);
  EXPECT_THAT(states.waitFor(3), ElementsAre("LegacyMigrating(0)", "LegacyMigrating(50)",
                                             "LegacyMigrationError(ServerUnreachableError)"));
  // anna, exchanged before the error, stays stored.
  EXPECT_THAT(storedUsernames(), ElementsAre("anna"));

  states.states.clear();
  // The retry starts again from alt-1; alt-2's reply lacks a token and ends the run with
  // UnknownServerResponseError.
  migrateReplies_["alt-1"] = testing::jsonReply(200, R"({"username":"anna","token":"neu-1b"})");
  migrateReplies_["alt-2"] = testing::jsonReply(200, R"({"username":"anna"})");
  await(migrator.migrate());
  EXPECT_THAT(states.waitFor(3), ElementsAre("LegacyMigrating(0)", "LegacyMigrating(50)",
                                             "LegacyMigrationError(UnknownServerResponseError)"));
  // Only the malformed migrate reply produced a report.
  EXPECT_EQ(reported_.size(), 1u);
  // The account exchanged twice is stored once, with its first token.
  auto stored = storedUsers();
  ASSERT_EQ(stored.size(), 1u);
  // The first token, neu-1, is kept; neu-1b from the second exchange is not stored.
  EXPECT_EQ(stored[0].token, "neu-1");
}

// The test expects progressFor(done, total) to be a percentage rounded half away from zero: 1 of 8
// is 12.5 and expects 13, 7 of 8 is 87.5 and expects 88.
TEST(LegacyMigratorProgress, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(LegacyMigratorCubit::progressFor(0, 3), 0);
  EXPECT_EQ(LegacyMigratorCubit::progressFor(1, 3), 33);
  EXPECT_EQ(LegacyMigratorCubit::progressFor(2, 3), 67);
  EXPECT_EQ(LegacyMigratorCubit::progressFor(1, 8), 13);  // 12.5
  EXPECT_EQ(LegacyMigratorCubit::progressFor(7, 8), 88);  // 87.5
}

}  // namespace
}  // namespace pennalo::journey
