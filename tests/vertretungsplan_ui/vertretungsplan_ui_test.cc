// The substitution screen and the dashboard card in a real window under
// Xvfb, on real holders over the journey test bed: the filtered plan of a
// year group with its switch, the full plan of class 10b without one, the
// rich-text rules of an entry line, the error views with their retry, the
// keyboard path, and the card's heading, empty text and width by the clock
// and the window. With PENNALO_SCREENSHOT_DIR set, every state is saved as
// PNG in the narrow (450) and the wide (1024) window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app_ui_fixture.h"
#include "data/errors/network_connection_error.h"
#include "data/router/app_router.h"
#include "data/state/dashboard_vertretung/dashboard_vertretung_cubit.h"
#include "data/state/vertretungsplan/vertretungsplan_cubit.h"
#include "plan_fixture.h"
#include "toolkit/max_size_container.h"
#include "ui/screens/dashboard/dashboard_wrapper_screen.h"
#include "ui/screens/vertretungsplan/vertretungsplan_day_widget.h"
#include "ui/screens/vertretungsplan/vertretungsplan_screen.h"
#include "ui/widgets/dashboard/dashboard_vertretungsplan_widget.h"
#include "ui/widgets/pennalo_app_view.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo::journey {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vertretung_testing::planJson;
using vertretung_testing::student;

constexpr const char* kPlanPath = "/api/pennalo/v3/index.php/vertretungsplan";

std::vector<std::string> lines(VertretungsplanDayWidget& day) {
  std::vector<std::string> out;
  for (auto* line : day.entryLines()) out.push_back(line->get_text());
  return out;
}

