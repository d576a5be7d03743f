/*
 * Provides the base for the journey UI tests. It starts GTK once per suite, builds the app's root
 * with a background-task service that schedules nothing and a file saver that only records names
 * and paths, puts the root in a window and waits on the main loop for routes, quiet and idle.
 * launchApp() builds the app and then calls showRoot(); TearDown() takes the root out of the
 * window before dropping it, then the app, then the remaining helpers.
 */
#include "app_ui_fixture.h"

#include <gdkmm/pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <cstdlib>
#include <filesystem>

#include "gtk_setup.h"
#include "platform/background_tasks/background_tasks.h"

namespace pennalo::journey {

namespace {

// No user systemd in a test: nothing is scheduled.
class NoBackgroundTasks final : public platform::BackgroundTasks {
 public:
  // Each registration reports false and cancelAll reports true; nothing is ever run.
  async::Task<bool> registerPeriodicTask(std::string, std::chrono::minutes) override {
    co_return false;
  }
  async::Task<bool> registerOneOffTask(std::string, std::string, std::chrono::seconds) override {
    co_return false;
  }
  async::Task<bool> cancelAll() override { co_return true; }
};

}  // namespace

// Records "name.ext" and returns a path under /tmp/Downloads without writing the bytes. For
// example, "Stundenplan von Anna Beispiel" with "pdf" gives /tmp/Downloads/Stundenplan von Anna
// Beispiel.pdf.
async::Task<std::filesystem::path> RecordingFileSaver::saveFile(std::string name,
                                                                std::vector<std::uint8_t>,
                                                                std::string ext, std::string) {
  saved.push_back(name + "." + ext);
  co_return std::filesystem::path("/tmp/Downloads") / (name + "." + ext);
}

// Only records the path; nothing is opened.
async::Task<void> RecordingFileSaver::openFile(std::filesystem::path path) {
  opened.push_back(path.string());
  co_return;
}

void JourneyUiTest::SetUpTestSuite() { pennalo::testing::startGtkForUiTests(); }

toolkit::Page JourneyUiTest::plainPage(const std::string& text) {
  auto page = toolkit::makePage<Gtk::Label>(text);
  page->show();
  return page;
}

// Uses PENNALO_BUILD_DIR when it is set and the current directory otherwise, then appends
// bundle/data/assets.
std::filesystem::path JourneyUiTest::assetsPath() {
  const char* build = std::getenv("PENNALO_BUILD_DIR");
  return std::filesystem::path(build ? build : ".") / "bundle/data/assets";
}

void JourneyUiTest::launchApp(Peer peer, int width,
                              const std::function<void(ScreenBuilders&)>& replaceScreens) {
  // Works on a copy, so rootSettings_ stays as the test set it. Background tasks are filled in
  // only when the test gave none.
  PennaloSettings settings = rootSettings_;
  if (!settings.backgroundTasks) settings.backgroundTasks = std::make_shared<NoBackgroundTasks>();
  app_ = std::make_unique<Pennalo>(store_, files_, clientSettings(peer), std::move(settings));
  root_ = app_->buildView(assetsPath(), PlatformServices{urls_, orientation_}, replaceScreens);
  showRoot(width);
}

void JourneyUiTest::launch(Peer peer) {
  launchApp(peer, 450, [](ScreenBuilders& screens) {
    screens.dashboardWrapperScreen = [] { return plainPage("Dashboard"); };
  });
}

// Sets both the default and the current size, then waits until the window is mapped, so later
// steps can use its GDK window.
void JourneyUiTest::showRoot(int width) {
  window_.set_default_size(width, 720);
  window_.resize(width, 720);
  window_.add(*root_);
  window_.show_all();
  pennalo::testing::runLoopUntil([&] { return window_.get_mapped(); });
}

void JourneyUiTest::provideServices() {
  // Provides the services only once; later calls return here. It needs client_ to be set.
  if (services_.provides<platform::UrlLauncher>()) return;
  services_.provide<platform::UrlLauncher>(urls_);
  services_.provide<platform::ScreenOrientation>(orientation_);
  services_.provide<http::Sessions>(*client_->sessions());
}

void JourneyUiTest::TearDown() {
  if (root_) {
    window_.remove();
    root_.reset();
  }
  registry_.reset();
  // The root ends its holders' operations; requests still under way are
  // abandoned and end with the sessions.
  app_.reset();
  drawer_.reset();
  user_.reset();
  client_.reset();
}

// Then runs what the new page queued before the test goes on.
void JourneyUiTest::waitForRoute(const std::string& name, std::chrono::milliseconds timeout) {
  // The page has slid in completely, and what it queued has run.
  pennalo::testing::runLoopUntil(
      [&] { return route() == name && !root_->navigator().isTransitioning(); }, timeout);
  pennalo::testing::drainLoop();
}

void JourneyUiTest::waitUntilQuiet(std::chrono::milliseconds timeout, std::source_location where) {
  pennalo::testing::waitUntilQuiet(window_, timeout, where);
}

void JourneyUiTest::waitUntilIdle(std::chrono::milliseconds timeout, std::source_location where) {
  pennalo::testing::waitUntilIdle(window_, timeout, where);
}

void JourneyUiTest::screenshot(const std::string& name) {
  const char* dir = std::getenv("PENNALO_SCREENSHOT_DIR");
  // Without PENNALO_SCREENSHOT_DIR, screenshots are skipped.
  if (!dir) return;
  // A screenshot may be taken while a request stays unanswered.
  waitUntilIdle();
  auto gdkWindow = window_.get_window();
  auto shot = Gdk::Pixbuf::create(gdkWindow, 0, 0, gdkWindow->get_width(), gdkWindow->get_height());
  std::filesystem::create_directories(dir);
  shot->save((std::filesystem::path(dir) / (name + ".png")).string(), "png");
}

}  // namespace pennalo::journey
