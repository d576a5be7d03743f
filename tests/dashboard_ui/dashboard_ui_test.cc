// The dashboard in a real window under Xvfb, on real holders (a UserCubit
// over a Storage on a fresh box store, and the drawer holder) and the app's
// root view with its theme: the wrapper's layout at the widths around the
// breakpoint, taps on the open panel (real pointer events through XTest),
// the week strip with a fixed clock, and the header's student column, badge
// and avatar.
//
// With PENNALO_SCREENSHOT_DIR set, the layout test saves what the window
// shows as PNG files there.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
// After GTK: X11 defines macros (None, Status) that clash with its headers.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "async/holder_registry.h"
#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"
#include "gtk_setup.h"
#include "helper/helper.h"
#include "isolated_environment.h"
#include "platform/dates/clock.h"
#include "toolkit/blur.h"
#include "toolkit/controls.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/fragments/navbar_fragment.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/dashboard/dashboard_wrapper_screen.h"
#include "ui/widgets/dashboard/dashboard_day_display_widget.h"
#include "ui/widgets/dashboard/dashboard_greeter_widget.h"
#include "ui/widgets/dashboard/dashboard_hausaufgaben_widget.h"
#include "ui/widgets/dashboard/dashboard_menu_icon_widget.h"
#include "ui/widgets/pennalo_app_view.h"
#include "ui/widgets/pennalo_icon_widget.h"
#include "ui_quiet.h"
#include "user_session.h"

namespace pennalo {
namespace {

using pennalo::testing::demoUser;
using pennalo::testing::runLoopUntil;
using pennalo::testing::UserSession;

std::filesystem::path assetsPath() {
  return std::filesystem::path(std::getenv("PENNALO_BUILD_DIR")) / "bundle/data/assets";
}

// Every label text below `widget`, in tree order.
void collectLabels(Gtk::Widget& widget, std::vector<std::string>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    if (label->get_visible()) out.push_back(label->get_text());
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectLabels(*child, out);
  }
}
std::vector<std::string> labelsIn(Gtk::Widget& widget) {
  std::vector<std::string> out;
  collectLabels(widget, out);
  return out;
}

Gtk::Widget* findByName(Gtk::Widget& widget, const std::string& name) {
  if (widget.get_name() == name) return &widget;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Widget* found = findByName(*child, name)) return found;
  }
  return nullptr;
}

class DashboardUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pennalo::testing::startGtkForUiTests(); }

  DashboardUiTest() : drawer(session.userCubit()), clock(DateTime(2024, 5, 15, 10, 0)) {
    registry.provide<UserCubit>([this]() -> UserCubit& { return session.userCubit(); });
    registry.provide<DashboardDrawerCubit>([this]() -> DashboardDrawerCubit& { return drawer; });
  }

  void TearDown() override {
    if (window) {
      window->remove();
      root.reset();
      window.reset();
      pennalo::testing::drainLoop();
    }
  }

  // Shows the dashboard in a window `width` × 720.
  DashboardWrapperScreen& showDashboard(int width) {
    ScreenBuilders screens;
    screens.startScreen = [] { return toolkit::makePage<Gtk::Box>(); };
    // One drawer entry with a screen (a stand-in): the others have none.
    screens.accountScreen = [] { return toolkit::makePage<Gtk::Box>(); };
    screens.dashboardWrapperScreen = [this] { return makeDashboardWrapperScreen(slots, clock); };
    root = buildPennaloRootView(registry, std::move(screens), assetsPath());
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(width, 720);
    window->add(*root);
    window->show_all();
    runLoopUntil([&] { return window->get_mapped() && window->get_allocated_width() == width; });
    root->navigator().pushReplacement("/dashboard");
    runLoopUntil([&] {
      auto* page = dynamic_cast<DashboardWrapperScreen*>(root->navigator().currentPage());
      return page && page->get_mapped() && page->windowWidth() == width;
    });
    firstFrameAnimating = wrapper().isAnimating();
    waitUntilQuiet();
    return wrapper();
  }

  DashboardWrapperScreen& wrapper() {
    return dynamic_cast<DashboardWrapperScreen&>(*root->navigator().currentPage());
  }

  // Waits until the panel has come to rest and the layout is applied: the
  // app is quiet, the page stands (clicks must wait for that) and the panel
  // no longer moves.
  void waitUntilQuiet(std::source_location where = std::source_location::current()) {
    auto atRest = [&] {
      return !wrapper().isAnimating() && wrapper().panelFrame().get_allocated_width() > 1;
    };
    do {
      runLoopUntil("the panel at rest", atRest, std::chrono::seconds(15), where);
      pennalo::testing::waitUntilQuiet(*window, std::chrono::seconds(15), where);
    } while (!atRest());
  }

  // Where the panel is, in the page's coordinates.
  Gdk::Rectangle panelRect() {
    Gtk::Widget& frame = wrapper().panelFrame();
    int x = 0, y = 0;
    frame.translate_coordinates(wrapper(), 0, 0, x, y);
    return Gdk::Rectangle(x, y, frame.get_allocated_width(), frame.get_allocated_height());
  }

  // A real click at the centre of `target`: the X server's pointer is moved
  // there and its button pressed and released (XTest), so the event takes
  // the same way through GDK as a user's click.
  void click(Gtk::Widget& target) {
    int x = 0, y = 0;
    ASSERT_TRUE(target.translate_coordinates(*window, target.get_allocated_width() / 2,
                                             target.get_allocated_height() / 2, x, y));
    GdkWindow* gdkWindow = window->get_window()->gobj();
    int originX = 0, originY = 0;
    gdk_window_get_origin(gdkWindow, &originX, &originY);
    Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
    // Counts the button releases GTK hands to a widget (before any handler
    // can stop the event).
    static int releases = 0;
    auto hook =
        +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer) -> gboolean {
      if (count > 1) {
        auto* event = static_cast<GdkEvent*>(g_value_get_boxed(&values[1]));
        if (event && event->type == GDK_BUTTON_RELEASE) ++releases;
      }
      return TRUE;
    };
    const guint signal = g_signal_lookup("event", GTK_TYPE_WIDGET);
    const gulong hookId = g_signal_add_emission_hook(signal, 0, hook, nullptr, nullptr);
    const int before = releases;
    XTestFakeMotionEvent(display, -1, originX + x, originY + y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    runLoopUntil("the click to reach the window", [&] { return releases > before; });
    g_signal_remove_emission_hook(signal, hookId);
    waitUntilQuiet();
  }

  void save(const std::string& name) {
    const char* dir = std::getenv("PENNALO_SCREENSHOT_DIR");
    if (!dir) return;
    waitUntilQuiet();
    auto pixbuf =
        Gdk::Pixbuf::create(window->get_window(), 0, 0, window->get_width(), window->get_height());
    pixbuf->save(std::string(dir) + "/" + name + ".png", "png");
  }

  UserSession session;
  DashboardDrawerCubit drawer;
  bool firstFrameAnimating = false;
  FixedClock clock;
  DashboardSlots slots;
  async::HolderRegistry registry;
  std::unique_ptr<Gtk::Window> window;
  std::unique_ptr<toolkit::RootView> root;
};