template <class T>
T* findWidget(Gtk::Widget& widget) {
  if (auto* found = dynamic_cast<T*>(&widget)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (auto* child : container->get_children())
      if (child->get_visible())
        if (T* found = findWidget<T>(*child)) return found;
  return nullptr;
}

std::string accessibleName(Gtk::Widget* widget) {
  if (!widget) return "(none)";
  auto accessible = widget->get_accessible();
  return accessible ? std::string(accessible->get_name()) : std::string();
}

class VertretungsplanUiTest : public JourneyUiTest {
 protected:
  VertretungsplanUiTest() : clock_(DateTime(2024, 5, 15, 10, 0)) {
    planReply_ = testing::jsonReply(200, planJson().dump());
    server_.on(kPlanPath, [this](const testing::RecordedRequest&) { return planReply_; });
  }

  // Builds the app's root object with the test's clock and shows its view
  // at "/" (a plain page) in a window `width` wide.
  void show(int width = 450, Peer peer = Peer::server) {
    rootSettings_.clock = &clock_;
    launchApp(peer, width, [](ScreenBuilders& screens) {
      screens.startScreen = [] { return plainPage("Start"); };
    });
    // Xvfb has no window manager to give the window the keyboard focus;
    // without it GTK counts no control as focused and Tab cannot move on.
    GdkEvent* focusIn = gdk_event_new(GDK_FOCUS_CHANGE);
    focusIn->focus_change.window = GDK_WINDOW(g_object_ref(window_.get_window()->gobj()));
    focusIn->focus_change.send_event = TRUE;
    focusIn->focus_change.in = TRUE;
    gdk_event_set_device(
        focusIn, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(focusIn);
    gdk_event_free(focusIn);
  }

  void resize(int width) {
    window_.resize(width, 720);
    pennalo::testing::runLoopUntil([&] { return window_.get_allocated_width() == width; });
    // The layout only: a request may stay unanswered meanwhile.
    waitUntilIdle();
  }

  // Signs `user` in and waits for the plan holder's answer.
  void signIn(const PennaloUser& user) {
    await(userCubit().login(user));
    waitForPlanState();
  }

  // Generous: against a silent server the root's holders queue for the
  // session's two connections, each ending at the socket time-out.
  void waitForPlanState() {
    pennalo::testing::runLoopUntil(
        [&] {
          const auto& s = plan().state();
          return s->is<VertretungsplanDownloaded>() || s->is<VertretungsplanDownloadingError>();
        },
        std::chrono::seconds(30));
    waitUntilQuiet();
  }

  VertretungsplanScreen& openScreen() {
    root_->navigator().push("/vertretungsplan");
    waitForRoute("/vertretungsplan");
    return screen<VertretungsplanScreen>();
  }

  // Sets the clock, lets a plan arrive (the dashboard day is chosen then)
  // and shows a new dashboard; returns its substitution card.
  DashboardVertretungsplanWidget* dashboardAt(const DateTime& now) {
    clock_.set(now);
    await(plan().download());
    root_->navigator().pushReplacement("/dashboard");
    waitForRoute("/dashboard");
    waitUntilQuiet();
    return findWidget<DashboardVertretungsplanWidget>(*root_);
  }

  // Both window widths of a state.
  void screenshots(const std::string& name) {
    screenshot(name + "_450");
    resize(1024);
    screenshot(name + "_1024");
    resize(450);
  }

  // A key press as the keyboard sends it to the window: the focused
  // control first, then the window's bindings (Tab) and the back action.
  void pressKey(guint keyval) {
    GdkDisplay* display = gdk_display_get_default();
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window_.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count) &&
        count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    event->type = GDK_KEY_RELEASE;
    gtk_main_do_event(event);
    gdk_event_free(event);
    waitUntilQuiet();
  }

  UserCubit& userCubit() { return holder<UserCubit>(); }
  VertretungsplanCubit& plan() { return holder<VertretungsplanCubit>(); }

  FixedClock clock_;
  testing::CannedReply planReply_;
};

TEST(VertretungsplanDayWidgetTest, EntryLineRules) {
  struct Row {
    VertretungModel entry;
    std::string text;
    std::vector<std::string> bold;
    std::string red;
  };
  auto v = [](std::string stunde, std::string fach, std::string raum, std::string text,
              bool entfall) {
    return VertretungModel{stunde,  fach,  raum,       text,
                           entfall, "JS1", "Mittwoch", DateTime(2024, 5, 15)};
  };
  const Row rows[] = {
      // Cancelled: " Entfall" in red and never a room.
      {v("10", "M", "204", "Aufgaben", true),
       "10. Stunde | M | Entfall | Aufgaben",
       {"10", "M"},
       " Entfall"},
      {v("3 - 4", "D", "B1", "", false), "3 - 4. Stunde | D | Raum B1", {"3 - 4", "D"}, ""},
      {v("2", "D", "---", "", false), "2. Stunde | D |", {"2", "D"}, ""},
      {v("5", "PH", " ", " ", false), "5. Stunde | PH |", {"5", "PH"}, ""},
      {v("6", "Ä", "Aula", "Raum für Übungen", false),
       "6. Stunde | Ä | Raum Aula | Raum für Übungen",
       {"6", "Ä"},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto styled = VertretungsplanDayWidget::styledEntry(row.entry);
    EXPECT_EQ(styled.text, row.text);
    std::vector<std::string> bold;
    for (auto span : styled.bold)
      bold.push_back(styled.text.substr(span.start, span.end - span.start));
    EXPECT_EQ(bold, row.bold);
    std::string red;
    for (auto span : styled.red) red += styled.text.substr(span.start, span.end - span.start);
    EXPECT_EQ(red, row.red);
  }
}

TEST_F(VertretungsplanUiTest, YearGroupSeesItsOwnSubjectsAndTheSwitchShowsAll) {
  show();
  signIn(student("lena", "JS1"));
  VertretungsplanScreen& screen = openScreen();

  EXPECT_EQ(screen.standText(), "Stand: 15.05.2024 07:30");
  ASSERT_TRUE(screen.filterSwitch());
  EXPECT_TRUE(screen.filterSwitch()->get_active());
  EXPECT_EQ(accessibleName(screen.filterSwitch()), "Fächerfilter");
  auto days = screen.days();
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0]->heading().get_text(), "Mittwoch 15.05.2024");
  EXPECT_THAT(lines(*days[0]),
              ElementsAre("2. Stunde | D |", "10. Stunde | M | Entfall | Aufgaben auf Moodle"));
  EXPECT_THAT(lines(*days[1]), IsEmpty());
  EXPECT_TRUE(showsText(*days[1], "Schulversammlung"));
  EXPECT_TRUE(showsText(*days[1], "Bibliothek zu"));
  EXPECT_TRUE(showsText(*days[1], "Keine Vertretung für diesen Tag"));
  EXPECT_THAT(lines(*days[2]), ElementsAre("5. Stunde | M | Raum B7"));
  EXPECT_TRUE(showsText(*screen.body(), "Daten ohne Gewähr"));
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshots("vertretungsplan_filtered");

  // The switch shows every entry, and keeps the keyboard's focus.
  Gtk::ToggleButton* pressed = screen.filterSwitch();
  pressed->grab_focus();
  pressed->set_active(false);
  pennalo::testing::runLoopUntil([&] {
    return screen.filterSwitch() && screen.filterSwitch() != pressed &&
           screen.filterSwitch()->is_focus();
  });
  EXPECT_FALSE(screen.filterSwitch()->get_active());
  days = screen.days();
  ASSERT_EQ(days.size(), 3u);
  EXPECT_THAT(lines(*days[0]), ElementsAre("1 - 2. Stunde | Mathe | Raum A2", "2. Stunde | D |",
                                           "9. Stunde | m | Raum A1",
                                           "10. Stunde | M | Entfall | Aufgaben auf Moodle",
                                           "11. Stunde | PH | Raum P1 | Vertretung"));
  EXPECT_THAT(lines(*days[1]), ElementsAre("3. Stunde | PH | Raum P2"));
  screenshots("vertretungsplan_all");

  // Activating it again (Space/Enter) filters again.
  pressed = screen.filterSwitch();
  pressed->activate();
  pennalo::testing::runLoopUntil(
      [&] { return screen.filterSwitch() && screen.filterSwitch() != pressed; });
  EXPECT_TRUE(screen.filterSwitch()->get_active());
  EXPECT_THAT(lines(*screen.days()[0]),
              ElementsAre("2. Stunde | D |", "10. Stunde | M | Entfall | Aufgaben auf Moodle"));
}

