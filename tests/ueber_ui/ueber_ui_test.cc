// The About screen ("/ueber"), the development status ("/entwicklungsstand")
// and the app's keyboard shortcuts in a real window under Xvfb, inside the
// app's root view: the version cards and the legal links, the typing
// animation on an injected clock (and its timer only while it is shown),
// the contact picture over loopback HTTPS, the shortcuts window.
#include <gdkmm/pixbuf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app_ui_fixture.h"
#include "constants/build_config.h"
#include "data/router/app_router.h"
#include "data/router/route_names.h"
#include "input_events.h"
#include "toolkit/shortcuts.h"
#include "ui/screens/entwicklungsstand/entwicklungsstand_screen.h"
#include "ui/screens/ueber/ueber_screen.h"
#include "ui/widgets/pennalo_app_view.h"
#include "ui/widgets/typing_text_widget.h"

namespace pennalo::journey {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a 32×32 RGB picture without alpha, filled with one colour, and returns it encoded as PNG
// bytes. This gives the loopback server a real image for the contact picture to decode.
std::string pngBytes() {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 32, 32);
  pixbuf->fill(0x3573F9FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  // save_to_buffer allocates the buffer. The bytes are copied into the string before g_free
  // releases it, so the returned value does not depend on that memory.
  pixbuf->save_to_buffer(buffer, size, "png");
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// Shared setup for the About-screen journeys. It launches the app with a stubbed start page,
// pushes screens by route and taps buttons. It also provides a fixed clock that the About screen's
// typing animation reads.
class UeberUiTest : public JourneyUiTest {
 protected:
  // The picture route is registered before the launch, so the Kontakt tab's first fetch already
  // gets a 200 PNG. The default width of 450 is the narrow layout; the wide test passes 1024.
  void open(int width = 450) {
    server_.on("/site/kontakt.png", pennalo::testing::reply(200, "image/png", pngBytes()));
    launchApp(Peer::server, width, [this](ScreenBuilders& screens) {
      screens.startScreen = [] { return plainPage("Start"); };
      // The picture from the loopback server, through the app's client.
      screens.ueberScreen = [this] {
        // The URL and the client pointer are taken when the screen is built. Each picture fetch
        // then goes through the app's own HTTP client to the loopback origin, and the progress
        // callback is handed on by move.
        std::string url = server_.origin() + "/site/kontakt.png";
        PennaloApiV3* client = &app_->api();
        return toolkit::makePage<UeberScreen>(
            [client, url](http::Progress progress) {
              return client->fetchPicture(url, std::move(progress));
            },
            clock_);
      };
    });
  }

  // The route must be the current one before the screen is looked up. T has to be the type that
  // the route builds, or screen<T>() cannot return it.
  template <class T>
  T& push(const std::string& route) {
    root_->navigator().push(route);
    waitForRoute(route);
    return screen<T>();
  }

  // Only a Gtk::Button or a subclass is clicked. For any other widget this call only waits for the
  // UI to settle, so a tap on a non-button has no effect.
  void tap(Gtk::Widget& control) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&control)) button->clicked();
    waitUntilQuiet();
  }

  // The clock never moves on its own, only when a test calls advance or set. This keeps the typed
  // text the same on every run.
  FixedClock clock_{DateTime(2026, 12, 16, 10, 0)};
};

