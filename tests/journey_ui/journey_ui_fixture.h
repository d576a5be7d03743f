// The first journey in a real window under Xvfb: the app's root view (theme,
// fonts, route table) with the journey's real screens on real holders,
// created in the composition root's order over the journey test bed (box
// store, loopback HTTPS server). Routes outside the journey show a plain
// page with the route's name. Links go to a recording URL launcher.
#pragma once

#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "async/holder_registry.h"
#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"
#include "data/state/legacy_migrator/legacy_migrator_cubit.h"
#include "data/state/login/login_cubit.h"
#include "data/state/start/start_cubit.h"
#include "data/state/untis/untis_cubit.h"
#include "data/state/user/user_cubit.h"
#include "journey_fixture.h"
#include "platform/orientation/screen_orientation.h"
#include "platform/urls/url_launcher.h"
#include "toolkit/root_view.h"
#include "toolkit/services.h"

namespace Gtk {
class Button;
}

namespace pennalo::journey {

class RecordingUrlLauncher : public platform::UrlLauncher {
 public:
  async::Task<void> launchUrl(std::string url) override {
    opened.push_back(std::move(url));
    co_return;
  }
  std::vector<std::string> opened;
};

class JourneyUiTest : public JourneyFixture {
 protected:
  static void SetUpTestSuite();
  void TearDown() override;

  // Creates the client and the holders (the start flow begins) and shows
  // the root view at "/" in a 450 × 720 window.
  void launch(Peer peer = Peer::server);

  // The page on top, as a screen type (fails the test when it is another).
  template <class T>
  T& screen() {
    auto* page = dynamic_cast<T*>(root_->navigator().currentPage());
    if (!page) throw std::logic_error("the current page is another screen");
    return *page;
  }
  void waitForRoute(const std::string& name,
                    std::chrono::milliseconds timeout = std::chrono::seconds(15));
  std::optional<std::string> route() const { return root_->navigator().currentRouteName(); }
  // Lets queued states reach the screens and the window redraw.
  void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(60));

  // The root view's services: the recording launcher, the window's
  // orientation and the client's HTTP sessions (call after makeClient).
  void provideServices();

  // Saves the window as PNG under $PENNALO_SCREENSHOT_DIR (when set).
  void screenshot(const std::string& name);

  Gtk::Window window_;
  RecordingUrlLauncher urls_;
  platform::WindowOrientation orientation_{[this] { return window_.gobj(); }};
  toolkit::Services services_;
  std::unique_ptr<PennaloApiV3> client_;
  std::unique_ptr<UserCubit> user_;
  std::unique_ptr<DashboardDrawerCubit> drawer_;
  std::unique_ptr<StartCubit> start_;
  std::unique_ptr<LoginCubit> login_;
  std::unique_ptr<UntisCubit> untis_;
  std::unique_ptr<LegacyMigratorCubit> migrator_;
  std::unique_ptr<async::HolderRegistry> registry_;
  std::unique_ptr<toolkit::RootView> root_;
};

// Every label text below `widget`, in tree order.
std::vector<std::string> visibleTexts(Gtk::Widget& widget);
// Whether one of the texts contains `part`.
bool showsText(Gtk::Widget& widget, const std::string& part);
// The first button below `widget` whose accessible name is `name`.
Gtk::Button* findButton(Gtk::Widget& widget, const std::string& name);
// Controls (buttons, entries, check boxes) below `widget` without an
// accessible name.
std::vector<std::string> unnamedControls(Gtk::Widget& widget);

}  // namespace pennalo::journey