TEST_F(VertretungsplanUiTest, ClassTenBSeesTheFullPlanWithoutASwitch) {
  show();
  signIn(student("tim", "10b"));
  VertretungsplanScreen& screen = openScreen();
  EXPECT_EQ(screen.filterSwitch(), nullptr);
  ASSERT_EQ(screen.days().size(), 3u);
  EXPECT_THAT(lines(*screen.days()[0]), ::testing::SizeIs(5));
  screenshots("vertretungsplan_10b");
}

TEST_F(VertretungsplanUiTest, KeyboardReachesEveryControlInOrder) {
  show();
  signIn(student("lena", "JS1"));
  VertretungsplanScreen& screen = openScreen();
  window_.unset_focus();
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    pressKey(GDK_KEY_Tab);
    order.push_back(accessibleName(window_.get_focus()));
  }
  EXPECT_THAT(order, ElementsAre("Zurück", "Fächerfilter", "Aktualisieren", "Vertretungen"));

  // Space on the switch flips it, and the focus stays on the switch.
  Gtk::ToggleButton* pressed = screen.filterSwitch();
  pressed->grab_focus();
  pressKey(GDK_KEY_space);
  pennalo::testing::runLoopUntil([&] {
    return screen.filterSwitch() && screen.filterSwitch() != pressed &&
           screen.filterSwitch()->is_focus();
  });
  EXPECT_FALSE(screen.filterSwitch()->get_active());
  EXPECT_THAT(lines(*screen.days()[0]), ::testing::SizeIs(5));

  // The plan scrolls with the keyboard in a window too low for it.
  window_.resize(450, 360);
  pennalo::testing::runLoopUntil([&] { return window_.get_allocated_height() == 360; });
  waitUntilQuiet();
  Gtk::ScrolledWindow* scroller = screen.planScroller();
  ASSERT_TRUE(scroller);
  scroller->grab_focus();
  pressKey(GDK_KEY_End);
  auto adjustment = scroller->get_vadjustment();
  EXPECT_GT(adjustment->get_value(), 0);
  EXPECT_DOUBLE_EQ(adjustment->get_value(), adjustment->get_upper() - adjustment->get_page_size());
  screenshot("vertretungsplan_scrolled_focus_450");
  pressKey(GDK_KEY_Home);
  EXPECT_EQ(adjustment->get_value(), adjustment->get_lower());

  // Enter on refresh loads from the server and keeps the focus there.
  const auto before = server_.requests().size();
  screen.refreshButton().grab_focus();
  pressKey(GDK_KEY_Return);
  pennalo::testing::runLoopUntil([&] { return server_.requests().size() == before + 1; });
  waitForPlanState();
  EXPECT_TRUE(screen.refreshButton().is_focus());

  // Escape goes back.
  pressKey(GDK_KEY_Escape);
  waitForRoute("/");
}

