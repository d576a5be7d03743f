// The settings screen and the dashboard's server-message listener in a real
// window under Xvfb, on real holders over the journey test bed: the check box
// per account, its write and read-back, and the "Servernachricht" dialog once
// per dashboard opening (not on a mere relayout).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app_ui_fixture.h"
#include "data/router/app_router.h"
#include "data/state/server_message/server_message_cubit.h"
#include "data/state/settings/settings_cubit.h"
#include "ui/screens/dashboard/dashboard_wrapper_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/widgets/pennalo_app_view.h"
#include "ui/widgets/server_message_listener_widget.h"

namespace pennalo::journey {
namespace {

using ::testing::IsEmpty;

int countText(Gtk::Widget& widget, const std::string& text) {
  int n = 0;
  for (const auto& t : visibleTexts(widget)) n += t == text;
  return n;
}

class SettingsUiTest : public JourneyUiTest {
 protected:
  // Stores anna and ben and launches the app with a plain page at "/" in a
  // window `width` wide.
  void open(int width = 450) {
    storeAccount("anna");
    storeAccount("ben");
    launchApp(Peer::server, width, [](ScreenBuilders& screens) {
      screens.startScreen = [] { return plainPage("Start"); };
      // Only the listener's slot: the dashboard's cards are not looked at.
      screens.dashboardWrapperScreen = [] {
        DashboardSlots slots;
        slots.serverMessageListener = serverMessageListenerSlot();
        return makeDashboardWrapperScreen(std::move(slots));
      };
    });
  }

  void signIn(int index) {
    await(holder<UserCubit>().login(storedUsers()[std::size_t(index)]));
    pennalo::testing::runLoopUntil(
        [&] { return holder<SettingsCubit>().state()->is<SettingsSettingsLoaded>(); });
    waitUntilQuiet();
  }

  SettingsScreen& openSettings() {
    root_->navigator().push("/einstellungen");
    waitForRoute("/einstellungen");
    auto& screen = this->screen<SettingsScreen>();
    pennalo::testing::runLoopUntil([&] { return screen.checkbox() != nullptr; });
    return screen;
  }

  void resize(int width) {
    window_.resize(width, 720);
    pennalo::testing::runLoopUntil([&] { return window_.get_allocated_width() == width; });
    waitUntilQuiet();
  }

  bool stored(int index) {
    return await(storage_->loadSettings(storedUsers()[std::size_t(index)])).checkVertretungsplan;
  }
};

TEST_F(SettingsUiTest, CheckBoxWritesThisAccountsSettingOnly) {
  open();
  signIn(0);
  SettingsScreen& screen = openSettings();
  EXPECT_TRUE(showsText(window_, "Einstellungen"));
  EXPECT_TRUE(showsText(window_, "Vertretungsplanprüfung"));
  EXPECT_TRUE(showsText(window_, "Vertretungsplanprüfung im Hintergrund"));
  EXPECT_THAT(unnamedControls(window_), IsEmpty());
  // First sign-in on the device: the default, ticked, nothing stored yet.
  EXPECT_TRUE(screen.checkbox()->get_active());
  screenshot("settings_narrow");

  // Keyboard: focus on the box, Space unticks it; focus stays on the box.
  screen.checkbox()->grab_focus();
  Gtk::CheckButton* before = screen.checkbox();
  before->activate();
  pennalo::testing::runLoopUntil([&] {
    return screen.checkbox() != nullptr && screen.checkbox() != before &&
           holder<SettingsCubit>().state()->is<SettingsSettingsLoaded>();
  });
  waitUntilQuiet();
  EXPECT_FALSE(screen.checkbox()->get_active());
  EXPECT_TRUE(screen.checkbox()->is_focus());
  EXPECT_FALSE(stored(0));
  EXPECT_TRUE(stored(1));

  resize(1024);
  screenshot("settings_wide");

  // Another account shows its own (default) value; back again shows false.
  signIn(1);
  pennalo::testing::runLoopUntil([&] { return screen.checkbox() != nullptr; });
  EXPECT_TRUE(screen.checkbox()->get_active());
  signIn(0);
  pennalo::testing::runLoopUntil(
      [&] { return screen.checkbox() != nullptr && !screen.checkbox()->get_active(); });
}

TEST_F(SettingsUiTest, ServerMessageDialogOncePerDashboardOpening) {
  open();
  signIn(0);
  PennaloUser anna = storedUsers()[0];
  anna.message = "Morgen fällt die erste Stunde aus.";
  await(app_->storage().updateUserCache(anna));
  pennalo::testing::runLoopUntil(
      [&] { return holder<ServerMessageCubit>().state()->is<ServerMessage>(); });

  root_->navigator().pushReplacement("/dashboard");
  waitForRoute("/dashboard");
  pennalo::testing::runLoopUntil([&] { return showsText(window_, "Servernachricht"); });
  EXPECT_EQ(countText(window_, "Servernachricht"), 1);
  EXPECT_TRUE(showsText(window_, "Morgen fällt die erste Stunde aus."));
  screenshot("server_message_narrow");
  Gtk::Button* ok = findButton(window_, "Ok");
  ASSERT_NE(ok, nullptr);
  ok->clicked();
  pennalo::testing::runLoopUntil([&] { return !showsText(window_, "Servernachricht"); });

  // A relayout (narrow → wide) builds the listener anew: no second dialog.
  resize(1024);
  waitUntilQuiet();
  EXPECT_FALSE(showsText(window_, "Servernachricht"));

  // Opening the dashboard anew shows the same message again.
  root_->navigator().pushReplacement("/dashboard");
  waitForRoute("/dashboard");
  pennalo::testing::runLoopUntil([&] { return showsText(window_, "Servernachricht"); });
  screenshot("server_message_wide");
  findButton(window_, "Ok")->clicked();
  pennalo::testing::runLoopUntil([&] { return !showsText(window_, "Servernachricht"); });

  // The same message once more is no change; an empty one shows nothing.
  await(app_->storage().updateUserCache(anna));
  anna.message = "";
  await(app_->storage().updateUserCache(anna));
  pennalo::testing::runLoopUntil([&] {
    return holder<ServerMessageCubit>().state()->is<ServerMessage>() &&
           holder<ServerMessageCubit>().state()->as<ServerMessage>().message.empty();
  });
  root_->navigator().pushReplacement("/dashboard");
  waitForRoute("/dashboard");
  waitUntilQuiet();
  EXPECT_FALSE(showsText(window_, "Servernachricht"));
}

}  // namespace
}  // namespace pennalo::journey