TEST_F(DashboardUiTest, LayoutFollowsTheWindowWidth) {
  struct Case {
    int width;
    bool openDrawer;
    bool open;        // drawer shown, panel moved
    bool wide;        // greeting in the header, cards side by side
    bool fadeBlocks;  // the fade takes taps
    Gdk::Rectangle panel;
  };
  const Case cases[] = {
      // Narrow: the panel covers the window, the drawer is hidden.
      {400, false, false, false, false, {0, 0, 400, 720}},
      // From 768 on the drawer is forced open from the first frame: the
      // wide panel has no menu icon to open it with.
      {768, false, true, true, true, {273, 18, 483, 684}},
      {768, true, true, true, true, {273, 18, 483, 684}},
      {800, false, true, true, true, {274, 18, 513, 684}},
  };
  session.signIn(demoUser("Tim Kaiser", "tim.kaiser", "10b"));
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + (c.openDrawer ? " opened" : ""));
    DashboardWrapperScreen& page = showDashboard(c.width);
    if (c.width >= DashboardWrapperScreen::kBreakpoint) {
      // Decided before the first frame: no animation to get there.
      EXPECT_FALSE(firstFrameAnimating);
    }
    if (c.openDrawer) drawer.openDrawer();
    waitUntilQuiet();

    EXPECT_EQ(page.isOpen(), c.open);
    EXPECT_EQ(page.panelControlsBlocked(), false);
    EXPECT_EQ(panelRect().get_x(), c.panel.get_x());
    EXPECT_EQ(panelRect().get_y(), c.panel.get_y());
    EXPECT_EQ(panelRect().get_width(), c.panel.get_width());
    EXPECT_EQ(panelRect().get_height(), c.panel.get_height());
    EXPECT_DOUBLE_EQ(page.panelRadius(), c.open ? 24.0 : 0.0);

    DashboardScreen& panel = page.panel();
    EXPECT_EQ(panel.isWide(), c.wide);
    EXPECT_EQ(panel.menuIcon() != nullptr, !c.wide);
    EXPECT_EQ(panel.headerGreeter() != nullptr, c.wide);
    EXPECT_EQ(panel.fullWidthGreeter() != nullptr, !c.wide);
    ASSERT_NE(panel.cardsRow(), nullptr);
    EXPECT_EQ(panel.cardsRow()->get_orientation(),
              c.wide ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL);
    // Side by side in equal shares.
    if (c.wide) {
      auto cards = panel.cardsRow()->get_children();
      ASSERT_EQ(cards.size(), 2u);
      EXPECT_NEAR(cards[0]->get_allocated_width(), cards[1]->get_allocated_width(), 1);
      EXPECT_LT(cards[0]->get_allocation().get_x(), cards[1]->get_allocation().get_x());
    }
    DashboardGreeterWidget* greeter = c.wide ? panel.headerGreeter() : panel.fullWidthGreeter();
    EXPECT_EQ(labelsIn(*greeter),
              std::vector<std::string>{"Hallo Tim,\nschön Dich wieder zu sehen 😊"});

    auto* wrapperOverlay = static_cast<Gtk::Overlay*>(&page);
    std::vector<Gtk::Widget*> overlays;
    for (Gtk::Widget* child : wrapperOverlay->get_children())
      if (child != wrapperOverlay->get_child()) overlays.push_back(child);
    ASSERT_GE(overlays.size(), 1u);
    EXPECT_EQ(!wrapperOverlay->get_overlay_pass_through(*overlays.front()), c.fadeBlocks);

    EXPECT_EQ(labelsIn(page).end() != std::find(labelsIn(page).begin(), labelsIn(page).end(),
                                                std::string("Version 4.0.8")),
              true);
    save("dashboard-" + std::to_string(c.width) + (c.openDrawer ? "-open" : ""));
    TearDown();
    drawer.closeDrawer();
    pennalo::testing::drainLoop();
  }
}

// A stand-in for a later card, plugged into the substitution card's slot:
// a control near the panel's left edge, visible while the drawer is open.
struct TapTarget {
  Gtk::Button* button = nullptr;
  int taps = 0;
};