// 13 characters × 40 ms = 520 ms, plus 3000 ms of holds, gives a cycle of 3520 ms. Times past the
// end wrap around modulo this cycle.
TEST(TypingScheduleTest, TypesEachTextThenHoldsItForASecondInAnEndlessLoop) {
  TypingSchedule schedule({"Android", "iOS", "Web"});
  // 7 + 3 + 3 characters at 40 ms, and three holds of 1 s.
  EXPECT_EQ(schedule.cycle(), milliseconds(13 * 40 + 3000));
  struct Row {
    int at;
    const char* text;
    int untilNext;
  };
  // Each row gives a time in ms, the text shown then, and the time until the text next changes.
  // For example, "Android" is complete at 7 × 40 = 280 ms and held until 1280 ms. "iOS" is
  // complete at 1280 + 120 = 1400 ms. The last row is 80 ms into the sixth cycle, so it shows "An"
  // again.
  const Row rows[] = {
      {0, "", 40},
      {39, "", 1},
      {40, "A", 40},
      {80, "An", 40},
      {279, "Androi", 1},
      {280, "Android", 1000},
      {1279, "Android", 1},
      {1280, "", 40},
      {1320, "i", 40},
      {1400, "iOS", 1000},
      {2399, "iOS", 1},
      {2400, "", 40},
      {2520, "Web", 1000},
      {3519, "Web", 1},
      {3520, "", 40},
      {3560, "A", 40},
      {3520 * 5 + 80, "An", 40},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.at);
    EXPECT_EQ(schedule.textAt(milliseconds(row.at)), row.text);
    EXPECT_EQ(schedule.untilNextChange(milliseconds(row.at)), milliseconds(row.untilNext));
  }
  // Characters, not bytes.
  TypingSchedule umlauts({"Über"});
  // "Ü" is one character but two bytes in UTF-8. After 40 ms a byte count would show half of it; a
  // character count shows the whole letter.
  EXPECT_EQ(umlauts.textAt(milliseconds(40)), "Ü");
  EXPECT_EQ(umlauts.textAt(milliseconds(80)), "Üb");
}

TEST_F(UeberUiTest, AppTabShowsTheVersionCardsNewestFirst) {
  open();
  auto& screen = push<UeberScreen>(routes::kUeber);
  // The screen opens on the App tab, and the first of the three tabs is the active one.
  EXPECT_EQ(screen.selectedIndex(), UeberScreen::kApp);
  ASSERT_EQ(screen.tabs().size(), 3u);
  EXPECT_TRUE(screen.tabs()[0]->get_active());
  EXPECT_EQ(screen.tabs()[0]->get_accessible()->get_role(), Atk::ROLE_PAGE_TAB);

  // The first five visible texts are the header above the version cards.
  std::vector<std::string> texts = visibleTexts(*screen.page());
  ASSERT_GE(texts.size(), 5u);
  EXPECT_THAT(
      std::vector<std::string>(texts.begin(), texts.begin() + 5),
      ElementsAre("Pennalo", "Version 4.0.8", "Build 30.09.2023 20:15", "Entwickelt von quendrel",
                  std::string("aka ") + build_config::kDeveloperName));

  // These are the lines expected on one card. An empty platforms string means the line is split
  // into the fixed "Für " and an animated text. A null extra means the card has no such line.
  struct Card {
    const char* title;
    const char* platforms;  // the fixed line, or "" when typed
    const char* release;
    const char* extra;
    const char* closing;
  };
  const Card expected[] = {
      {"Pennalo 4.0.0", "", "Veröffentlichung: 11. August 2023", nullptr, "Aktiv in Entwicklung"},
      {"Pennalo 3.0.0", "", "Veröffentlichung: 24. April 2022", nullptr,
       "Entwicklung dauerte ca. 4 Monate"},
      {"Pennalo 2.0.0", "", "Veröffentlichung: 18. Juni 2021", nullptr,
       "Entwicklung dauerte ca. 8 Monate."},
      {"Pennalo 1.0.0", "Für Android", "Veröffentlichung: 28. Oktober 2020 auf Google Play",
       "Nur für die damalige 10c", "Entwicklung dauerte ca. 4 Monate"},
  };
  // The tool lines come from the build configuration, in the same newest-first order as the cards.
  const char* tools[] = {build_config::kVersion4Tools, build_config::kVersion3Tools,
                         build_config::kVersion2Tools, build_config::kVersion1Tools};
  ASSERT_EQ(screen.cards().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].title);
    Gtk::Widget& card = *screen.cards()[i];
    std::vector<std::string> lines = visibleTexts(card);
    std::vector<std::string> want = {expected[i].title};
    // This checks for a non-empty fixed platforms line by testing its first character.
    if (*expected[i].platforms) {
      want.push_back(expected[i].platforms);
    } else {
      want.push_back("Für ");
      // The typed text depends on the clock, so the expected list copies whatever the card shows
      // here. The size check guards the index. The text's content is checked through the schedules
      // below.
      want.push_back(lines.size() > 2 ? lines[2] : "");  // the typing text, checked below
    }
    want.push_back(expected[i].release);
    if (expected[i].extra) want.push_back(expected[i].extra);
    want.push_back(tools[i]);
    want.push_back(expected[i].closing);
    EXPECT_EQ(lines, want);
    // Only the newest is highlighted; every card takes the focus and reads
    // as one text.
    EXPECT_EQ(card.get_style_context()->has_class("version-card-highlighted"), i == 0);
    EXPECT_EQ(card.get_style_context()->has_class("version-card"), i != 0);
    EXPECT_TRUE(card.get_can_focus());
    EXPECT_THAT(card.get_accessible()->get_name(), ::testing::StartsWith(expected[i].title));
  }
  // One typing text exists for each card with an animated platforms line, which is the three
  // newest cards. The newest cycles through three platforms, the other two through six.
  ASSERT_EQ(screen.typingTexts().size(), 3u);
  EXPECT_THAT(screen.typingTexts()[0]->schedule().texts(), ElementsAre("Android", "iOS", "Web"));
  for (std::size_t i : {1u, 2u})
    EXPECT_THAT(screen.typingTexts()[i]->schedule().texts(),
                ElementsAre("Android", "iOS", "Web", "Windows", "Linux", "MacOS"));
  // Every control on the page must carry an accessible name.
  EXPECT_THAT(unnamedControls(*screen.page()), IsEmpty());
  screenshot("ueber_app_450");
}

