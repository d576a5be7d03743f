// The app's root view with the theme under Xvfb: it starts at "/", moves
// between screens supplied through ScreenBuilders, the theme reaches the
// widgets, and the shared views (mascot, error box, info box, dialogs,
// snack bars) render with it.
//
// With PENNALO_SCREENSHOT_DIR set, the showcase test saves what the window
// shows as PNG files there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "async/holder_registry.h"
#include "data/errors/network_connection_error.h"
#include "data/errors/unknown_error.h"
#include "gtk_setup.h"
#include "isolated_environment.h"
#include "toolkit/animated_size.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/max_size_container.h"
#include "toolkit/root_view.h"
#include "toolkit/snack_bar.h"
#include "ui/widgets/dashboard_header_widget.h"
#include "ui/widgets/info_widget.h"
#include "ui/widgets/pennalo_app_view.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"
#include "ui_quiet.h"

namespace pennalo {
namespace {

using pennalo::testing::runLoopUntil;

// Requires PENNALO_BUILD_DIR in the environment. The mascot assets are loaded from the bundle
// directory under it.
std::filesystem::path assetsPath() {
  return std::filesystem::path(std::getenv("PENNALO_BUILD_DIR")) / "bundle/data/assets";
}

// A page with an app bar and a text, standing in for a feature's screen.
class SamplePage : public Gtk::Box {
 public:
  // The entry is a member, so its text lives as long as the page. The navigation test uses this to
  // show that the start page is kept on the stack, not rebuilt.
  explicit SamplePage(const std::string& title) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    pack_start(*Gtk::make_managed<toolkit::AppBar>(title), Gtk::PACK_SHRINK);
    pack_start(entry, Gtk::PACK_SHRINK);
    toolkit::setAccessibleName(entry, "Username");
  }
  Gtk::Entry entry;
};

// Colour channels as 0–255 integers so that results compare exactly, with alpha kept as a double.
// The defaulted == compares all four fields, and operator<< lets gtest print a mismatch.
struct RGBA {
  int r, g, b;
  double a;
  bool operator==(const RGBA&) const = default;
};
std::ostream& operator<<(std::ostream& o, const RGBA& c) {
  return o << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Reads the resolved style property for the widget's current state through GTK's C style API. GTK
// returns a newly allocated GdkRGBA, which is freed after its values are copied. Each channel is
// rounded to the nearest integer: for 0x35, the value 53/255 times 255 plus 0.5 gives 53.5, which
// truncates to 53.
RGBA colourOf(Gtk::Widget& widget, const char* property) {
  GdkRGBA* rgba = nullptr;
  GtkStyleContext* context = gtk_widget_get_style_context(widget.gobj());
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &rgba, nullptr);
  RGBA out{int(rgba->red * 255 + 0.5), int(rgba->green * 255 + 0.5), int(rgba->blue * 255 + 0.5),
           rgba->alpha};
  gdk_rgba_free(rgba);
  return out;
}

class AppViewUiTest : public ::testing::Test {
 protected:
  // GTK is started once for the whole suite, before any test builds widgets.
  static void SetUpTestSuite() { pennalo::testing::startGtkForUiTests(); }

  // Builds the root view from the shared registry and the given screens, sizes the window to a
  // narrow 450 by 720, and waits until it is mapped so that styles and sizes are resolved before
  // the checks.
  void show(ScreenBuilders screens) {
    root = buildPennaloRootView(registry, std::move(screens), assetsPath());
    window.set_default_size(450, 720);
    window.add(*root);
    window.show_all();
    runLoopUntil([&] { return window.get_mapped(); });
  }

  // Takes the root out of the window before destroying it, so the window never keeps a child that
  // the unique_ptr has already freed.
  void TearDown() override {
    window.remove();
    root.reset();
  }

  // Does nothing unless PENNALO_SCREENSHOT_DIR is set; otherwise it writes dir/name.png.
  void save(const std::string& name) {
    const char* dir = std::getenv("PENNALO_SCREENSHOT_DIR");
    if (!dir) return;
    // Animations and layout done, a frame painted: read the window back.
    pennalo::testing::waitUntilQuiet(window);
    auto gdkWindow = window.get_window();
    // Copies the window's whole area, from its top-left corner to its current width and height,
    // into a pixbuf.
    auto pixbuf = Gdk::Pixbuf::create(gdkWindow, 0, 0, window.get_width(), window.get_height());
    pixbuf->save(std::string(dir) + "/" + name + ".png", "png");
  }