TEST_F(DashboardUiTest, TapOnTheOpenNarrowPanelOnlyClosesTheDrawer) {
  TapTarget target;
  slots.vertretungsplanCard = [&target] {
    target.button = toolkit::textButton("Karte", [&target] { ++target.taps; });
    target.button->set_halign(Gtk::ALIGN_START);
    return target.button;
  };
  session.signIn(demoUser("Tim Kaiser", "tim.kaiser", "10b"));
  DashboardWrapperScreen& page = showDashboard(400);
  DashboardMenuIconWidget* icon = page.panel().menuIcon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->get_accessible()->get_name(), "Menü öffnen");

  // The menu icon opens the drawer and morphs into the close mark.
  click(*icon);
  waitUntilQuiet();
  ASSERT_TRUE(page.isOpen());
  EXPECT_TRUE(page.panelControlsBlocked());
  EXPECT_DOUBLE_EQ(icon->animation().value(), 1.0);
  EXPECT_EQ(icon->get_accessible()->get_name(), "Menü schließen");
  EXPECT_EQ(panelRect().get_x(), 270);

  // A tap on a control of the open panel only closes the drawer.
  ASSERT_NE(target.button, nullptr);
  click(*target.button);
  waitUntilQuiet();
  EXPECT_EQ(target.taps, 0);
  EXPECT_FALSE(page.isOpen());
  EXPECT_TRUE(drawer.state()->is<DashboardDrawerClosed>());
  EXPECT_DOUBLE_EQ(icon->animation().value(), 0.0);
  EXPECT_EQ(panelRect().get_x(), 0);

  // Closed, the same control takes its tap; the homework card's button
  // shows the work-in-progress dialog.
  click(*target.button);
  EXPECT_EQ(target.taps, 1);
  click(page.panel().hausaufgaben()->header().button());
  EXPECT_EQ(root->navigator().openDialogCount(), 1u);
}

TEST_F(DashboardUiTest, OpenWideDrawerStillLetsPanelControlsWork) {
  TapTarget target;
  slots.vertretungsplanCard = [&target] {
    target.button = toolkit::textButton("Karte", [&target] { ++target.taps; });
    return target.button;
  };
  DashboardWrapperScreen& page = showDashboard(800);
  waitUntilQuiet();
  drawer.openDrawer();
  waitUntilQuiet();
  EXPECT_FALSE(page.panelControlsBlocked());
  click(*target.button);
  EXPECT_EQ(target.taps, 1);
  // A tap on the panel's free space closes the drawer holder's state, but
  // the wide window keeps the drawer shown.
  click(*page.panel().dayDisplay());
  waitUntilQuiet();
  EXPECT_TRUE(drawer.state()->is<DashboardDrawerClosed>());
  EXPECT_TRUE(page.isOpen());
}

TEST_F(DashboardUiTest, WeekStripFollowsTheClock) {
  struct Case {
    DateTime now;
    std::vector<std::string> weekdays, days;
    int highlighted;
    bool weekend;
  };
  const std::vector<std::string> week = {"Mo", "Di", "Mi", "Do", "Fr"};
  const Case cases[] = {
      {DateTime(2024, 5, 15, 10, 0), week, {"13", "14", "15", "16", "17"}, 2, false},
      {DateTime(2024, 5, 13, 0, 0), week, {"13", "14", "15", "16", "17"}, 0, false},
      {DateTime(2024, 5, 18, 10, 0), week, {"13", "14", "15", "16", "17"}, -1, true},
      {DateTime(2024, 5, 19, 23, 59), week, {"13", "14", "15", "16", "17"}, -1, true},
      // The Sunday the clocks go back: still the week from Monday the 21st.
      {DateTime(2024, 10, 27, 23, 30), week, {"21", "22", "23", "24", "25"}, -1, true},
      // Across a month end.
      {DateTime(2024, 5, 31, 8, 0), week, {"27", "28", "29", "30", "31"}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.toString());
    FixedClock at(c.now);
    DashboardDayDisplayWidget strip(at);
    EXPECT_EQ(std::vector<std::string>(strip.weekdayTexts().begin(), strip.weekdayTexts().end()),
              c.weekdays);
    EXPECT_EQ(std::vector<std::string>(strip.dayTexts().begin(), strip.dayTexts().end()), c.days);
    EXPECT_EQ(strip.highlightedDay(), c.highlighted);
    EXPECT_EQ(strip.isWeekend(), c.weekend);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(strip.dayBox(i).get_style_context()->has_class("bg-tertiary"), i == c.highlighted);
    EXPECT_EQ(labelsIn(strip).back() == DashboardDayDisplayWidget::kWeekendText, c.weekend);
    EXPECT_EQ(strip.dateRange()[0].hour(), c.now.hour());
  }
}

