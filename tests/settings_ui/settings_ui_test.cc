// The settings screen and the dashboard's server-message listener in a real
// window under Xvfb, on real holders over the journey test bed: the check box
// per account, its write and read-back, and the "Servernachricht" dialog once
// per dashboard opening (not on a mere relayout).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "data/router/app_router.h"
#include "data/state/server_message/server_message_cubit.h"
#include "data/state/settings/settings_cubit.h"
#include "journey_ui_fixture.h"
#include "ui/screens/dashboard/dashboard_wrapper_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/widgets/pennalo_app_view.h"
#include "ui/widgets/server_message_listener_widget.h"

namespace pennalo::journey {
namespace {

using ::testing::IsEmpty;

toolkit::Page placeholder(const std::string& text) {
  auto page = toolkit::makePage<Gtk::Label>(text);
  page->show();
  return page;
}

int countText(Gtk::Widget& widget, const std::string& text) {
  int n = 0;
  for (const auto& t : visibleTexts(widget)) n += t == text;
  return n;
}

class SettingsUiTest : public JourneyUiTest {
 protected:
  // Stores anna and ben, builds the holders in the composition root's order
  // and shows the root view at "/" (a plain page) in a window `width` wide.
  void open(int width = 450) {
    storeAccount("anna");
    storeAccount("ben");
    client_ = makeClient();
    user_ = std::make_unique<UserCubit>(*storage_);
    drawer_ = std::make_unique<DashboardDrawerCubit>(*user_);
    serverMessages_ = std::make_unique<ServerMessageCubit>(*storage_);
    settings_ = std::make_unique<SettingsCubit>(*storage_, *user_);
    registry_ = std::make_unique<async::HolderRegistry>();
    registry_->provide<UserCubit>([this]() -> UserCubit& { return *user_; });
    registry_->provide<DashboardDrawerCubit>(
        [this]() -> DashboardDrawerCubit& { return *drawer_; });
    registry_->provide<ServerMessageCubit>(
        [this]() -> ServerMessageCubit& { return *serverMessages_; });
    registry_->provide<SettingsCubit>([this]() -> SettingsCubit& { return *settings_; });

    ScreenBuilders screens;
    screens.startScreen = [] { return placeholder("Start"); };
    screens.settingsScreen = makeSettingsScreen;
    // As the composition root does: one listener slot per dashboard opening.
    screens.dashboardWrapperScreen = [] {
      DashboardSlots slots;
      slots.serverMessageListener = serverMessageListenerSlot();
      return makeDashboardWrapperScreen(std::move(slots));
    };
    const char* build = std::getenv("PENNALO_BUILD_DIR");
    root_ = buildPennaloRootView(*registry_, std::move(screens),
                                 std::filesystem::path(build ? build : ".") / "bundle/data/assets");
    window_.set_default_size(width, 720);
    window_.resize(width, 720);
    window_.add(*root_);
    window_.show_all();
    pennalo::testing::runLoopUntil([&] { return window_.get_mapped(); });
  }

  void signIn(int index) {
    await(user_->login(storedUsers()[std::size_t(index)]));
    pennalo::testing::runLoopUntil(
        [&] { return settings_->state()->is<SettingsSettingsLoaded>(); });
    settle();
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
    settle();
  }

  bool stored(int index) {
    return await(storage_->loadSettings(storedUsers()[std::size_t(index)])).checkVertretungsplan;
  }

  void TearDown() override {
    if (root_) {
      window_.remove();
      root_.reset();
    }
    registry_.reset();
    runFor(std::chrono::milliseconds(100));
    settings_.reset();
    serverMessages_.reset();
    JourneyUiTest::TearDown();
  }

  std::unique_ptr<ServerMessageCubit> serverMessages_;
  std::unique_ptr<SettingsCubit> settings_;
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
           settings_->state()->is<SettingsSettingsLoaded>();
  });
  settle();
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
  await(storage_->updateUserCache(anna));
  pennalo::testing::runLoopUntil([&] { return serverMessages_->state()->is<ServerMessage>(); });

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
  settle(std::chrono::milliseconds(300));
  EXPECT_FALSE(showsText(window_, "Servernachricht"));

  // Opening the dashboard anew shows the same message again.
  root_->navigator().pushReplacement("/dashboard");
  waitForRoute("/dashboard");
  pennalo::testing::runLoopUntil([&] { return showsText(window_, "Servernachricht"); });
  screenshot("server_message_wide");
  findButton(window_, "Ok")->clicked();
  pennalo::testing::runLoopUntil([&] { return !showsText(window_, "Servernachricht"); });

  // The same message once more is no change; an empty one shows nothing.
  await(storage_->updateUserCache(anna));
  anna.message = "";
  await(storage_->updateUserCache(anna));
  pennalo::testing::runLoopUntil([&] {
    return serverMessages_->state()->is<ServerMessage>() &&
           serverMessages_->state()->as<ServerMessage>().message.empty();
  });
  root_->navigator().pushReplacement("/dashboard");
  waitForRoute("/dashboard");
  settle(std::chrono::milliseconds(300));
  EXPECT_FALSE(showsText(window_, "Servernachricht"));
}

}  // namespace
}  // namespace pennalo::journey