TEST_F(VertretungsplanUiTest, ErrorsOfferARetryAndTheMascotShowsWhileLoading) {
  show();
  // Before any sign-in the screen shows the generic error with a retry.
  VertretungsplanScreen& screen = openScreen();
  auto* initial = dynamic_cast<PennaloErrorWidget*>(screen.body());
  ASSERT_TRUE(initial);
  EXPECT_EQ(initial->message().get_text(), "Unbekannter Fehler. Bitte versuche es später erneut.");
  ASSERT_TRUE(initial->retryButton());
  EXPECT_EQ(screen.standText(), "");
  screenshots("vertretungsplan_initial");

  // A 200 reply that is not a plan: an error with a retry, not a spinner.
  planReply_ = testing::jsonReply(200, R"({"stand":"heute"})");
  await(userCubit().login(student("lena", "JS1")));
  waitForPlanState();
  auto* wrongShape = dynamic_cast<PennaloErrorWidget*>(screen.body());
  ASSERT_TRUE(wrongShape);
  EXPECT_EQ(wrongShape->message().get_text(),
            "Der Server hat eine merkwürdige Antwort zurückgesendet. Versuche es bitte später "
            "erneut.");
  EXPECT_EQ(screen.filterSwitch(), nullptr);
  screenshots("vertretungsplan_error");

  // The retry gets the plan, and the focus moves on to it.
  planReply_ = testing::jsonReply(200, planJson().dump());
  wrongShape->retryButton()->grab_focus();
  wrongShape->retryButton()->activate();
  pennalo::testing::runLoopUntil([&] { return screen.days().size() == 3u; });
  ASSERT_EQ(screen.days().size(), 3u);
  EXPECT_TRUE(screen.planScroller()->is_focus());
}

TEST_F(VertretungsplanUiTest, MascotTurnsWhileTheServerIsSilentThenTheErrorOffersARetry) {
  show(450, Peer::silent);
  await(userCubit().login(student("lena", "JS1")));
  VertretungsplanScreen& screen = openScreen();
  auto* mascot = dynamic_cast<PennaloIconWidget*>(screen.body());
  ASSERT_TRUE(mascot);
  EXPECT_TRUE(mascot->loading());
  EXPECT_EQ(screen.standText(), "");
  EXPECT_EQ(screen.filterSwitch(), nullptr);
  screenshot("vertretungsplan_loading_450");
  resize(1024);
  screenshot("vertretungsplan_loading_1024");

  waitForPlanState();
  auto* error = dynamic_cast<PennaloErrorWidget*>(screen.body());
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->retryButton());
  EXPECT_EQ(error->message().get_text(), NetworkConnectionError().toClientMessage());
}

TEST_F(VertretungsplanUiTest, DashboardCardFollowsTheClockAndTheWindow) {
  struct Row {
    DateTime now;
    const char* heading;
    const char* empty;
  };
  // The plan's days are 15, 16 and 17 May; at 17:00 on the 17th tomorrow is
  // a Saturday, which the plan does not have.
  const Row rows[] = {
      {DateTime(2024, 5, 17, 16, 59), "Dein Vertretungsplan", ""},
      {DateTime(2024, 5, 17, 17, 0), "Dein morgiger Vertretungsplan",
       "Keine Vertretung für morgen"},
      {DateTime(2024, 5, 18, 16, 59), "Dein Vertretungsplan", "Keine Vertretung für heute"},
  };
  show();
  signIn(student("lena", "JS1"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.heading + std::string(" ") + row.empty);
    auto* card = dashboardAt(row.now);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->header().title().get_text(), row.heading);
    EXPECT_EQ(card->emptyText(), row.empty);
    if (row.now.hour() == 17) screenshot("dashboard_card_tomorrow_450");
  }
  screenshots("dashboard_card_empty_evening");

  // 10:00 on the 15th: today's entries of the filtered plan as cards.
  auto* card = dashboardAt(DateTime(2024, 5, 15, 10, 0));
  ASSERT_TRUE(card);
  auto cards = card->entryCards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_THAT(visibleTexts(*cards[0]), ElementsAre("D", "2. Stunde"));
  EXPECT_THAT(visibleTexts(*cards[1]),
              ElementsAre("M", " | Entfall", "10. Stunde | Raum 204", "Aufgaben auf Moodle"));
  EXPECT_LE(cards[1]->get_allocated_width(), 450);
  EXPECT_GT(cards[1]->get_allocated_width(), 400);
  screenshot("dashboard_card_450");

  resize(1024);
  waitUntilQuiet();
  card = findWidget<DashboardVertretungsplanWidget>(*root_);
  ASSERT_TRUE(card && card->entries());
  pennalo::testing::runLoopUntil([&] { return card->entries()->maxWidth() == 400; });
  waitUntilQuiet();
  for (Gtk::Widget* entry : card->entryCards()) {
    EXPECT_LE(entry->get_allocated_width(), 400);
    // Centred in the card's column.
    int x = 0, y = 0;
    entry->translate_coordinates(*card, 0, 0, x, y);
    EXPECT_NEAR(x + entry->get_allocated_width() / 2.0, card->get_allocated_width() / 2.0, 2);
  }
  screenshot("dashboard_card_1024");

  // The header's button opens the plan.
  card->header().button().clicked();
  waitForRoute("/vertretungsplan");
}

}  // namespace
}  // namespace pennalo::journey