TEST_F(UeberUiTest, LegalLinksOpenInTheBrowserAndTheTabStays) {
  open();
  auto& screen = push<UeberScreen>(routes::kUeber);
  tap(*screen.tabs()[UeberScreen::kRechtliches]);
  EXPECT_EQ(screen.selectedIndex(), UeberScreen::kRechtliches);
  // Both links exist only on the Rechtliches tab. The cards and typing texts of the App tab are
  // gone once it is left.
  ASSERT_TRUE(screen.privacyLink() && screen.termsLink());
  EXPECT_EQ(screen.privacyLink()->get_accessible()->get_name(), "Datenschutzerklärung");
  EXPECT_EQ(screen.termsLink()->get_accessible()->get_name(), "Nutzungsbedingungen");
  EXPECT_TRUE(screen.cards().empty());
  EXPECT_TRUE(screen.typingTexts().empty());
  screenshot("ueber_rechtliches_450");

  // urls_ records the URLs that would be opened in a browser. The expected list follows the order
  // of the two taps.
  tap(*screen.privacyLink());
  tap(*screen.termsLink());
  EXPECT_THAT(
      urls_.opened,
      ElementsAre(std::string(build_config::kSiteUrl) + "/pennalo/datenschutz.html",
                  std::string(build_config::kSiteUrl) + "/pennalo/nutzungsbedingungen.html"));
  EXPECT_EQ(screen.selectedIndex(), UeberScreen::kRechtliches);
  EXPECT_EQ(route(), routes::kUeber);

  // A tab chosen with the keyboard: Space on the focused entry.
  screen.tabs()[UeberScreen::kKontakt]->grab_focus();
  pennalo::testing::pressKey(window_, GDK_KEY_space);
  waitUntilQuiet();
  EXPECT_EQ(screen.selectedIndex(), UeberScreen::kKontakt);
  for (const char* text : {build_config::kDeveloperName, build_config::kDeveloperEmail,
                           build_config::kDeveloperChat, build_config::kSiteUrl})
    EXPECT_TRUE(showsText(*screen.page(), text)) << text;
  // This walks the page depth-first and keeps the last MoodlePicture it meets, so with several
  // pictures the last one in tree order is returned.
  auto* picture = [&]() -> MoodlePicture* {
    MoodlePicture* found = nullptr;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* p = dynamic_cast<MoodlePicture*>(&w)) found = p;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children()) walk(*child);
    };
    walk(*screen.page());
    return found;
  }();
  ASSERT_TRUE(picture);
  // This waits until the picture fetched from the loopback server through the app's client has
  // finished loading.
  pennalo::testing::runLoopUntil([&] { return picture->isLoaded(); });
  EXPECT_THAT(unnamedControls(*screen.page()), IsEmpty());
  screenshot("ueber_kontakt_450");

  // Leaving and coming back opens on "App" again.
  root_->navigator().pop();
  pennalo::testing::runLoopUntil([&] { return route() == routes::kStart; });
  waitUntilQuiet();  // the covering page has slid out and gone
  auto& again = push<UeberScreen>(routes::kUeber);
  EXPECT_EQ(again.selectedIndex(), UeberScreen::kApp);
  EXPECT_TRUE(again.tabs()[0]->get_active());
}

