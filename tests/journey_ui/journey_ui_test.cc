// The first journey's screens in a real window: the start flow leads to the
// intro and the login form; the login button follows the form exactly; a
// wrong password shows "Unbekannte Anmeldedaten." and enables the button
// again; a new account that needs Untis goes through the Untis sign-in to
// the dashboard; an unreachable server offers the offline mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app_ui_fixture.h"
#include "data/errors/network_connection_error.h"
#include "input_events.h"
#include "toolkit/snack_bar.h"
#include "ui/screens/intro/intro_screen.h"
#include "ui/screens/legacy_migration/legacy_migration_screen.h"
#include "ui/screens/login/login_screen.h"
#include "ui/screens/start/start_screen.h"
#include "ui/screens/untis/untis_login_screen.h"
#include "ui/widgets/pennalo_error_widget.h"

namespace pennalo::journey {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class JourneyScreensTest : public JourneyUiTest {
 protected:
  // From a device without accounts: the start screen, after 500 ms the
  // intro, and its button to the login form.
  LoginScreen& openLogin() {
    launch();
    waitForRoute("/intro", std::chrono::seconds(5));
    screen<IntroScreen>().loginButton().clicked();
    waitForRoute("/login");
    return screen<LoginScreen>();
  }
};

TEST_F(JourneyScreensTest, LoginButtonIsEnabledExactlyWhenTheFormIsComplete) {
  LoginScreen& login = openLogin();
  struct Step {
    std::function<void()> act;
    const char* what;
    bool enabled;
  };
  const Step steps[] = {
      {[] {}, "empty form", false},
      {[&] { login.usernameField().set_text("max"); }, "user name", false},
      {[&] { login.passwordField().set_text("geheim"); }, "password", false},
      {[&] { login.privacyBox().clicked(); }, "privacy ticked", false},
      {[&] { login.termsBox().clicked(); }, "terms ticked", true},
      {[&] { login.privacyBox().clicked(); }, "privacy unticked", false},
      {[&] { login.privacyBox().clicked(); }, "privacy ticked again", true},
      {[&] { login.passwordField().set_text(""); }, "password deleted", false},
      {[&] { login.passwordField().set_text("x"); }, "password typed", true},
  };
  for (const Step& step : steps) {
    step.act();
    waitUntilQuiet();
    EXPECT_EQ(login.loginButton().get_sensitive(), step.enabled) << step.what;
  }
  EXPECT_TRUE(login.privacyBox().get_active());
  EXPECT_TRUE(login.termsBox().get_active());

  // The links open the maker's pages.
  findButton(login, "Datenschutzerklärung")->clicked();
  findButton(login, "Nutzungsbedingungen")->clicked();
  waitUntilQuiet();
  EXPECT_THAT(urls_.opened, ElementsAre(LoginScreen::privacyUrl(), LoginScreen::termsUrl()));
  EXPECT_THAT(urls_.opened[0], ::testing::EndsWith("/pennalo/datenschutz.html"));
}

TEST_F(JourneyScreensTest, WrongCredentialsShowTheErrorUnderTheFormAndEnableTheButtonAgain) {
  registerReply_ = testing::jsonReply(401, R"({"error":"Unbekannte Anmeldedaten."})");
  LoginScreen& login = openLogin();
  login.usernameField().set_text("max");
  login.passwordField().set_text("falsch");
  login.privacyBox().clicked();
  login.termsBox().clicked();
  waitUntilQuiet();
  ASSERT_TRUE(login.loginButton().get_sensitive());

  login.loginButton().clicked();
  // The first sign of the submission (the server's answer comes later).
  pennalo::testing::runLoopUntil("the login button disabled while submitting",
                                 [&] { return !login.loginButton().get_sensitive(); });
  EXPECT_FALSE(login.loginButton().get_sensitive());
  EXPECT_TRUE(login.mascotController().loading());
  pennalo::testing::runLoopUntil([&] { return showsText(login.errorLine(), "Unbekannte"); });
  EXPECT_THAT(visibleTexts(login.errorLine()), ElementsAre("Unbekannte Anmeldedaten."));
  EXPECT_TRUE(login.loginButton().get_sensitive());
  EXPECT_FALSE(login.mascotController().loading());
  screenshot("login_error");

  // The next change of the form removes the line.
  login.passwordField().set_text("richtig");
  waitUntilQuiet();
  EXPECT_THAT(visibleTexts(login.errorLine()), IsEmpty());
  EXPECT_THAT(storedUsernames(), IsEmpty());
}

TEST_F(JourneyScreensTest, NewAccountGoesThroughTheUntisSignInToTheDashboard) {
  registerReply_ =
      testing::jsonReply(200, R"({"token":"tok-max","moodleRequired":false,"untisRequired":true})");
  tokens_["tok-max"] = {"max", TokenReply::valid};
  LoginScreen& login = openLogin();
  login.usernameField().set_text("max");
  login.passwordField().set_text("geheim");
  login.privacyBox().clicked();
  login.termsBox().clicked();
  waitUntilQuiet();
  login.loginButton().clicked();

  waitForRoute("/untis");
  auto& untis = screen<UntisLoginScreen>();
  EXPECT_EQ(untis.usernameField().get_text(), "max");
  EXPECT_FALSE(untis.usernameField().get_editable());
  EXPECT_FALSE(findButton(untis.buttonArea(), "Speichern")->get_sensitive());
  untis.passwordField().set_text("u");
  waitUntilQuiet();
  EXPECT_TRUE(findButton(untis.buttonArea(), "Speichern")->get_sensitive());
  untisReply_ = testing::jsonReply(200, R"({"success":false})");
  findButton(untis.buttonArea(), "Speichern")->clicked();
  pennalo::testing::runLoopUntil(
      [&] { return showsText(untis.errorLine(), "Unbekannte Anmeldedaten."); });
  // Enabled again before the password changes.
  EXPECT_TRUE(findButton(untis.buttonArea(), "Speichern")->get_sensitive());

  untisReply_ = testing::jsonReply(200, R"({"success":true})");
  holder<DashboardDrawerCubit>().openDrawer();
  findButton(untis.buttonArea(), "Speichern")->clicked();
  // Back to a fresh "/" as the only page, whose start flow signs the new
  // account in and opens the dashboard once the mascot has come to rest.
  pennalo::testing::runLoopUntil([&] { return route() == "/"; });
  EXPECT_EQ(root_->navigator().depth(), 1u);
  EXPECT_FALSE(holder<DashboardDrawerCubit>().isOpen());
  EXPECT_EQ(root_->navigator().snackBars().currentText(), "Untis-Login erfolgreich!");
  waitForRoute("/dashboard");
  ASSERT_TRUE(holder<UserCubit>().user());
  EXPECT_EQ(holder<UserCubit>().user()->username, "max");
  EXPECT_EQ(root_->navigator().depth(), 1u);
}

struct FailureRow {
  TokenReply reply;
  bool serverDown;
  const char* message;
  bool offlineButton;
};

class StartFailureTest : public JourneyUiTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(StartFailureTest, ShowsTheErrorBoxAndOffersOfflineModeOnlyWithoutAServer) {
  const FailureRow& row = GetParam();
  storeAccount("anna", row.reply);
  launch(row.serverDown ? Peer::down : Peer::server);
  auto& start = screen<StartScreen>();
  pennalo::testing::runLoopUntil([&] { return showsText(start.body(), row.message); });
  EXPECT_TRUE(findButton(start.body(), "Erneut versuchen"));
  Gtk::Button* offline = findButton(start.body(), "Offline-Modus");
  EXPECT_EQ(offline != nullptr, row.offlineButton);
  if (!offline) return;