TEST_F(DashboardUiTest, WeekendStripIsBlurredUnderASharpMessage) {
  // The blur keeps the amount of ink and spreads a hard edge over about
  // three sigmas on either side.
  const int width = 40, height = 1, stride = width * 4;
  std::vector<unsigned char> pixels(stride * height, 0);
  for (int x = 20; x < width; ++x)
    for (int c = 0; c < 4; ++c) pixels[x * 4 + c] = 255;
  toolkit::gaussianBlur(pixels.data(), width, height, stride, 3.0);
  EXPECT_EQ(pixels[5 * 4 + 3], 0);
  EXPECT_GT(pixels[17 * 4 + 3], 0);
  EXPECT_LT(pixels[17 * 4 + 3], 128);
  EXPECT_GT(pixels[22 * 4 + 3], 128);
  EXPECT_LT(pixels[22 * 4 + 3], 255);
  EXPECT_EQ(pixels[35 * 4 + 3], 255);

  // Drawn on a Saturday, the day boxes lose their hard edges: compare with a
  // Wednesday's draw.
  auto render = [&](DateTime now) {
    FixedClock at(now);
    auto window = std::make_unique<Gtk::OffscreenWindow>();
    auto* strip = Gtk::make_managed<DashboardDayDisplayWidget>(at);
    window->set_default_size(450, 50);
    window->add(*strip);
    window->show_all();
    runLoopUntil([&] { return strip->get_allocated_width() == 450; });
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 450, 50);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(strip->gobj()), cr->cobj());
    surface->flush();
    return surface;
  };
  auto countOpaque = [](const Cairo::RefPtr<Cairo::ImageSurface>& s, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < s->get_height(); ++y)
      for (int x = x0; x < x1; ++x)
        if (s->get_data()[y * s->get_stride() + x * 4 + 3] == 255) ++n;
    return n;
  };
  auto weekday = render(DateTime(2024, 5, 15, 10, 0));
  auto weekend = render(DateTime(2024, 5, 18, 10, 0));
  // The first day box ("Mo 13", no fill) has crisp, fully opaque glyph
  // pixels on a weekday; blurred, none of its pixels stay fully opaque.
  EXPECT_GT(countOpaque(weekday, 0, 80), 0);
  EXPECT_EQ(countOpaque(weekend, 0, 80), 0);
}

TEST_F(DashboardUiTest, HeaderShowsStudentBadgeAndAvatar) {
  struct Case {
    PennaloUser user;
    bool offline;
    std::vector<std::string> column;
    bool badge;
    const char* avatar;
  };
  const std::string excluded(Helper::earlyUserList().front());
  const Case cases[] = {
      {demoUser("Tim Kaiser", "tim.kaiser", "10b"),
       false,
       {"Tim Kaiser", "Klasse 10b"},
       true,
       "account-icon"},
      {demoUser("Lena Berger", "lena.berger", std::nullopt),
       false,
       {"Lena Berger", "Keine Klasse"},
       false,
       "account-icon"},
      {demoUser("Tim Kaiser", "Tim.Kaiser", "10b"),
       true,
       {"Tim Kaiser", "Klasse 10b"},
       false,
       "offline-mark"},
      {demoUser("Jonas Pfeiffer", excluded, "JS1"),
       false,
       {"Jonas Pfeiffer", "Klasse JS1"},
       false,
       "account-icon"},
  };
  DashboardWrapperScreen& page = showDashboard(450);
  waitUntilQuiet();
  // Before any sign-in: no column, no badge, the account icon.
  EXPECT_TRUE(labelsIn(page.panel().headerEnd()).empty());
  EXPECT_NE(findByName(page.panel().headerEnd(), "account-icon"), nullptr);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.user.username + (c.offline ? " offline" : ""));
    session.signIn(c.user, c.offline);
    pennalo::testing::drainLoop();
    Gtk::Box& end = page.panel().headerEnd();
    EXPECT_EQ(labelsIn(end), c.column);
    bool hasBadge = false;
    for (Gtk::Widget* part : end.get_children()) {
      auto* view = dynamic_cast<toolkit::StateView<UserState>*>(part);
      if (auto* image = view ? dynamic_cast<Gtk::Image*>(view->content()) : nullptr) {
        hasBadge = hasBadge || image->get_accessible()->get_name() == "Von Anfang an dabei";
      }
    }
    EXPECT_EQ(hasBadge, c.badge);
    EXPECT_NE(findByName(end, c.avatar), nullptr);
    EXPECT_EQ(findByName(end, c.offline ? "account-icon" : "offline-mark"), nullptr);
  }
}

