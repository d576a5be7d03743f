// Storage failures in the start flow and the first sign-in, through the box
// store's file-system seam: a full disk, a read-only or forbidden data
// folder, a folder where the accounts file belongs, and a second running
// Pennalo holding the accounts. Each ends in a state with a StorageError
// (never "Lade..." or "Login..." for good), a retry succeeds once the cause
// is gone, and nothing stored before is lost. The sign-in forgets the
// password once the registration has ended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "data/errors/storage_error.h"
#include "data/state/login/login_cubit.h"
#include "data/state/start/start_cubit.h"
#include "data/state/user/user_cubit.h"
#include "journey_fixture.h"

namespace pennalo::journey {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// One parameterized case: how the storage is broken after "anna" is stored and how it is mended,
// the exact start states expected before and after the retry, and the start of the student's
// message.
struct FailureCase {
  const char* name;
  // Breaks the storage after "anna" was stored (the store is closed then,
  // as at a fresh start, unless `keepOpen`).
  std::function<void(JourneyFixture&)> breakIt;
  // Only the full-disk case sets this. With the store left open, loading succeeds and the failure
  // comes from a write during sign-in. That is why its states end in StartLoginFailed rather than
  // StartLoadFailed.
  bool keepOpen;
  // Compared in order with the states the Recorder collects; the test waits for exactly this many.
  std::vector<std::string> failedStates;
  const char* message;  // the start of the text the student reads
  std::function<void(JourneyFixture&)> mendIt;
  // How the student tries again.
  std::function<void(StartCubit&)> retry;
  // Recorded after the states were cleared, so the list begins with the retry's first state.
  std::vector<std::string> retryStates;
};

// Re-exports the fixture's protected dir_, io_ and store_ as public, so the case lambdas can reach
// them after casting their JourneyFixture& argument to this type.
class StorageFailureTest : public JourneyFixture,
                           public ::testing::WithParamInterface<FailureCase> {
 public:
  using JourneyFixture::dir_;
  using JourneyFixture::io_;
  using JourneyFixture::store_;
  // Holds the box lock on "users" the way a second running instance would; resetting it in mendIt
  // releases the lock so the retry can open the store.
  std::unique_ptr<box::testing::HeldBoxLock> otherInstance_;
};

// The load is started without awaiting it. The Recorder's waitFor then collects the states it
// produces.
auto retryLoad = [](StartCubit& s) { async::startWithoutWaiting(s.load()); };
auto retryLogin = [](StartCubit& s) { s.retryLogin(); };

// Flow: store "anna", break the storage, start fresh, and expect the failure states and message.
// Then mend, retry, and expect success with "anna" and her token still stored.
TEST_P(StorageFailureTest, EndsInAMessageAndARetryFindsEverything) {
  const FailureCase& c = GetParam();
  storeAccount("anna");
  // Closing the store makes the new StartCubit reopen it, so failures at open time (lock, errno,
  // folder) are the ones hit.
  if (!c.keepOpen) await(store_.closeAll());
  c.breakIt(*this);

  auto client = makeClient();
  UserCubit user(*storage_);
  StartCubit start(*storage_, user, *client);
  Recorder<StartState> states(start, describeStart);
  EXPECT_THAT(states.waitFor(c.failedStates.size()), ElementsAreArray(c.failedStates));
  PennaloErrorPtr error;
  // Takes the error from whichever failure state is current. If the flow stopped in any other
  // state, error stays null and the ASSERT ends the test.
  if (start.state()->is<StartLoadFailed>()) error = start.state()->as<StartLoadFailed>().error;
  if (start.state()->is<StartLoginFailed>()) error = start.state()->as<StartLoginFailed>().error;
  ASSERT_TRUE(error);
  EXPECT_THAT(error->toClientMessage(), StartsWith(c.message));

  c.mendIt(*this);
  // Cleared so the retry's states are compared on their own.
  states.states.clear();
  c.retry(start);
  EXPECT_THAT(states.waitFor(c.retryStates.size()), ElementsAreArray(c.retryStates));
  // Nothing stored before is lost: still exactly one account, with the token written before the
  // storage broke.
  EXPECT_THAT(storedUsernames(), ElementsAre("anna"));
  EXPECT_EQ(storedUsers()[0].token, "tok-anna");
}

INSTANTIATE_TEST_SUITE_P(
    Storage, StorageFailureTest,
    ::testing::Values(
        FailureCase{
            "SecondInstanceHoldsTheAccounts",
            [](JourneyFixture& f) {
              // The cast holds because these cases are only instantiated for StorageFailureTest.
              auto& t = static_cast<StorageFailureTest&>(f);
              t.otherInstance_ = std::make_unique<box::testing::HeldBoxLock>(t.dir_, "users");
            },
            false,
            {"StartLoadFailed(StorageError:inUse)"},
            "Pennalo ist bereits geöffnet.",
            [](JourneyFixture& f) { static_cast<StorageFailureTest&>(f).otherInstance_.reset(); },
            retryLoad,
            {"StartLoading", "StartLogin", "StartLoginSuccess"}},
        FailureCase{
            "ReadOnlyDataFolder",
            [](JourneyFixture& f) { static_cast<StorageFailureTest&>(f).io_->openErrno = EROFS; },
            false,
            {"StartLoadFailed(StorageError:readOnly)"},
            "Der Datenordner von Pennalo ist schreibgeschützt",
            [](JourneyFixture& f) { static_cast<StorageFailureTest&>(f).io_->openErrno = 0; },
            retryLoad,
            {"StartLoading", "StartLogin", "StartLoginSuccess"}},
        FailureCase{
            "DataFolderWithoutPermission",
            [](JourneyFixture& f) { static_cast<StorageFailureTest&>(f).io_->openErrno = EACCES; },
            false,
            {"StartLoadFailed(StorageError:noPermission)"},
            "Pennalo hat keine Berechtigung",
            [](JourneyFixture& f) { static_cast<StorageFailureTest&>(f).io_->openErrno = 0; },
            retryLoad,
            {"StartLoading", "StartLogin", "StartLoginSuccess"}},
        FailureCase{"AccountsFileReplacedByAFolder",
                    [](JourneyFixture& f) {
                      // Moves the real accounts file aside and puts an empty folder under its
                      // name; mendIt undoes both steps, so the original contents return.
                      auto& dir = static_cast<StorageFailureTest&>(f).dir_;
                      fs::rename(dir / "users.kist", dir / "users.kist.moved");
                      fs::create_directory(dir / "users.kist");
                    },
                    false,
                    {"StartLoadFailed(StorageError:notAFile)"},
                    "Im Datenordner von Pennalo ist „",
                    [](JourneyFixture& f) {
                      // The folder has to be removed first, because the file cannot be renamed
                      // back over an existing directory.
                      auto& dir = static_cast<StorageFailureTest&>(f).dir_;
                      fs::remove(dir / "users.kist");
                      fs::rename(dir / "users.kist.moved", dir / "users.kist");
                    },
                    retryLoad,
                    {"StartLoading", "StartLogin", "StartLoginSuccess"}},
        FailureCase{"FullDiskWhileSigningIn",
                    [](JourneyFixture& f) { static_cast<StorageFailureTest&>(f).io_->fillDisk(); },
                    true,
                    {"StartLogin", "StartLoginFailed(StorageError:noSpace)"},
                    "Kein Speicherplatz mehr frei.",
                    [](JourneyFixture& f) { static_cast<StorageFailureTest&>(f).io_->freeDisk(); },
                    retryLogin,
                    {"StartLogin", "StartLoginSuccess"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no account stored, a folder under the accounts file's name fails the load. The message
// names the file, and the folder is left in place rather than deleted or replaced.
TEST_F(JourneyFixture, TheAccountsFileBeingAFolderIsNamedInTheMessage) {
  fs::create_directory(dir_ / "users.kist");
  auto client = makeClient();
  UserCubit user(*storage_);
  StartCubit start(*storage_, user, *client);
  Recorder<StartState> states(start, describeStart);
  states.waitFor(1);
  ASSERT_TRUE(start.state()->is<StartLoadFailed>());
  EXPECT_THAT(start.state()->as<StartLoadFailed>().error->toClientMessage(),
              HasSubstr("users.kist“ keine normale Datei"));
  EXPECT_TRUE(fs::is_directory(dir_ / "users.kist"));
}

// The registration reaches the server, then writing the new account fails on the full disk. The
// password is cleared, yet submit stays possible. The second submit sends no new request (still
// one) and stores the token from the first reply.
TEST_F(JourneyFixture, FullDiskAtTheFirstSignInKeepsTheTokenForTheNextTry) {
  auto client = makeClient();
  LoginCubit login(*client, *storage_);
  login.changeUsername("max");
  login.changePassword("geheim");
  login.acceptDatenschutz(true);
  login.acceptNutzungs(true);
  Recorder<LoginState> states(login, describeLogin);

  io_->fillDisk();
  await(login.submit());
  EXPECT_THAT(states.waitFor(2),
              ElementsAre("LoginSubmitting", "LoginFailed(StorageError:noSpace)"));
  EXPECT_EQ(login.password(), "");
  // The registered account waits: trying again needs no password and asks
  // the server nothing.
  EXPECT_TRUE(login.canSubmit());

  io_->freeDisk();
  states.states.clear();
  await(login.submit());
  EXPECT_THAT(states.waitFor(2), ElementsAre("LoginSubmitting", "LoginSuccess(max,false)"));
  EXPECT_EQ(server_.requests().size(), 1u);
  ASSERT_EQ(storedUsers().size(), 1u);
  EXPECT_EQ(storedUsers()[0].token, "tok-neu");
}

TEST_F(JourneyFixture, TheSignInForgetsThePasswordOnceTheRegistrationHasEnded) {
  auto client = makeClient();
  LoginCubit login(*client, *storage_);
  login.changeUsername("max");
  login.acceptDatenschutz(true);
  login.acceptNutzungs(true);
  // A rejected (401) and a successful (200) registration both end the attempt. After each, the
  // password is empty and submit stays disabled until a new password is typed.
  for (int status : {401, 200}) {
    SCOPED_TRACE(status);
    registerReply_ = status == 200
                         ? testing::jsonReply(
                               200, R"({"token":"t","moodleRequired":false,"untisRequired":false})")
                         : testing::jsonReply(401, R"({"error":"Unbekannte Anmeldedaten."})");
    login.changePassword("geheim");
    EXPECT_TRUE(login.canSubmit());
    await(login.submit());
    EXPECT_EQ(login.password(), "");
    EXPECT_FALSE(login.canSubmit());
  }
  // Clearing the form's password happens only after sending, so the last request still carried it.
  EXPECT_EQ(Json::parse(server_.requests().back().body)["password"], "geheim");
}

}  // namespace
}  // namespace pennalo::journey
