// The account list and the add-account screen in a real window under Xvfb,
// on real holders over the journey test bed (box store, loopback HTTPS
// server): the mark of the signed-in account, removal with its question,
// switching to another account, and the checks and outcomes of "Einloggen".
// With PENNALO_SCREENSHOT_DIR set, the screens are saved as PNG.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app_ui_fixture.h"
#include "data/errors/network_connection_error.h"
#include "data/router/app_router.h"
#include "data/state/add_account_login/add_account_login_cubit.h"
#include "data/state/user_accounts/user_accounts_cubit.h"
#include "input_events.h"
#include "toolkit/snack_bar.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/account/adde_account_screen.h"
#include "ui/widgets/pennalo_app_view.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo::journey {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Collects the user names of the screen's rows in display order, so the whole list can be compared
// with one ElementsAre.
std::vector<std::string> rowNames(AccountScreen& screen) {
  std::vector<std::string> names;
  for (auto* row : screen.rows()) names.push_back(row->user().username);
  return names;
}

// The helpers read the navigator and holders of the app that openAccounts launches, so each test
// calls openAccounts before anything else.
class AccountsUiTest : public JourneyUiTest {
 protected:
  // Stores anna, ben (class 9c) and carl, launches the app with plain pages
  // at "/" and for the dashboard, signs anna in and opens the account list.
  AccountScreen& openAccounts(Peer peer = Peer::server) {
    storeAccount("anna");
    storeAccount("ben");
    storeAccount("carl");
    // Index 1 is ben because the three accounts were stored in this order; the cache update gives
    // him the class that later shows as his subtitle "9c" and in the removal question.
    PennaloUser ben = storedUsers()[1];
    ben.klasse = KlasseModel{12, "9c", DateTime(2030, 7, 31)};
    await(storage_->updateUserCache(ben));

    // The start and dashboard screens are plain pages, so the tests can tell where the app went
    // from the route alone.
    launchApp(peer, 450, [](ScreenBuilders& screens) {
      screens.startScreen = [] { return plainPage("Start"); };
      screens.dashboardWrapperScreen = [] { return plainPage("Dashboard"); };
    });

    // The list loads asynchronously after the sign-in; waiting for UserAccountsLoaded makes the
    // account screen open with all three rows present.
    await(holder<UserCubit>().login(storedUsers()[0]));
    pennalo::testing::runLoopUntil(
        [&] { return holder<UserAccountsCubit>().state()->is<UserAccountsLoaded>(); });
    root_->navigator().push("/account");
    waitForRoute("/account");
    return screen<AccountScreen>();
  }

  // Opens the add screen through the list's add button, so it sits above /account and pop returns
  // there.
  AddeAccountScreen& openAdd(AccountScreen& accounts) {
    accounts.addButton().clicked();
    waitForRoute("/account/add");
    return screen<AddeAccountScreen>();
  }

  // Tests poll this text because the snack bar appears only after the asynchronous submit ends.
  std::string snackBar() { return root_->navigator().snackBars().currentText(); }

  // Reads the name from the UserLoggedIn state; every test here calls it only while someone is
  // signed in.
  std::string signedIn() { return holder<UserCubit>().state()->as<UserLoggedIn>().user.username; }
};

TEST_F(AccountsUiTest, ListMarksTheSignedInAccountAndOffersTheOthersToSwitchTo) {
  AccountScreen& accounts = openAccounts();
  ASSERT_THAT(rowNames(accounts), ElementsAre("anna", "ben", "carl"));
  struct Row {
    const char* subtitle;
    bool signedIn;
  };
  // anna is the account openAccounts signed in, so only her row is marked; only ben has a class,
  // and the others show "-".
  const Row expected[] = {{"-", true}, {"9c", false}, {"-", false}};
  for (std::size_t i = 0; i < 3; ++i) {
    UserWidget& row = *accounts.rows()[i];
    const std::string& name = row.user().username;
    SCOPED_TRACE(name);
    EXPECT_THAT(visibleTexts(row), ElementsAre(name, expected[i].subtitle));
    EXPECT_EQ(row.signedIn(), expected[i].signedIn);
    // The two ring style classes exclude each other: the signed-in row has the tertiary ring, and
    // every other row has the transparent one.
    EXPECT_EQ(row.ring().get_style_context()->has_class("ring-tertiary"), expected[i].signedIn);
    EXPECT_EQ(row.ring().get_style_context()->has_class("ring-transparent"), !expected[i].signedIn);
    // The switch button appears only on rows that are not signed in, while every row, including
    // the signed-in one, has a delete button.
    EXPECT_EQ(findButton(row, "Zu " + name + " wechseln") != nullptr, !expected[i].signedIn);
    EXPECT_TRUE(findButton(row, name + " löschen"));
  }
  EXPECT_TRUE(findButton(*root_, "Account hinzufügen"));
  EXPECT_TRUE(findButton(*root_, "Zurück"));
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshot("account_list");
}