  // Handed to the root view at every show; declared before window and root, so it is destroyed
  // after them.
  async::HolderRegistry registry;
  Gtk::Window window;
  std::unique_ptr<toolkit::RootView> root;
};

TEST_F(AppViewUiTest, StartsAtTheStartScreenAndNavigatesWithTheTheme) {
  ScreenBuilders screens;
  int logins = 0;
  screens.startScreen = [] { return toolkit::makePage<SamplePage>("Pennalo"); };
  // Counts calls to prove that each push builds a new login page.
  screens.loginScreen = [&] {
    ++logins;
    return toolkit::makePage<SamplePage>("Login");
  };
  screens.introScreen = [] { return toolkit::makePage<SamplePage>("Intro"); };
  show(std::move(screens));

  toolkit::Navigator& nav = root->navigator();
  EXPECT_EQ(window.get_title(), "Pennalo");
  EXPECT_EQ(nav.currentRouteName(), "/");
  auto* start = dynamic_cast<SamplePage*>(nav.currentPage());
  ASSERT_NE(start, nullptr);
  start->entry.set_text("anna");

  // The theme reaches the widgets: page background and entry fill.
  EXPECT_EQ(colourOf(window, "background-color"), (RGBA{0x07, 0x0B, 0x0F, 1}));
  EXPECT_EQ(colourOf(start->entry, "background-color"), (RGBA{0x14, 0x18, 0x1D, 1}));

  nav.push("/login");
  // Pushing the same route twice builds two pages, one per push.
  nav.push("/login");
  EXPECT_EQ(logins, 2) << "a new login screen at every opening";
  EXPECT_TRUE(nav.pop());
  // Trace of the stack: "/", "/login", "/login"; after the pop, "/", "/login"; after the
  // replacement, "/", "/intro".
  nav.pushReplacement("/intro");
  EXPECT_EQ(nav.routeNames(),
            (std::vector<std::optional<std::string>>{"/", std::string("/intro")}));
  nav.push("/Dashboard");  // unknown: the start screen, without a name
  EXPECT_EQ(nav.currentRouteName(), std::nullopt);
  // Pops back to the first page, which must be the very start page built at show.
  nav.popUntilFirst();
  EXPECT_EQ(nav.currentPage(), start);
  EXPECT_EQ(start->entry.get_text(), "anna");
}

TEST_F(AppViewUiTest, ShowcaseOfTheSharedViews) {
  // Each controller drives one mascot; loader and progress are built without a controller.
  PennaloIconWidgetController typing, hiding;
  PennaloErrorWidget* errorBox = nullptr;
  PennaloIconWidget* loader = nullptr;
  PennaloIconWidget* progress = nullptr;
  int retries = 0;

  ScreenBuilders screens;
  screens.startScreen = [&] {
    auto page = toolkit::makePage<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto* box = static_cast<Gtk::Box*>(page.get());
    toolkit::AppBarOptions bar;
    bar.centerTitle = true;
    box->pack_start(*Gtk::make_managed<toolkit::AppBar>("Pennalo", bar), Gtk::PACK_SHRINK);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    column->set_margin_start(16);
    column->set_margin_end(16);

    auto* mascots = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    mascots->set_homogeneous(true);
    auto* look = Gtk::make_managed<PennaloIconWidget>(&typing);
    auto* hide = Gtk::make_managed<PennaloIconWidget>(&hiding);
    loader = Gtk::make_managed<PennaloIconWidget>(nullptr, true);
    progress = Gtk::make_managed<PennaloIconWidget>(nullptr, false, 0.0);
    for (auto* m : {look, hide, loader, progress}) {
      m->set_size_request(100, 110);
      mascots->pack_start(*m);
    }
    column->pack_start(*mascots, Gtk::PACK_SHRINK);

    auto* username = Gtk::make_managed<Gtk::Entry>();
    username->set_placeholder_text("Username");
    username->set_icon_from_icon_name("avatar-default-symbolic");
    toolkit::setAccessibleName(*username, "Username");
    // Every edit passes the current text length to the typing mascot.
    username->signal_changed().connect([&typing, username] {
      typing.focusUsername();
      typing.writeUsernameChars(username->get_text_length());
    });
    column->pack_start(*username, Gtk::PACK_SHRINK);

    auto* headline = Gtk::make_managed<Gtk::Label>("Login");
    headline->get_style_context()->add_class("headline-large");
    headline->set_xalign(0);
    column->pack_start(*headline, Gtk::PACK_SHRINK);

    column->pack_start(*Gtk::make_managed<DashboardHeaderWidget>("Meine Kurse", [] {}),
                       Gtk::PACK_SHRINK);
    column->pack_start(
        *Gtk::make_managed<InfoWidget>(
            "Pennalo V4 befindet sich derzeit noch in Entwicklung und wird fortlaufend "
            "aktualisiert.",
            64, 24),
        Gtk::PACK_SHRINK);

    errorBox = Gtk::make_managed<PennaloErrorWidget>(std::make_shared<NetworkConnectionError>(),
                                                     [&retries] { ++retries; });
    column->pack_start(*errorBox, Gtk::PACK_SHRINK);

    auto* check = Gtk::make_managed<Gtk::CheckButton>("Ich akzeptiere die Datenschutzerklärung");
    check->set_active(true);
    column->pack_start(*check, Gtk::PACK_SHRINK);
    auto* login = toolkit::raisedButton("Login", [] {});
    login->set_sensitive(false);
    column->pack_start(*login, Gtk::PACK_SHRINK);

    box->pack_start(*Gtk::make_managed<toolkit::MaxSizeContainer>(400, column),
                    Gtk::PACK_EXPAND_WIDGET);
    return page;
  };
  show(std::move(screens));

  // The mascot's asset is loaded from the loop; then it animates.
  runLoopUntil([&] { return loader->artboard() && progress->artboard(); });
  // The loader mascot must be in its "Loading" state once its asset is in.
  EXPECT_EQ(loader->state()._stateController->stateName(), "Loading");
  typing.focusUsername();
  typing.writeUsernameChars(14);
  hiding.focusPassword();
  progress->update(false, 57.0);

  // The error box: a title from the four, the error's text, the retry button.
  const std::set<std::string> titles = {"Menno \U0001F61E", "Uff \U0001F610", "Ups \U0001F62C",
                                        "Hm? \U0001F615"};
  // Any of the four titles passes, because this test does not fix which one the widget picks.
  EXPECT_TRUE(titles.count(errorBox->title().get_text()));
  EXPECT_EQ(errorBox->message().get_text(), NetworkConnectionError().toClientMessage());
  ASSERT_NE(errorBox->retryButton(), nullptr);
  errorBox->retryButton()->clicked();
  EXPECT_EQ(retries, 1);
  // With no retry callback there is no retry button, and the message is the error's own text.
  PennaloErrorWidget withoutRetry(std::make_shared<UnknownError>("Unreachable"));
  EXPECT_EQ(withoutRetry.retryButton(), nullptr);
  EXPECT_EQ(withoutRetry.message().get_text(), "Unreachable");

  // Raised buttons carry the accent colour.
  Gtk::Button* sample = toolkit::raisedButton("Erneut versuchen", [] {});
  // Gives the sample button a parent before its colour is read; the button belongs to no page.
  Gtk::Box holder;
  holder.add(*sample);
  EXPECT_EQ(colourOf(*sample, "background-color"), (RGBA{0x35, 0x73, 0xF9, 1}));
  save("01-page");

  // A dialog whose content follows a state and resizes smoothly.
  PennaloIconWidget* dialogMascot = nullptr;
  // The dialog cannot be dismissed by clicking outside it, and its size changes are animated over
  // 250 ms.
  toolkit::DialogSpec spec;
  spec.title = "Stundenplan PDF";
  spec.barrierDismissible = false;
  spec.resizeDuration = std::chrono::milliseconds(250);
  spec.content = [&](toolkit::DialogHandle&) -> Gtk::Widget* {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    dialogMascot = Gtk::make_managed<PennaloIconWidget>(nullptr, false, 25.0);
    dialogMascot->set_size_request(128, 128);
    column->pack_start(*dialogMascot, Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Label>("Bitte wähle aus:");
    column->pack_start(*text, Gtk::PACK_SHRINK);
    column->pack_start(*toolkit::raisedButton("Lightmode", [] {}), Gtk::PACK_SHRINK);
    column->pack_start(*toolkit::raisedButton("Darkmode", [] {}), Gtk::PACK_SHRINK);
    return column;
  };
  // The only action closes the dialog through the handle it is given.
  spec.actions = {{"Abbrechen", [](toolkit::DialogHandle& d) { d.close(); }}};
  auto dialog = toolkit::showDialog(std::move(spec));
  runLoopUntil([&] { return dialogMascot->artboard() != nullptr; });
  dialogMascot->update(false, 62.5);
  save("02-dialog");
  // Popping the navigator closes the open dialog: pop reports that something was removed, and the
  // dialog then reports that it is no longer open.
  EXPECT_TRUE(root->navigator().pop());
  EXPECT_FALSE(dialog->isOpen());

  // Shown for 3000 ms, so its text is still the current one when it is checked after the
  // screenshot.
  toolkit::showSnackBar("Download erfolgreich!", std::chrono::milliseconds(3000));
  save("03-snackbar");
  EXPECT_EQ(root->navigator().snackBars().currentText(), "Download erfolgreich!");
}

}  // namespace
}  // namespace pennalo
