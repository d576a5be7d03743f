/*
 * Shows the app's root view for UI journey tests in a real GTK window and offers helpers that
 * search the visible widget tree. SetUpTestSuite must run first, since it initializes GTK and
 * gtkmm on an X display. launch builds the client and the cubits, hands them to the root view
 * through a holder registry and services, and runs the loop until the window is mapped. TearDown
 * removes the view before the registry and holders it uses, lets pending work run, then frees the
 * holders in reverse order. The text and button helpers all go through walk, so hidden subtrees
 * are never searched.
 */
#include "journey_ui_fixture.h"

#include <gdkmm/pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <cstdlib>
#include <filesystem>

#include "data/router/app_router.h"
#include "ui/screens/intro/intro_screen.h"
#include "ui/screens/legacy_migration/legacy_migration_screen.h"
#include "ui/screens/login/login_screen.h"
#include "ui/screens/start/start_screen.h"
#include "ui/screens/untis/untis_login_screen.h"
#include "ui/widgets/pennalo_app_view.h"

namespace pennalo::journey {

namespace {

// Shown at once, so walk, which skips invisible children, finds the route name on it.
toolkit::Page placeholder(const std::string& name) {
  auto page = toolkit::makePage<Gtk::Label>(name);
  page->show();
  return page;
}

// The widget itself is always visited; below it, only visible children are descended into, so a
// hidden container hides its whole subtree.
template <class F>
void walk(Gtk::Widget& widget, const F& visit) {
  visit(widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (auto* child : container->get_children())
      if (child->get_visible()) walk(*child, visit);
}

}  // namespace

void JourneyUiTest::SetUpTestSuite() {
  ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "UI tests run under xvfb-run";
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
}

// Order matters: UserCubit comes before the cubits that take it, and StartCubit before the
// migrator that takes it.
void JourneyUiTest::launch(Peer peer) {
  client_ = makeClient(peer);
  user_ = std::make_unique<UserCubit>(*storage_);
  drawer_ = std::make_unique<DashboardDrawerCubit>(*user_);
  start_ = std::make_unique<StartCubit>(*storage_, *user_, *client_);
  login_ = std::make_unique<LoginCubit>(*client_, *storage_);
  untis_ = std::make_unique<UntisCubit>(*client_, *user_);
  migrator_ = std::make_unique<LegacyMigratorCubit>(*client_, *start_, *storage_);

  registry_ = std::make_unique<async::HolderRegistry>();
  // Each lambda dereferences the member at call time, so the registry must be reset before the
  // holders are, as TearDown does.
  registry_->provide<StartCubit>([this]() -> StartCubit& { return *start_; });
  registry_->provide<LoginCubit>([this]() -> LoginCubit& { return *login_; });
  registry_->provide<UntisCubit>([this]() -> UntisCubit& { return *untis_; });
  registry_->provide<UserCubit>([this]() -> UserCubit& { return *user_; });
  registry_->provide<DashboardDrawerCubit>([this]() -> DashboardDrawerCubit& { return *drawer_; });
  registry_->provide<LegacyMigratorCubit>([this]() -> LegacyMigratorCubit& { return *migrator_; });

  ScreenBuilders screens;
  screens.startScreen = makeStartScreen;
  screens.introScreen = makeIntroScreen;
  screens.loginScreen = makeLoginScreen;
  screens.untisLoginScreen = makeUntisLoginScreen;
  screens.legacyMigrationScreen = makeLegacyMigrationScreen;
  screens.dashboardWrapperScreen = [] { return placeholder("Dashboard"); };
  const char* build = std::getenv("PENNALO_BUILD_DIR");
  std::filesystem::path assets = std::filesystem::path(build ? build : ".") / "bundle/data/assets";
  // Must come after makeClient, which supplies the sessions, and before buildPennaloRootView,
  // which receives &services_.
  provideServices();
  root_ = buildPennaloRootView(*registry_, std::move(screens), assets, &services_);

  window_.set_default_size(450, 720);
  window_.resize(450, 720);
  window_.add(*root_);
  window_.show_all();
  // Only returns once the window is mapped, so the first route has a window to draw into.
  pennalo::testing::runLoopUntil([&] { return window_.get_mapped(); });
}

void JourneyUiTest::provideServices() {
  // services_ outlives a single launch; a second launch in the same test returns here without
  // providing again.
  if (services_.provides<platform::UrlLauncher>()) return;
  services_.provide<platform::UrlLauncher>(urls_);
  services_.provide<platform::ScreenOrientation>(orientation_);
  services_.provide<http::Sessions>(*client_->sessions());
}

// The view is taken out of the window and destroyed before the registry and cubits it refers to.
// The client goes last because the cubits were built on it.
void JourneyUiTest::TearDown() {
  if (root_) {
    window_.remove();
    root_.reset();
  }
  registry_.reset();
  // Work still under way (a sign-in started without waiting) ends first.
  runFor(std::chrono::milliseconds(100));
  migrator_.reset();
  untis_.reset();
  login_.reset();
  start_.reset();
  drawer_.reset();
  user_.reset();
  client_.reset();
}

void JourneyUiTest::waitForRoute(const std::string& name, std::chrono::milliseconds timeout) {
  pennalo::testing::runLoopUntil([&] { return route() == name; }, timeout);
  // The page has slid in completely.
  settle(toolkit::Navigator::kTransitionDuration + std::chrono::milliseconds(100));
}

void JourneyUiTest::settle(std::chrono::milliseconds duration) { runFor(duration); }

// Without the variable, no settling and no capture happen. The picture covers the whole GDK window
// at its current size.
void JourneyUiTest::screenshot(const std::string& name) {
  const char* dir = std::getenv("PENNALO_SCREENSHOT_DIR");
  if (!dir) return;
  settle(std::chrono::milliseconds(300));
  auto gdkWindow = window_.get_window();
  auto shot = Gdk::Pixbuf::create(gdkWindow, 0, 0, gdkWindow->get_width(), gdkWindow->get_height());
  std::filesystem::create_directories(dir);
  shot->save((std::filesystem::path(dir) / (name + ".png")).string(), "png");
}

std::vector<std::string> visibleTexts(Gtk::Widget& widget) {
  std::vector<std::string> texts;
  walk(widget, [&](Gtk::Widget& w) {
    // Only labels count; button captions are found because buttons are containers whose label
    // children walk visits.
    if (auto* label = dynamic_cast<Gtk::Label*>(&w)) texts.push_back(label->get_text());
  });
  return texts;
}

bool showsText(Gtk::Widget& widget, const std::string& part) {
  for (const auto& text : visibleTexts(widget))
    if (text.find(part) != std::string::npos) return true;
  return false;
}

Gtk::Button* findButton(Gtk::Widget& widget, const std::string& name) {
  Gtk::Button* found = nullptr;
  walk(widget, [&](Gtk::Widget& w) {
    auto* button = dynamic_cast<Gtk::Button*>(&w);
    // The first match in walk's order wins, since found is checked before assigning; buttons
    // without an accessible object are skipped.
    if (!found && button && button->get_accessible() &&
        button->get_accessible()->get_name() == name)
      found = button;
  });
  return found;
}

std::vector<std::string> unnamedControls(Gtk::Widget& widget) {
  std::vector<std::string> unnamed;
  walk(widget, [&](Gtk::Widget& w) {
    // Check and toggle buttons are Gtk::Button subclasses, so they count as controls too. Each
    // entry is the GObject type name of an unnamed control.
    bool control = dynamic_cast<Gtk::Button*>(&w) || dynamic_cast<Gtk::Entry*>(&w);
    if (!control) return;
    auto accessible = w.get_accessible();
    if (!accessible || accessible->get_name().empty())
      unnamed.push_back(G_OBJECT_TYPE_NAME(w.gobj()));
  });
  return unnamed;
}

}  // namespace pennalo::journey
