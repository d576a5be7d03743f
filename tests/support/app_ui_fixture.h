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
#include <source_location>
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
#include "ui_quiet.h"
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
  // Runs the loop until the app is quiet (no holder or storage operation,
  // no request, nothing queued) and no animation is under way in the window
  // (page transition, revealer, animated size): what the screens were told
  // has reached them and the window has laid itself out. Fails the test at
  // the caller's line after `timeout`, naming what was still busy.
  void waitUntilQuiet(std::chrono::milliseconds timeout = std::chrono::seconds(15),
                      std::source_location where = std::source_location::current());
  // The same while a request stays unanswered: only the loop's work and the
  // window's animations count.
  void waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(15),
                     std::source_location where = std::source_location::current());

  // For a root view built by the test: the recording launcher, the
  // window's orientation and the client's HTTP sessions (call after
  // makeClient).
  void provideServices();

  // Saves the window as PNG under $PENNALO_SCREENSHOT_DIR (when set), once
  // the loop is idle, nothing animates and the window has painted a frame.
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
