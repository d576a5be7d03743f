// The UI tests' fixture: a real window under Xvfb showing the app's root
// view over the journey test bed (box store in a fresh directory, loopback
// HTTPS server).
//
// launchApp() builds the real composition root, `Pennalo`, over the test
// bed's store and server, with a recording URL launcher and file saver, no
// background schedule and what the test put into rootSettings_ (a fixed
// clock, the browser module, a calendar); a test reads its holders through
// holder<T>(). A test of a toolkit-level view may still build its own
// registry and show it with showRoot().
#pragma once

#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/holder_registry.h"
#include "data/router/app_router.h"
#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"
#include "data/state/user/user_cubit.h"
#include "journey_fixture.h"
#include "main.h"
#include "platform/files/file_saver.h"
#include "platform/orientation/screen_orientation.h"
#include "platform/urls/url_launcher.h"
#include "toolkit/root_view.h"
#include "toolkit/services.h"
#include "widget_search.h"

namespace pennalo::journey {

using pennalo::testing::all;
using pennalo::testing::findButton;
using pennalo::testing::showsText;
using pennalo::testing::unnamedControls;
using pennalo::testing::visibleTexts;

class RecordingUrlLauncher : public platform::UrlLauncher {
 public:
  async::Task<void> launchUrl(std::string url) override {
    opened.push_back(std::move(url));
    co_return;
  }
  std::vector<std::string> opened;
};

// Saves nothing to disk (the plug-in's saving is tested with the holders):
// records the names, and yields a path in /tmp/Downloads.
class RecordingFileSaver : public platform::FileSaver {
 public:
  async::Task<std::filesystem::path> saveFile(std::string name, std::vector<std::uint8_t>,
                                              std::string ext, std::string) override;
  async::Task<void> openFile(std::filesystem::path path) override;
  std::vector<std::string> saved, opened;
};

class JourneyUiTest : public JourneyFixture {
 protected:
  static void SetUpTestSuite();
  void TearDown() override;

  // Builds the app's root object over the test bed and shows its view at
  // "/" in a window `width` wide. `replaceScreens` puts plain pages (see
  // plainPage) where screens the test does not look at would start work of
  // their own.
  void launchApp(Peer peer = Peer::server, int width = 450,
                 const std::function<void(ScreenBuilders&)>& replaceScreens = {});
  // The root object's holder of type T (after launchApp).
  template <class T>
  T& holder() {
    return app_->holders().read<T>();
  }

  // The first journey: launchApp with a plain page for the dashboard.
  void launch(Peer peer = Peer::server);

  // Shows `root_` (built by the test) at "/" in a window `width` wide.
  void showRoot(int width = 450);
  // A plain page showing `text`, for routes a test does not look at.
  static toolkit::Page plainPage(const std::string& text);
  // The bundle's assets folder.
  static std::filesystem::path assetsPath();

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

  // For a root view built by the test: the recording launcher, the
  // window's orientation and the client's HTTP sessions (call after
  // makeClient).
  void provideServices();

  // Saves the window as PNG under $PENNALO_SCREENSHOT_DIR (when set).
  void screenshot(const std::string& name);

  Gtk::Window window_;
  RecordingUrlLauncher urls_;
  RecordingFileSaver files_;
  platform::WindowOrientation orientation_{[this] { return window_.gobj(); }};
  // The app's root object (launchApp), and what it is built with besides the
  // test bed.
  std::unique_ptr<Pennalo> app_;
  PennaloSettings rootSettings_;
  // What a test that builds its own root view wires.
  toolkit::Services services_;
  std::unique_ptr<PennaloApiV3> client_;
  std::unique_ptr<UserCubit> user_;
  std::unique_ptr<DashboardDrawerCubit> drawer_;
  std::unique_ptr<async::HolderRegistry> registry_;
  std::unique_ptr<toolkit::RootView> root_;
};

}  // namespace pennalo::journey