TEST_F(AccountsUiTest, RemovalAsksWithTheAccountsNameAndJaRemovesIt) {
  AccountScreen& accounts = openAccounts();
  struct Row {
    std::size_t index;
    const char* text;
  };
  // The question names the account with its class when it has one ("ben 9c"), and with the user
  // name alone otherwise ("carl").
  const Row rows[] = {
      {1, "Bist du dir sicher, dass du den Account \"ben 9c\" von diesem Gerät entfernen willst?"},
      {2, "Bist du dir sicher, dass du den Account \"carl\" von diesem Gerät entfernen willst?"},
  };
  for (const Row& row : rows) {
    UserWidget& widget = *accounts.rows()[row.index];
    widget.removeButton().clicked();
    waitUntilQuiet();
    ASSERT_TRUE(widget.removalDialog() && widget.removalDialog()->isOpen());
    Gtk::Widget& card = *widget.removalDialog()->card();
    EXPECT_THAT(visibleTexts(card), ElementsAre("Account löschen", row.text, "Ja", "Abbrechen"));
    // The buttons are text buttons (white text in the theme).
    EXPECT_TRUE(findButton(card, "Ja")->get_style_context()->has_class("text-button"));
    if (row.index == 1) screenshot("removal_dialog");
    // Abbrechen must close the dialog without removing anything; the stored names checked after
    // the loop show that both accounts remained.
    findButton(card, "Abbrechen")->clicked();
    waitUntilQuiet();
    EXPECT_EQ(root_->navigator().openDialogCount(), 0u);
  }
  EXPECT_THAT(storedUsernames(), ElementsAre("anna", "ben", "carl"));

  // Removing the signed-in account: gone from the device and the list, still
  // signed in.
  accounts.rows()[0]->removeButton().clicked();
  waitUntilQuiet();
  // Row 0 is anna, the signed-in account; Ja removes her from the device, but the sign-in stays,
  // as the checks below show.
  findButton(*accounts.rows()[0]->removalDialog()->card(), "Ja")->clicked();
  // The removal and the list reload are asynchronous, so the loop runs until the row count drops
  // from 3 to 2.
  pennalo::testing::runLoopUntil([&] { return accounts.rows().size() == 2; });
  EXPECT_THAT(rowNames(accounts), ElementsAre("ben", "carl"));
  EXPECT_THAT(storedUsernames(), ElementsAre("ben", "carl"));
  EXPECT_EQ(root_->navigator().openDialogCount(), 0u);
  EXPECT_EQ(signedIn(), "anna");
  EXPECT_EQ(route(), "/account");
}

TEST_F(AccountsUiTest, SwitchingShowsTheDashboardAndSignsTheOtherAccountIn) {
  AccountScreen& accounts = openAccounts();
  // Row 2 is carl; the route changes to /dashboard before carl's sign-in finishes, hence the
  // separate wait on signedIn.
  findButton(*accounts.rows()[2], "Zu carl wechseln")->clicked();
  waitForRoute("/dashboard");
  // Depth 1 means the switch replaced the stack instead of pushing the dashboard above the account
  // list.
  EXPECT_EQ(root_->navigator().depth(), 1u);
  pennalo::testing::runLoopUntil([&] { return signedIn() == "carl"; });

  // The list, opened again, marks carl.
  root_->navigator().push("/account");
  waitForRoute("/account");
  auto& again = screen<AccountScreen>();
  // A freshly built list reads the new signed-in account: anna's row is no longer marked, and
  // carl's row has no switch button.
  EXPECT_FALSE(again.rows()[0]->signedIn());
  EXPECT_TRUE(again.rows()[2]->signedIn());
  EXPECT_FALSE(findButton(again, "Zu carl wechseln"));
  EXPECT_THAT(reported_, IsEmpty());
}

