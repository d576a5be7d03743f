// The account holders over a real box store and a real HTTPS server on
// loopback: the add-account form (kind-only states, registration, storing,
// failures) and the account list (loads at every sign-in, removal, close),
// together with the start flow's switch to another account.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/state/add_account_login/add_account_login_cubit.h"
#include "data/state/start/start_cubit.h"
#include "data/state/user/user_cubit.h"
#include "data/state/user_accounts/user_accounts_cubit.h"
#include "journey_fixture.h"

namespace pennalo::journey {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string describeAccounts(const UserAccountsState& s) {
  if (s.is<UserAccountsInitial>()) return "UserAccountsInitial";
  if (s.is<UserAccountsLoaded>()) {
    std::string names;
    for (const auto& user : s.as<UserAccountsLoaded>().users)
      names += (names.empty() ? "" : ",") + user.username;
    return "UserAccountsLoaded[" + names + "]";
  }
  return "?";
}

std::string describeAdd(const AddAccountLoginState& s) {
  if (s.is<AddAccountLoginInitial>()) return "Initial";
  if (s.is<AddAccountLoginUsernameChangedState>())
    return "UsernameChanged(" + s.as<AddAccountLoginUsernameChangedState>().username + ")";
  if (s.is<AddAccountLoginPasswordChangedState>())
    return "PasswordChanged(" + s.as<AddAccountLoginPasswordChangedState>().password + ")";
  if (s.is<AddAccountLoginSubmittedState>()) return "Submitted";
  if (s.is<AddAccountLoginSuccessState>()) return "Success";
  if (s.is<AddAccountLoginFailedState>())
    return "Failed(" + errorKind(s.as<AddAccountLoginFailedState>().error) + ")";
  return "?";
}

class AccountsTest : public JourneyFixture {
 protected:
  // Makes the holders over `peer`; the list starts unloaded.
  void create(Peer peer = Peer::server) {
    client_ = makeClient(peer);
    user_ = std::make_unique<UserCubit>(*storage_);
    accounts_ = std::make_unique<UserAccountsCubit>(*storage_, *user_);
    add_ = std::make_unique<AddAccountLoginCubit>(*client_, *storage_, *accounts_);
  }
  ~AccountsTest() override {
    // Loads started without waiting end before the holders go.
    pennalo::testing::waitUntilQuiet();
  }