TEST_F(UeberUiTest, TypingFollowsTheClockAndStopsWhileHidden) {
  open();
  auto& screen = push<UeberScreen>(routes::kUeber);
  // This is the typing text of the newest card.
  TypingTextWidget& typing = *screen.typingTexts()[0];
  // Shown: the timer is set, and the text is the clock's.
  EXPECT_TRUE(typing.isRunning());
  const milliseconds start = typing.elapsed();
  struct Step {
    int advance;
    const char* text;
  };
  const Step steps[] = {{40, "A"}, {40, "An"}, {200, "Android"}, {999, "Android"},
                        {1, ""},   {40, "i"},  {80, "iOS"}};
  // Moving the clock back by the time already elapsed puts the animation at 0 ms. The steps then
  // land on the schedule's rows: 40 "A", 80 "An", 280 "Android", 1279 still "Android", 1280 empty,
  // 1320 "i", 1400 "iOS".
  clock_.advance(-Duration(std::chrono::duration_cast<Duration>(start)));
  for (const Step& step : steps) {
    clock_.advance(std::chrono::duration_cast<Duration>(milliseconds(step.advance)));
    // Calling update directly applies the advanced clock without waiting for the widget's timer to
    // fire.
    typing.update();
    EXPECT_EQ(typing.get_text(), step.text) << "after " << typing.elapsed().count() << " ms";
    EXPECT_TRUE(typing.isRunning());
  }
  // The accessible name lists all the texts at once, whatever is currently typed.
  EXPECT_EQ(typing.get_accessible()->get_name(), "Android, iOS, Web");
  const milliseconds before = typing.elapsed();

  // Covered by another page: no timer, and the animation stands still.
  root_->navigator().push(routes::kEntwicklungsstand);
  waitForRoute(routes::kEntwicklungsstand);
  // While the page is covered, the widget is unmapped and its timer is stopped. The 30 seconds
  // that pass on the clock are not added to the elapsed time.
  EXPECT_FALSE(typing.get_mapped());
  EXPECT_FALSE(typing.isRunning());
  clock_.advance(std::chrono::seconds(30));
  EXPECT_EQ(typing.elapsed(), before);

  // Back on top: it goes on where it stood.
  root_->navigator().pop();
  pennalo::testing::runLoopUntil([&] { return route() == routes::kUeber; });
  waitUntilQuiet();  // the covering page has slid out and gone
  EXPECT_TRUE(typing.isRunning());
  // The animation resumes at the 1400 ms it had reached, so it still shows "iOS".
  EXPECT_EQ(typing.elapsed(), before);
  EXPECT_EQ(typing.get_text(), "iOS");

  // Another tab: the cards and their timers are gone.
  tap(*screen.tabs()[UeberScreen::kKontakt]);
  // On another tab the typing widgets are dropped along with the cards.
  EXPECT_TRUE(screen.typingTexts().empty());
}