TEST_F(AccountsUiTest, EinloggenChecksTheKeptTextsInOrder) {
  AddeAccountScreen& add = openAdd(openAccounts());
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshot("add_screen");
  // Every request that reaches the server gets this 401, so only rows that pass the local checks
  // can show its message.
  registerReply_ = testing::jsonReply(401, R"({"error":"Unbekannte Anmeldedaten."})");

  struct Row {
    const char* username;
    const char* password;
    // The snack bar shown, or "" for a page pushed instead.
    const char* snackBar;
    std::size_t requests;
  };
  // The checks run in order: both fields filled, then a name already stored with the same case. So
  // "ben" is stopped locally, while "BEN" is sent and meets the 401; QUARK/Quark pushes a page
  // without a request.
  const Row rows[] = {
      {"max", "", "Bitte beide Felder ausfüllen", 0},
      {"", "geheim", "Bitte beide Felder ausfüllen", 0},
      {"ben", "geheim", "Der Account ist hier schon eingeloggt.", 0},
      // Another case is another account: it goes to the server.
      {"BEN", "geheim", "Unbekannte Anmeldedaten.", 1},
      {"QUARK", "Quark", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.username) + "/" + row.password);
    server_.clearRequests();
    add.usernameField().set_text(row.username);
    add.passwordField().set_text(row.password);
    // The holder keeps the field text exactly as typed, so what the field shows is what submit
    // sends.
    EXPECT_EQ(holder<AddAccountLoginCubit>().username(), row.username);
    // The depth before the click tells a snack bar (depth unchanged) from a pushed page (depth
    // plus one).
    const std::size_t depth = root_->navigator().depth();
    findButton(add.buttonArea(), "Einloggen")->clicked();
    if (*row.snackBar) {
      pennalo::testing::runLoopUntil([&] { return snackBar() == row.snackBar; });
      EXPECT_EQ(root_->navigator().depth(), depth);
      // The snack bar is hidden before the next row, so snackBar() cannot still match the previous
      // row's text.
      root_->navigator().snackBars().hideCurrent();
    } else {
      waitUntilQuiet();
      EXPECT_EQ(root_->navigator().depth(), depth + 1);
      // The pushed page has no route, so route() is nullopt; popping it leads back to
      // /account/add.
      EXPECT_EQ(route(), std::nullopt);
      root_->navigator().pop();
      waitForRoute("/account/add");
    }
    EXPECT_EQ(server_.requests().size(), row.requests);
    EXPECT_TRUE(findButton(add.buttonArea(), "Einloggen"));
  }
  // No row stored an account: only the three from openAccounts remain.
  EXPECT_THAT(storedUsernames(), ElementsAre("anna", "ben", "carl"));
}

TEST_F(AccountsUiTest, AReopenedScreenSendsWhatItsFieldsShow) {
  AccountScreen& accounts = openAccounts();
  AddeAccountScreen* add = &openAdd(accounts);
  add->usernameField().set_text("dora");
  add->passwordField().set_text("geheim");
  root_->navigator().pop();
  waitForRoute("/account");
  // Popping the screen clears the holder's texts, so the reopened screen, with empty fields, must
  // not send dora/geheim.
  EXPECT_EQ(holder<AddAccountLoginCubit>().username(), "")
      << "closing the screen forgets the texts";
  EXPECT_EQ(holder<AddAccountLoginCubit>().password(), "");

  // Reopened with empty fields, "Einloggen" (here: Enter in the password
  // field) sends nothing.
  add = &openAdd(accounts);
  EXPECT_EQ(add->usernameField().get_text(), "");
  server_.clearRequests();
  add->passwordField().grab_focus();
  // Enter in the password field acts like Einloggen, so the empty-field check fires and no request
  // goes out.
  pennalo::testing::pressKey(window_, GDK_KEY_Return);
  pennalo::testing::runLoopUntil([&] { return snackBar() == "Bitte beide Felder ausfüllen"; });
  EXPECT_EQ(server_.requests().size(), 0u);
  root_->navigator().snackBars().hideCurrent();

  // Enter in the user name moves on; Enter in the password sends the form.
  registerReply_ = testing::jsonReply(
      200, R"({"token":"tok-dora","moodleRequired":false,"untisRequired":false})");
  add->usernameField().set_text("dora");
  add->usernameField().grab_focus();
  pennalo::testing::pressKey(window_, GDK_KEY_Return);
  // Enter in the user name field only moves the focus on; nothing is sent until Enter is pressed
  // in the password field.
  EXPECT_EQ(window_.get_focus(), &add->passwordField());
  add->passwordField().set_text("geheim");
  pennalo::testing::pressKey(window_, GDK_KEY_Return);
  waitForRoute("/account");
  // Success pops back to /account, and the new row appears when the list reload finishes, giving
  // four rows.
  pennalo::testing::runLoopUntil([&] { return accounts.rows().size() == 4; });
  EXPECT_THAT(rowNames(accounts), ElementsAre("anna", "ben", "carl", "dora"));
}