  std::unique_ptr<PennaloApiV3> client_;
  std::unique_ptr<UserCubit> user_;
  std::unique_ptr<UserAccountsCubit> accounts_;
  std::unique_ptr<AddAccountLoginCubit> add_;
};

TEST_F(AccountsTest, FormStatesCompareByKindWhileTheHolderKeepsEveryText) {
  create();
  Recorder<AddAccountLoginState> states(*add_, describeAdd);
  add_->usernameChanged("m");
  add_->usernameChanged("ma");
  add_->passwortChanged("g");
  add_->passwortChanged("ge");
  add_->usernameChanged("max");
  EXPECT_THAT(states.waitFor(3),
              ElementsAre("UsernameChanged(m)", "PasswordChanged(g)", "UsernameChanged(max)"));
  EXPECT_EQ(add_->username(), "max");
  EXPECT_EQ(add_->password(), "ge");

  // Two failures in a row with different errors are one state: the second
  // submit shows its Submitted state, then fails again.
  registerReply_ = testing::jsonReply(401, R"({"error":"Unbekannte Anmeldedaten."})");
  states.states.clear();
  await(add_->submit());
  await(add_->submit());
  EXPECT_THAT(states.waitFor(4), ElementsAre("Submitted", "Failed(UnknownCredentialsError)",
                                             "Submitted", "Failed(UnknownCredentialsError)"));
}

TEST_F(AccountsTest, SuccessStoresTheAccountUnsignedAndReloadsTheList) {
  storeAccount("anna");
  create();
  Recorder<UserAccountsState> list(*accounts_, describeAccounts);
  Recorder<UserState> signIns(*user_, describeUser);
  registerReply_ =
      testing::jsonReply(200, R"({"token":"tok-neu","moodleRequired":false,"untisRequired":true})");
  add_->usernameChanged("Ben.B ");
  add_->passwortChanged("geheim");
  Recorder<AddAccountLoginState> states(*add_, describeAdd);

  await(add_->submit());
  EXPECT_THAT(states.waitFor(2), ElementsAre("Submitted", "Success"));
  EXPECT_THAT(list.waitFor(1), ElementsAre("UserAccountsLoaded[anna,Ben.B ]"));
  auto stored = storedUsers();
  ASSERT_EQ(stored.size(), 2u);
  PennaloUser expected;
  expected.name = "";
  expected.username = "Ben.B ";
  expected.token = "tok-neu";
  expected.untisRequired = true;
  EXPECT_EQ(stored[1], expected);
  // The texts went out unchanged, and nobody was signed in.
  EXPECT_EQ(Json::parse(server_.requests().back().body),
            (Json{{"username", "Ben.B "}, {"password", "geheim"}}));
  EXPECT_THAT(signIns.states, IsEmpty());

  // The server registers a name that was stored meanwhile: nothing is added,
  // and it counts as a success.
  registerReply_ = testing::jsonReply(
      200, R"({"token":"tok-zweit","moodleRequired":false,"untisRequired":false})");
  states.states.clear();
  list.states.clear();
  await(add_->submit());
  EXPECT_THAT(states.waitFor(2), ElementsAre("Submitted", "Success"));
  EXPECT_THAT(list.waitFor(1), ElementsAre("UserAccountsLoaded[anna,Ben.B ]"));
  EXPECT_EQ(storedUsers()[1].token, "tok-neu");
  EXPECT_THAT(reported_, IsEmpty());
}

TEST_F(AccountsTest, FailuresStoreNothing) {
  struct Row {
    const char* name;
    Peer peer;
    testing::CannedReply reply;
    const char* state;
    std::size_t reported;
  };
  const Row rows[] = {
      {"wrong credentials", Peer::server,
       testing::jsonReply(401, R"({"error":"Unbekannte Anmeldedaten."})"),
       "Failed(UnknownCredentialsError)", 0},
      {"server down", Peer::down, {}, "Failed(NetworkConnectionError)", 0},
      // A 200 reply of the wrong shape goes to crash reporting.
      {"wrong shape", Peer::server, testing::jsonReply(200, R"({"token":"tok"})"),
       "Failed(UnknownServerResponseError)", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reported_.clear();
    registerReply_ = row.reply;
    create(row.peer);
    Recorder<UserAccountsState> list(*accounts_, describeAccounts);
    Recorder<AddAccountLoginState> states(*add_, describeAdd);
    add_->usernameChanged("max");
    add_->passwortChanged("geheim");
    await(add_->submit());
    EXPECT_THAT(states.waitFor(4), ElementsAre("UsernameChanged(max)", "PasswordChanged(geheim)",
                                               "Submitted", row.state));
    EXPECT_THAT(list.states, IsEmpty());
    EXPECT_THAT(storedUsernames(), IsEmpty());
    EXPECT_EQ(reported_.size(), row.reported);
  }
}

TEST_F(AccountsTest, ListFollowsSignInsSwitchesAndRemovals) {
  storeAccount("anna");
  storeAccount("ben");
  storeAccount("carl");
  create();
  StartCubit start(*storage_, *user_, *client_);
  Recorder<UserAccountsState> list(*accounts_, describeAccounts);
  Recorder<UserState> signIns(*user_, describeUser);
  EXPECT_EQ(describeAccounts(*accounts_->state()), "UserAccountsInitial");

  // The first sign-in loads the list; switching to another account through
  // the start flow announces it afresh and loads it again.
  await(start.login("anna"));
  EXPECT_THAT(list.waitFor(1), ElementsAre("UserAccountsLoaded[anna,ben,carl]"));
  await(start.login("ben"));
  EXPECT_THAT(list.waitFor(2), ElementsAre("UserAccountsLoaded[anna,ben,carl]",
                                           "UserAccountsLoaded[anna,ben,carl]"));
  EXPECT_THAT(signIns.states,
              ElementsAre("UserLoggedIn(anna,online,ask)", "UserLoggedIn(ben,online,ask)"));

  // A fresh sign-in of the same account loads once: at its UserLoggedIn,
  // not at the request.
  list.states.clear();
  signIns.states.clear();
  user_->reLogin();
  EXPECT_THAT(list.waitFor(1), ElementsAre("UserAccountsLoaded[anna,ben,carl]"));
  EXPECT_THAT(signIns.states,
              ElementsAre("UserLogInRequested(ben)", "UserLoggedIn(ben,online,asked)"));

  // Removing the signed-in account keeps it signed in; removing a name that
  // is not stored removes nothing and still reloads.
  list.states.clear();
  signIns.states.clear();
  await(accounts_->removeUser(storedUsers()[1]));
  PennaloUser gone;
  gone.username = "ANNA";
  await(accounts_->removeUser(gone));
  EXPECT_THAT(list.waitFor(2),
              ElementsAre("UserAccountsLoaded[anna,carl]", "UserAccountsLoaded[anna,carl]"));
  EXPECT_THAT(signIns.states, IsEmpty());
  EXPECT_EQ(user_->state()->as<UserLoggedIn>().user.username, "ben");

  // After close nothing more is loaded.
  list.states.clear();
  accounts_->close();
  await(start.login("carl"));
  pennalo::testing::waitUntilQuiet();
  EXPECT_THAT(list.states, IsEmpty());
  EXPECT_THAT(reported_, IsEmpty());
}

}  // namespace
}  // namespace pennalo::journey