TEST_F(UeberUiTest, EntwicklungsstandListsTheFeatures) {
  open();
  auto& screen = push<EntwicklungsstandScreen>(routes::kEntwicklungsstand);
  std::vector<std::string> texts = visibleTexts(screen);
  std::vector<std::string> want = {"Entwicklungsstand",
                                   EntwicklungsstandScreen::kInfo,
                                   "Kommende Features",
                                   "🛠️ Klausurenplan für Oberstufe",
                                   "🛠️ Hausaufgaben",
                                   "✅ Moodle Dateien downloader",
                                   "✅ Hintergrundprüfung von Vertretung",
                                   "✅ Vertretungsplan Filter (Nur Oberstufe)",
                                   "✅ Stundenplan sync mit Vertretungsplan",
                                   "✅ Offline Unterstützung",
                                   "✅ Webunterstützung",
                                   "✅ Stundenplan PDF"};
  // The feature lines are compared in full and in order, including the info text the screen itself
  // defines.
  EXPECT_EQ(texts, want);
  EXPECT_THAT(unnamedControls(screen), IsEmpty());
  screenshot("entwicklungsstand_450");
}

TEST_F(UeberUiTest, ScreensInTheWideWindow) {
  open(1024);
  auto& screen = push<UeberScreen>(routes::kUeber);
  // The page takes 0.9 of the width.
  waitUntilQuiet();
  int width = screen.cards()[0]->get_allocated_width();
  // At this width each card is about 0.9 of the screen's allocated width, within 2 px. For
  // example, a 1000 px screen allows cards of 898 to 902 px.
  EXPECT_NEAR(width, 0.9 * screen.get_allocated_width(), 2);
  screenshot("ueber_app_1024");
  tap(*screen.tabs()[UeberScreen::kKontakt]);
  screenshot("ueber_kontakt_1024");
  tap(*screen.tabs()[UeberScreen::kRechtliches]);
  screenshot("ueber_rechtliches_1024");
  push<EntwicklungsstandScreen>(routes::kEntwicklungsstand);
  screenshot("entwicklungsstand_1024");
}

TEST(ShortcutTest, KeysMapToTheirActions) {
  using A = toolkit::ShortcutAction;
  const auto ctrl = GDK_CONTROL_MASK;
  const auto shift = GDK_SHIFT_MASK;
  const auto none = GdkModifierType(0);
  struct Row {
    guint key;
    GdkModifierType mods;
    A action;
  };
  // Caps Lock and the letter's case do not matter, but extra modifiers do: Ctrl+Alt+Q maps to
  // nothing. The shortcuts window answers to Ctrl with "?", with or without Shift, and to
  // Ctrl+Shift with "/". Shift+"?" without Ctrl does nothing.
  const Row rows[] = {
      {GDK_KEY_F5, none, A::refresh},
      {GDK_KEY_r, ctrl, A::refresh},
      {GDK_KEY_R, GdkModifierType(ctrl | GDK_LOCK_MASK), A::refresh},  // Caps Lock
      {GDK_KEY_r, none, A::none},
      {GDK_KEY_F10, none, A::drawer},
      {GDK_KEY_m, ctrl, A::drawer},
      {GDK_KEY_Page_Up, ctrl, A::previousDay},
      {GDK_KEY_Page_Down, ctrl, A::nextDay},
      {GDK_KEY_Page_Down, none, A::none},
      {GDK_KEY_q, ctrl, A::quit},
      {GDK_KEY_q, GdkModifierType(ctrl | GDK_MOD1_MASK), A::none},
      {GDK_KEY_question, GdkModifierType(ctrl | shift), A::showShortcuts},
      {GDK_KEY_question, ctrl, A::showShortcuts},
      {GDK_KEY_slash, GdkModifierType(ctrl | shift), A::showShortcuts},
      {GDK_KEY_question, shift, A::none},
      {GDK_KEY_Escape, none, A::none},  // back stays with the root view
  };
  for (const Row& row : rows) {
    // Naming the key in the trace shows which row failed.
    SCOPED_TRACE(gdk_keyval_name(row.key));
    EXPECT_EQ(toolkit::shortcutFor(row.key, row.mods), row.action);
  }
}