  waitUntilQuiet();  // the size animation
  // The error column keeps to the start screen's body width.
  EXPECT_LE(start.body().get_allocated_width(), StartScreen::kMaxWidth);
  EXPECT_GT(start.body().get_allocated_width(), StartScreen::kMaxWidth / 2);
  screenshot("start_offline");
  offline->clicked();
  waitForRoute("/dashboard");
  ASSERT_TRUE(holder<UserCubit>().state()->is<UserLoggedIn>());
  EXPECT_TRUE(holder<UserCubit>().state()->as<UserLoggedIn>().offline);
}

INSTANTIATE_TEST_SUITE_P(Failures, StartFailureTest,
                         ::testing::Values(FailureRow{TokenReply::valid, true,
                                                      "Der Pennalo Server ist nicht erreichbar",
                                                      true},
                                           FailureRow{TokenReply::unknownCredentials, false,
                                                      "Unbekannte Anmeldedaten.", false}));

// Every screen of the journey in its main states: what it shows, that all
// its controls carry accessible names, and (with PENNALO_SCREENSHOT_DIR
// set) a picture of it.
TEST_F(JourneyScreensTest, EveryScreenShowsItsStatesWithNamedControls) {
  storeAccount("anna");
  storeAccount("ben.schmidt");
  launch(Peer::silent);
  auto& start = screen<StartScreen>();
  pennalo::testing::runLoopUntil([&] { return findButton(start.body(), "ben.schmidt"); });
  EXPECT_TRUE(findButton(start.body(), "anna"));
  waitUntilIdle();  // the size animation
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshot("start_accounts");

  // Signing in with a server that never answers: "Login..." and the mascot
  // loading.
  findButton(start.body(), "anna")->clicked();
  // The request stays unanswered: wait for the screen's loading state.
  pennalo::testing::runLoopUntil("\"Login...\" on the start screen",
                                 [&] { return showsText(start.body(), "Login..."); });
  EXPECT_TRUE(showsText(start.body(), "Login..."));
  EXPECT_TRUE(start.mascotController().loading());
  screenshot("start_loading");
  // The silent server times out like an unreachable one.
  pennalo::testing::runLoopUntil(
      [&] { return findButton(start.body(), "Offline-Modus") != nullptr; });

  root_->navigator().pushReplacement("/intro");
  waitForRoute("/intro");
  EXPECT_TRUE(showsText(*root_, "für den Schulalltag"));
  EXPECT_TRUE(screen<IntroScreen>().picture().get_pixbuf());
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshot("intro");

  root_->navigator().pushReplacement("/login");
  waitForRoute("/login");
  auto& login = screen<LoginScreen>();
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshot("login_empty");
  login.usernameField().set_text("max.mustermann");
  login.passwordField().set_text("geheim");
  login.privacyBox().clicked();
  login.termsBox().clicked();
  waitUntilQuiet();
  screenshot("login_filled");
  findButton(login, "Hilfe")->clicked();
  waitUntilQuiet();
  EXPECT_TRUE(showsText(*root_, "Du benötigst die Intranet-Anmeldedaten"));
  screenshot("login_help");
  findButton(*root_, "Ok")->clicked();
  waitUntilQuiet();
  EXPECT_FALSE(showsText(*root_, "Du benötigst die Intranet-Anmeldedaten"));

  holder<UntisCubit>().setUsername("max.mustermann");
  root_->navigator().pushReplacement("/untis");
  waitForRoute("/untis");
  screen<UntisLoginScreen>().passwordField().set_text("geheim");
  waitUntilQuiet();
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshot("untis");
}

TEST_F(JourneyScreensTest, LegacyAccountsAreMigratedBehindTheStartScreen) {
  storeLegacyTokens({"alt-1", "alt-2"});
  migrateReplies_["alt-1"] = testing::jsonReply(200, R"({"username":"anna","token":"tok-anna"})");
  migrateReplies_["alt-2"] = testing::jsonReply(500, R"({"error":"Unreachable"})");
  tokens_["tok-anna"] = {"anna", TokenReply::valid};
  launch();
  waitForRoute("/legacy_migration");
  auto& migration = screen<LegacyMigrationScreen>();
  pennalo::testing::runLoopUntil([&] { return showsText(migration.progress(), "Unreachable"); });
  EXPECT_EQ(root_->navigator().depth(), 2u);
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshot("legacy_migration_error");

  // The back action is refused: the old tokens are gone, leaving would lose
  // the account for good.
  pennalo::testing::pressKey(window_, GDK_KEY_Escape);
  pennalo::testing::pressKey(window_, GDK_KEY_Left, GDK_MOD1_MASK);
  pennalo::testing::pressKey(window_, GDK_KEY_Back);
  pennalo::testing::pressBackButton(window_);
  waitUntilQuiet();
  EXPECT_EQ(route(), "/legacy_migration");
  EXPECT_EQ(root_->navigator().depth(), 2u);

  // The retry succeeds; the screen closes and the start flow signs the
  // migrated account in.
  migrateReplies_["alt-2"] = testing::jsonReply(200, R"({"message":"Unauthenticated."})");
  findButton(migration.progress(), "Erneut versuchen")->clicked();
  waitForRoute("/dashboard");
  EXPECT_THAT(storedUsernames(), ElementsAre("anna"));
}

}  // namespace
}  // namespace pennalo::journey
