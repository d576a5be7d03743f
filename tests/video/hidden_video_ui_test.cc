// The hidden video pages in a real window: orientations on entry and exit,
// leaving with the back action before anything plays, and closing by
// themselves at the end of the video.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <vector>

#include "async/holder_registry.h"
#include "demo_video.h"
#include "gtk_setup.h"
#include "isolated_environment.h"
#include "platform/http/sessions.h"
#include "platform/orientation/screen_orientation.h"
#include "test_servers.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/screens/hidden_video/hidden_video_screens.h"

namespace pennalo {
namespace {

using namespace std::chrono_literals;
using platform::DeviceOrientation;
using testing::runLoopUntil;

// Compared whole with preferred(), so the order of the two entries matters as well as their set.
const std::vector<DeviceOrientation> kLandscape{DeviceOrientation::landscapeLeft,
                                                DeviceOrientation::landscapeRight};
// The list a page restores on leaving; the tests wait for exactly these four in this order.
const std::vector<DeviceOrientation> kAll{
    DeviceOrientation::portraitUp, DeviceOrientation::landscapeLeft,
    DeviceOrientation::portraitDown, DeviceOrientation::landscapeRight};

// Every route name builds this page, so a navigator depth of 1 means only it is left.
class HomePage : public Gtk::Label {
 public:
  HomePage() : Gtk::Label("Start") {}
};

// Notes what the page's player looked like when the page was popped.
class PopWatcher : public toolkit::NavigatorObserver {
 public:
  void didPush(Gtk::Widget&, const std::optional<std::string>&) override {}
  // A popped page that is not a HiddenVideoPage, or has no controller, is recorded as 99, which
  // can never match the expected 0.
  void didPop(Gtk::Widget& page, const std::optional<std::string>&) override {
    auto* video = dynamic_cast<HiddenVideoPage*>(&page);
    listenersAtPop.push_back(video && video->controller() ? video->controller()->listenerCount()
                                                          : 99);
  }
  std::vector<std::size_t> listenersAtPop;
};

class HiddenVideoUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pennalo::testing::startGtkForUiTests(); }

  // Both services are provided before the RootView is built with them, the watcher is attached
  // before any push so every pop is recorded, and the wait for mapping gives the window the
  // GdkWindow that press() uses.
  void SetUp() override {
    services.provide<platform::ScreenOrientation>(orientation);
    services.provide<http::Sessions>(sessions);
    root = std::make_unique<toolkit::RootView>(
        registry,
        [](const toolkit::RouteSettings& s) {
          return toolkit::PageRoute{s.name, [] { return toolkit::makePage<HomePage>(); }};
        },
        toolkit::RootViewConfig{}, &services);
    root->navigator().addObserver(watcher);
    window.set_default_size(450, 720);
    window.add(*root);
    window.show_all();
    runLoopUntil([&] { return window.get_mapped(); });
  }

  // Members are destroyed in reverse order, so watcher would go before root; detaching it and
  // resetting root here keeps the navigator from reaching a destroyed observer.
  void TearDown() override {
    root->navigator().removeObserver(watcher);
    window.remove();
    root.reset();
  }

  // A nameless route building PageType from url; the reference cast throws std::bad_cast if the
  // top page is some other type.
  template <class PageType>
  PageType& push(const std::string& url) {
    root->navigator().pushPage(
        toolkit::PageRoute{std::nullopt, [url] { return toolkit::makePage<PageType>(url); }});
    return dynamic_cast<PageType&>(*root->navigator().currentPage());
  }

  // A preferred landscape orientation turns the 450×720 window into 720×450, and leaving the page
  // turns it back.
  bool windowIs(int width, int height) {
    int w = 0;
    int h = 0;
    window.get_size(w, h);
    return w == width && h == height;
  }

  // A key press as the window system delivers it.
  void press(guint keyval) {
    // Only a press is sent, with a keyval but no hardware keycode; the window is referenced
    // because freeing the event releases it.
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  Gtk::Window window;
  // Declared after window, whose GtkWindow the lambda hands out.
  platform::WindowOrientation orientation{[this] { return window.gobj(); }};
  // The silent socket's address stands for any video host: ordinary trust.
  http::Sessions sessions{[] {
    http::Sessions::Settings settings;
    settings.serverUrl = "https://127.0.0.1:1/";
    settings.pinnedCertificate = testing::readFileBytes(testing::devCertDir() / "ca.pem");
    return settings;
  }()};
  toolkit::Services services;
  async::HolderRegistry registry;
  std::unique_ptr<toolkit::RootView> root;
  PopWatcher watcher;
};

// Against a silent socket the video never starts, so the back action meets a page that has not
// played.
TEST_F(HiddenVideoUiTest, LeavingBeforePlaybackStartedRestoresAllOrientations) {
  testing::SilentSocket silent;
  auto& page = push<QuarkQuarkEingeloggt>("https://127.0.0.1:" + std::to_string(silent.port()) +
                                          "/videos/quark-quark.ogv");
  // Checked straight after the push, before the loop runs: the request is made when the page
  // opens.
  EXPECT_EQ(orientation.preferred(), kLandscape) << "asked for at once";
  runLoopUntil([&] { return windowIs(720, 450); });
  EXPECT_FALSE(page.controller()->isPlaying());

  press(GDK_KEY_Escape);
  // The pop has happened by the time press() returns; the orientation and the window size follow
  // later through the main loop.
  EXPECT_EQ(root->navigator().depth(), 1u);
  runLoopUntil([&] { return orientation.preferred() == kAll; });
  runLoopUntil([&] { return windowIs(450, 720); });
}

// The page's end listener closes it; a 15 s allowance covers the 3 s video ending and rewinding to
// zero.
TEST_F(HiddenVideoUiTest, ClosesItselfWhenThePlayerIsBackAtPositionZero) {
  auto& page =
      push<AnselmKorvinEingeloggt>(testing::fileUri(testing::demoVideo("anselm-korvin.ogv")));
  platform::VideoPlayer* player = page.controller();
  runLoopUntil([&] { return player->position() > 500ms; });
  EXPECT_EQ(root->navigator().currentPage(), &page) << "a running video keeps the page open";
  // While the video runs, the page's single listener is attached and the page stays on top.
  EXPECT_EQ(player->listenerCount(), 1u);

  runLoopUntil([&] { return root->navigator().depth() == 1; }, 15s);
  ASSERT_EQ(watcher.listenersAtPop.size(), 1u);
  EXPECT_EQ(watcher.listenersAtPop[0], 0u) << "the end listener detached itself";
  runLoopUntil([&] { return orientation.preferred() == kAll; });
  runLoopUntil([&] { return windowIs(450, 720); });
}

}  // namespace
}  // namespace pennalo