TEST_F(DashboardUiTest, ACoveredDrawerIsOffTheScreenAndItsMascotAsksForNoFrames) {
  DashboardWrapperScreen& page = showDashboard(450);
  PennaloIconWidget& mascot = page.navbar().mascot();
  runLoopUntil([&] { return mascot.artboard() != nullptr; });
  EXPECT_FALSE(page.drawerShown());
  EXPECT_FALSE(mascot.get_mapped());
  EXPECT_FALSE(mascot.isTicking());

  drawer.openDrawer();
  waitUntilQuiet();
  EXPECT_TRUE(page.drawerShown());
  EXPECT_TRUE(mascot.isTicking());

  drawer.closeDrawer();
  waitUntilQuiet();
  EXPECT_FALSE(page.drawerShown());
  EXPECT_FALSE(mascot.isTicking());

  // A page pushed on top covers the whole dashboard: nothing of it ticks.
  TearDown();
  showDashboard(1024);
  PennaloIconWidget& wide = wrapper().navbar().mascot();
  runLoopUntil([&] { return wide.isTicking(); });
  root->navigator().push("/account");
  runLoopUntil([&] { return !wide.get_mapped(); });
  EXPECT_FALSE(wide.isTicking());
}

TEST_F(DashboardUiTest, DrawerEntriesAndTheWorkInProgressDialog) {
  DashboardWrapperScreen& page = showDashboard(800);
  waitUntilQuiet();
  NavbarFragment& navbar = page.navbar();
  for (const char* label : {"KoGy", "Intranet", "Website", "Termine", "Ferien", "Klassenarbeiten",
                            "Moodle", "Aufgis", "Vertretungsplan", "Stundenplan", "Account", "Über",
                            "Einstellungen", "Entwicklungsstand"}) {
    ASSERT_NE(navbar.row(label), nullptr) << label;
    EXPECT_EQ(navbar.row(label)->get_accessible()->get_name(), label);
  }
  EXPECT_FALSE(navbar.isExpanded("Termine"));
  click(*navbar.row("Termine"));
  EXPECT_TRUE(navbar.isExpanded("Termine"));
  EXPECT_TRUE(NavbarFragment::intranetUrl().ends_with("/intranet/linuxmuster-default/"));

  // "Aufgis" only shows the dialog; it never navigates. Neither does an
  // entry whose screen the app has not plugged in: no blank page.
  const auto before = root->navigator().routeNames();
  for (const char* label : {"Aufgis", "Ferien", "Moodle", "Stundenplan"}) {
    SCOPED_TRACE(label);
    navbar.row(label)->clicked();
    EXPECT_EQ(root->navigator().openDialogCount(), 1u);
    EXPECT_EQ(root->navigator().routeNames(), before);
    root->navigator().pop();
    runLoopUntil([&] { return root->navigator().openDialogCount() == 0; });
  }

  // With a screen plugged in, the entry opens its route.
  navbar.row("Account")->clicked();
  EXPECT_EQ(root->navigator().currentRouteName(), "/account");
  EXPECT_EQ(root->navigator().openDialogCount(), 0u);
}

}  // namespace
}  // namespace pennalo