TEST_F(UeberUiTest, CtrlQuestionMarkOpensTheShortcutsWindowInGerman) {
  open();
  // The window is created only by the key press, so no window may exist beforehand.
  ASSERT_EQ(toolkit::shortcutsWindow(), nullptr);
  pennalo::testing::pressKey(window_, GDK_KEY_question,
                             GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  // The window is created and then mapped, and both must hold before it is inspected.
  pennalo::testing::runLoopUntil([] {
    return toolkit::shortcutsWindow() != nullptr && toolkit::shortcutsWindow()->get_mapped();
  });
  Gtk::Window& shortcuts = *toolkit::shortcutsWindow();
  EXPECT_EQ(shortcuts.get_title(), "Tastenkürzel");
  // The shortcuts window is transient for the app's main window.
  EXPECT_EQ(shortcuts.get_transient_for(), &window_);
  // Every shortcut is listed with its German title.
  std::vector<std::string> titles;
  // The GTK container tree is walked in C. Each shortcut's title property is returned as a newly
  // allocated string, copied and then freed; a null title counts as "". g_list_free releases only
  // the list of children, not the widgets themselves.
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (GTK_IS_SHORTCUTS_SHORTCUT(w)) {
      gchar* title = nullptr;
      g_object_get(w, "title", &title, nullptr);
      titles.emplace_back(title ? title : "");
      g_free(title);
    }
    if (GTK_IS_CONTAINER(w)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* l = children; l; l = l->next) walk(GTK_WIDGET(l->data));
      g_list_free(children);
    }
  };
  walk(GTK_WIDGET(shortcuts.gobj()));
  std::vector<std::string> want;
  for (const auto& group : toolkit::shortcutGroups())
    for (const auto& entry : group.entries) want.push_back(entry.title);
  // The window must list exactly the titles of shortcutGroups, in group and entry order, with none
  // missing and none added.
  EXPECT_EQ(titles, want);
  EXPECT_THAT(want, ::testing::Contains("Aktualisieren"));
  // A screenshot is taken only when the directory variable is set. It captures the root window
  // because the shortcuts window is not part of the app's window.
  if (const char* dir = std::getenv("PENNALO_SCREENSHOT_DIR")) {
    // The shortcuts window is a window of its own: the whole screen.
    pennalo::testing::waitUntilQuiet(shortcuts);
    auto root = Gdk::Window::get_default_root_window();
    auto shot = Gdk::Pixbuf::create(root, 0, 0, root->get_width(), root->get_height());
    shot->save((std::filesystem::path(dir) / "shortcuts_window.png").string(), "png");
  }

  // A second press presents the same window; Escape closes it.
  pennalo::testing::pressKey(window_, GDK_KEY_question,
                             GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  waitUntilQuiet();
  // A second press presents the existing window instead of opening another one.
  EXPECT_EQ(toolkit::shortcutsWindow(), &shortcuts);
  pennalo::testing::pressKey(shortcuts, GDK_KEY_Escape);
  // After Escape the window is closed, and shortcutsWindow reports none again.
  pennalo::testing::runLoopUntil([] { return toolkit::shortcutsWindow() == nullptr; });
}

}  // namespace
}  // namespace pennalo::journey