TEST_F(AccountsUiTest, EscapeLeavesTheHiddenVideoPageOpenedFromTheKeyboard) {
  AddeAccountScreen& add = openAdd(openAccounts());
  add.usernameField().set_text("quark");
  add.passwordField().set_text("QUARK");
  add.passwordField().grab_focus();
  const std::size_t depth = root_->navigator().depth();
  // Enter with these texts pushes the page without a route, as Einloggen did for the QUARK row of
  // the earlier test.
  pennalo::testing::pressKey(window_, GDK_KEY_Return);
  EXPECT_EQ(root_->navigator().depth(), depth + 1);
  EXPECT_EQ(route(), std::nullopt);
  // The video page has no control: the covered field must not keep the
  // focus (and with it the keys).
  EXPECT_EQ(window_.get_focus(), nullptr);
  // The page has no control, so Escape is the only way out; it pops back to the add screen.
  pennalo::testing::pressKey(window_, GDK_KEY_Escape);
  waitForRoute("/account/add");
  EXPECT_EQ(window_.get_focus(), &add.passwordField()) << "the focus is back in the field";
}

TEST_F(AccountsUiTest, SuccessClosesTheScreenAndKeepsTheSignedInAccount) {
  AccountScreen& accounts = openAccounts();
  AddeAccountScreen& add = openAdd(accounts);
  registerReply_ = testing::jsonReply(
      200, R"({"token":"tok-dora","moodleRequired":false,"untisRequired":false})");
  add.usernameField().set_text("dora");
  add.passwordField().set_text("geheim");
  findButton(add.buttonArea(), "Einloggen")->clicked();
  waitForRoute("/account");
  // Depth 2 is the root page plus /account: success popped the add screen and pushed nothing.
  EXPECT_EQ(root_->navigator().depth(), 2u);
  pennalo::testing::runLoopUntil([&] { return accounts.rows().size() == 4; });
  EXPECT_THAT(rowNames(accounts), ElementsAre("anna", "ben", "carl", "dora"));
  // dora is stored with her token but not signed in: her row is unmarked, and anna stays signed
  // in.
  EXPECT_FALSE(accounts.rows()[3]->signedIn());
  EXPECT_EQ(signedIn(), "anna");
  EXPECT_EQ(storedUsers()[3].token, "tok-dora");
}

TEST_F(AccountsUiTest, UnreachableServerShowsTheMascotThenTheMessage) {
  // Peer::silent leaves the register request unanswered, so the error only comes once the client
  // gives up, hence the ten-second wait below.
  AddeAccountScreen& add = openAdd(openAccounts(Peer::silent));
  add.usernameField().set_text("dora");
  add.passwordField().set_text("geheim");
  findButton(add.buttonArea(), "Einloggen")->clicked();
  // The request stays unanswered: wait for the mascot, then the layout.
  pennalo::testing::runLoopUntil("the mascot in the button area", [&] {
    return dynamic_cast<PennaloIconWidget*>(add.buttonArea().content()) != nullptr;
  });
  // waitUntilIdle lets the layout run, so the sizes read below are the mascot's allocated ones and
  // not zero.
  waitUntilIdle();
  auto* mascot = dynamic_cast<PennaloIconWidget*>(add.buttonArea().content());
  ASSERT_TRUE(mascot);
  EXPECT_TRUE(mascot->loading());
  EXPECT_FALSE(findButton(add.buttonArea(), "Einloggen"));
  // As wide as the column, a quarter of the window's width high.
  EXPECT_EQ(mascot->get_allocated_height(), window_.get_width() / 4);
  // 300 is only a lower bound for the column width, not its exact size.
  EXPECT_GT(mascot->get_allocated_width(), 300);
  screenshot("add_submitting");

  // The expected text comes from NetworkConnectionError itself, so the check follows any change to
  // that message.
  const std::string message = NetworkConnectionError().toClientMessage();
  pennalo::testing::runLoopUntil([&] { return snackBar() == message; }, std::chrono::seconds(10));
  EXPECT_TRUE(findButton(add.buttonArea(), "Einloggen"));
  EXPECT_EQ(route(), "/account/add");
  EXPECT_THAT(storedUsernames(), ElementsAre("anna", "ben", "carl"));
}

}  // namespace
}  // namespace pennalo::journey
