// The timetable screen in a real window under Xvfb, on real holders over the
// journey test bed (box store, loopback HTTPS server): the first tab, the
// lesson rows with their cancellation mark and room change, the states
// before and instead of a timetable, the keyboard, and the PDF dialog.
// With PENNALO_SCREENSHOT_DIR set, every state is saved as PNG, in the
// narrow (450) and the wide (1024) window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app_ui_fixture.h"
#include "data/errors/unknown_error.h"
#include "data/state/stundenplan/stundenplan_cubit.h"
#include "data/state/stundenplan_pdf/stundenplan_pdf_cubit.h"
#include "data/state/vertretungsplan/vertretungsplan_cubit.h"
#include "stundenplan_fixture.h"
#include "toolkit/snack_bar.h"
#include "ui/screens/stundenplan/stundenplan_screen.h"
#include "ui/screens/stundenplan/stundenplan_stunde_widget.h"
#include "ui/widgets/pennalo_app_view.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo::stundenplan_testing {
namespace {

using journey::findButton;
using journey::showsText;
using journey::unnamedControls;
using journey::visibleTexts;
using pennalo::testing::await;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Delivers a key press to the window as the display would.
void pressKey(Gtk::Window& window, guint key, GdkModifierType modifiers) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = key;
  event->key.state = modifiers;
  GdkDisplay* display = gdk_window_get_display(event->key.window);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), key, &keys, &count) &&
      count > 0)
    event->key.hardware_keycode = guint16(keys[0].keycode);
  g_free(keys);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

class StundenplanUiTest : public journey::JourneyUiTest {
 protected:
  StundenplanUiTest() {
    timetableReply_ = testing::jsonReply(200, weekJson().dump());
    pdfReply_ = testing::reply(200, "application/pdf", kPdfBytes);
    server_.on(kTimetablePath, [this](const testing::RecordedRequest&) { return timetableReply_; });
    server_.on(kPdfPath, [this](const testing::RecordedRequest&) { return pdfReply_; });
    server_.on(kPlanPath, [](const testing::RecordedRequest&) {
      return testing::jsonReply(200, plan().toJson().dump());
    });
  }

  // Builds the app's root object with the test's clock and shows its view
  // at "/" (a plain page).
  void build(Peer peer = Peer::server) {
    rootSettings_.clock = &clock_;
    launchApp(peer, 450, [](ScreenBuilders& screens) {
      screens.startScreen = [] { return plainPage("Start"); };
      screens.untisLoginScreen = [] { return plainPage("Untis"); };
    });
  }

  UserCubit& userCubit() { return holder<UserCubit>(); }
  StundenplanCubit& stundenplan() { return holder<StundenplanCubit>(); }
  StundenplanPdfCubit& pdf() { return holder<StundenplanPdfCubit>(); }
  VertretungsplanCubit& vertretungsplan() { return holder<VertretungsplanCubit>(); }

  // build(), then signs `user` in and opens the timetable (on a Monday
  // morning unless the clock was set otherwise).
  // The substitution plan has arrived before the screen is opened.
  StundenplanScreen& open(PennaloUser user = anna()) {
    build();
    await(userCubit().login(user));
    pennalo::testing::runLoopUntil(
        [&] { return vertretungsplan().state()->is<VertretungsplanDownloaded>(); });
    return push();
  }

  StundenplanScreen& push() {
    root_->navigator().push("/stundenplan");
    waitForRoute("/stundenplan");
    return screen<StundenplanScreen>();
  }

  void waitForState(const std::function<bool(const StundenplanState&)>& done) {
    pennalo::testing::runLoopUntil([&] { return done(*stundenplan().state()); });
    waitUntilQuiet();
  }
  void waitForTimetable() {
    waitForState([](const StundenplanState& s) { return s.is<StundenplanDownloaded>(); });
  }

  // Saves the window at 450 and at 1024 pixels width.
  void screenshots(const std::string& name) {
    screenshot(name + "_450");
    // The layout only: a download may stay unanswered meanwhile.
    window_.resize(1024, 720);
    waitUntilIdle();
    screenshot(name + "_1024");
    window_.resize(450, 720);
    waitUntilIdle();
  }

  void pressKey(guint key, GdkModifierType modifiers) {
    stundenplan_testing::pressKey(window_, key, modifiers);
  }

  FixedClock clock_{DateTime(2026, 12, 14, 9, 0)};  // Monday morning
  testing::CannedReply timetableReply_;
  testing::CannedReply pdfReply_;
};

struct RowTexts {
  std::string title;
  bool entfall;
  std::string teacher;
  std::string room;
  std::string newRoom;  // "" without a room change
};

std::vector<RowTexts> rowsOf(StundenplanScreen& screen, int day) {
  std::vector<RowTexts> out;
  for (auto* row : screen.rows(day))
    out.push_back({row->titleText(), row->showsEntfall(), row->subtitleText(), row->roomText(),
                   row->newRoomText().value_or("")});
  return out;
}

TEST_F(StundenplanUiTest, RowsShowTheLessonsWithTheirReferenceNames) {
  StundenplanScreen& screen = open();
  waitForTimetable();
  EXPECT_EQ(screen.currentTab(), 0);
  ASSERT_EQ(screen.tabButtons().size(), 5u);
  EXPECT_TRUE(screen.tabButtons()[0]->get_active());
  EXPECT_TRUE(screen.pdfButton());

  auto rows = screen.rows(0);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0]->tag(), "UnterrichtModel(101)");
  EXPECT_THAT(visibleTexts(*rows[0]).front(), "1");
  EXPECT_TRUE(showsText(*rows[0], "07:55"));
  EXPECT_TRUE(showsText(*rows[0], "08:40"));
  // The unknown ids of the fourth lesson read as the placeholders.
  EXPECT_EQ(rows[3]->subtitleText(), "Unbekannte Lehrkraft");
  EXPECT_EQ(rows[3]->roomText(), "Unbekannt");
  EXPECT_EQ(rows[2]->titleText(), "D");
  EXPECT_EQ(rows[2]->subtitleText(), "Hofmann");

  // Tuesday's page, and a day without lessons.
  screen.selectTab(1);
  waitUntilQuiet();
  EXPECT_EQ(screen.rows(1).size(), 2u);
  screen.selectTab(2);
  waitUntilQuiet();
  EXPECT_TRUE(showsText(screen.body(), StundenplanScreen::kEmptyDay));
  screenshots("stundenplan_empty_day");
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
}

TEST_F(StundenplanUiTest, CancellationsAndRoomChangesOfThePlanMarkTheRows) {
  StundenplanScreen& screen = open();
  waitForTimetable();
  auto rows = rowsOf(screen, 0);
  ASSERT_EQ(rows.size(), 5u);
  struct Expected {
    const char* title;
    bool entfall;
    const char* room;
    const char* newRoom;
  };
  const Expected expected[] = {
      {"M", true, "A101", "---"},      // cancelled; the entry names "---" as its room
      {"M", true, "A101", "---"},      // the same entry for the second lesson
      {"D", false, "A104", "B201"},    // room change
      {"PH", false, "Unbekannt", ""},  // the plan's PH is not the student's subject
      {"E", true, "A104", ""},         // cancelled, the entry's room is empty
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].title, expected[i].title);
    EXPECT_EQ(rows[i].entfall, expected[i].entfall);
    EXPECT_EQ(rows[i].room, expected[i].room);
    EXPECT_EQ(rows[i].newRoom, expected[i].newRoom);
  }
  auto widgets = screen.rows(0);
  EXPECT_TRUE(showsText(*widgets[0], "| ENTFALL"));
  EXPECT_FALSE(showsText(*widgets[3], "ENTFALL"));
  // The room change reads old room, arrow, new room.
  EXPECT_THAT(visibleTexts(*widgets[2]),
              ElementsAre("3", "09:50", "10:35", "D", "Hofmann", "A104      ", "A104", "B201"));
  EXPECT_EQ(widgets[2]->get_accessible()->get_name(),
            "3. Stunde, 09:50 bis 10:35: D, Hofmann, Raum A104, Raumänderung nach B201");
  EXPECT_EQ(widgets[4]->get_accessible()->get_name(),
            "5. Stunde, 11:45 bis 12:30: E, ENTFALL, Hofmann, Raum A104");
  screenshots("stundenplan_monday");
}

TEST_F(StundenplanUiTest, BeforeTheSubjectsAreKnownTitlesReadUnbekannt) {
  PennaloUser user = anna();
  user.subjects.reset();
  user.teachers.reset();
  user.rooms.reset();
  StundenplanScreen& screen = open(user);
  waitForTimetable();
  for (const RowTexts& row : rowsOf(screen, 0)) {
    EXPECT_EQ(row.title, "(Unbekannt)");
    EXPECT_FALSE(row.entfall);
    EXPECT_EQ(row.teacher, "Unbekannte Lehrkraft");
  }
}

TEST_F(StundenplanUiTest, NoTimetableStatesShowTheirBodiesWithoutTabsOrPdf) {
  timetableReply_ = testing::jsonReply(500, R"({"error":"Unbekannte Anmeldedaten."})");
  StundenplanScreen& screen = open();
  waitForState([](const StundenplanState& s) { return s.is<StundenplanUntisLoginRequired>(); });
  EXPECT_FALSE(screen.pdfButton());
  EXPECT_TRUE(screen.tabButtons().empty());
  EXPECT_TRUE(showsText(screen.body(), StundenplanScreen::kUntisRequired));
  screenshots("stundenplan_untis_required");
  Gtk::Button* login = findButton(screen.body(), "Login");
  ASSERT_TRUE(login);
  login->clicked();
  waitForRoute("/untis");
  root_->navigator().pop();
  waitForRoute("/stundenplan");

  // An error with its retry; the retry downloads again.
  timetableReply_ =
      testing::jsonReply(500, R"({"error":"Untis funktioniert gerade nicht korrekt."})");
  await(stundenplan().download());
  waitUntilQuiet();
  EXPECT_TRUE(dynamic_cast<PennaloErrorWidget*>(screen.body().content()) ||
              findButton(screen.body(), "Erneut versuchen"));
  EXPECT_TRUE(showsText(screen.body(), "Schwierigkeiten mit Untis"));
  EXPECT_FALSE(screen.pdfButton());
  screenshots("stundenplan_error");
  timetableReply_ = testing::jsonReply(200, weekJson().dump());
  findButton(screen.body(), "Erneut versuchen")->clicked();
  waitForTimetable();
  EXPECT_EQ(screen.rows(0).size(), 5u);
  EXPECT_TRUE(screen.pdfButton());
}

TEST_F(StundenplanUiTest, MascotWhileDownloadingAndUnknownErrorBeforeAnyState) {
  build(Peer::silent);
  // Nobody signed in: StundenplanInitial shows the unknown error.
  StundenplanScreen& screen = push();
  EXPECT_TRUE(showsText(screen.body(), UnknownError::kGenericMessage));
  EXPECT_TRUE(findButton(screen.body(), "Erneut versuchen"));
  screenshots("stundenplan_initial");

  // The silent server keeps the download under way: the mascot.
  await(userCubit().login(anna()));
  pennalo::testing::runLoopUntil("the timetable downloading", [&] {
    return stundenplan().state()->is<StundenplanDownloading>();
  });
  waitUntilIdle();
  EXPECT_TRUE(dynamic_cast<PennaloIconWidget*>(screen.body().content()));
  EXPECT_FALSE(screen.pdfButton());
  EXPECT_TRUE(screen.tabButtons().empty());
  screenshots("stundenplan_downloading");
}

TEST_F(StundenplanUiTest, ArrowKeysAndCtrlPageKeysMoveBetweenTheDays) {
  clock_.set(DateTime(2026, 12, 16, 17, 30));  // Wednesday evening: Donnerstag
  StundenplanScreen& screen = open();
  waitForTimetable();
  ASSERT_EQ(screen.currentTab(), 3);
  screen.tabButtons()[3]->grab_focus();
  waitUntilQuiet();
  struct Row {
    guint key;
    GdkModifierType modifiers;
    int tab;
  };
  const Row rows[] = {
      {GDK_KEY_Right, GdkModifierType(0), 4},   {GDK_KEY_Right, GdkModifierType(0), 4},
      {GDK_KEY_Left, GdkModifierType(0), 3},    {GDK_KEY_Page_Up, GDK_CONTROL_MASK, 2},
      {GDK_KEY_Page_Down, GDK_CONTROL_MASK, 3}, {GDK_KEY_Left, GdkModifierType(0), 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(gdk_keyval_name(row.key));
    pressKey(row.key, row.modifiers);
    waitUntilQuiet();
    EXPECT_EQ(screen.currentTab(), row.tab);
    EXPECT_TRUE(screen.tabButtons()[std::size_t(row.tab)]->get_active());
    EXPECT_TRUE(screen.tabButtons()[std::size_t(row.tab)]->is_focus());
  }
}

TEST_F(StundenplanUiTest, PdfDialogDownloadsWithRetryAndOpensTheFile) {
  StundenplanScreen& screen = open();
  waitForTimetable();
  screen.pdfButton()->clicked();
  waitUntilQuiet();
  auto dialog = screen.pdfDialog();
  ASSERT_TRUE(dialog && dialog->isOpen());
  EXPECT_FALSE(dialog->barrierDismissible());
  Gtk::Widget& card = *dialog->card();
  EXPECT_TRUE(showsText(card, "Stundenplan PDF"));
  EXPECT_TRUE(showsText(card, "Bitte wähle aus:"));
  EXPECT_THAT(unnamedControls(card), IsEmpty());
  screenshots("stundenplan_pdf_dialog");

  // A failing dark download shows the error box; its retry asks for dark
  // again.
  pdfReply_ = testing::jsonReply(500, R"({"error":"Untis funktioniert gerade nicht korrekt."})");
  findButton(card, "Darkmode")->clicked();
  pennalo::testing::runLoopUntil([&] { return findButton(card, "Erneut versuchen") != nullptr; });
  waitUntilQuiet();
  screenshots("stundenplan_pdf_error");
  EXPECT_TRUE(dialog->isOpen());
  pdfReply_ = testing::reply(200, "application/pdf", kPdfBytes);
  server_.clearRequests();
  findButton(card, "Erneut versuchen")->clicked();
  pennalo::testing::runLoopUntil([&] { return !dialog->isOpen(); });
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].query, "dark=true&base64=false");
  pennalo::testing::runLoopUntil(
      [&] { return root_->navigator().snackBars().currentText() == "Download erfolgreich!"; });
  pennalo::testing::runLoopUntil([&] { return !files_.opened.empty(); });
  EXPECT_THAT(files_.saved, ElementsAre("Stundenplan von Anna Beispiel.pdf"));
  EXPECT_THAT(files_.opened, ElementsAre("/tmp/Downloads/Stundenplan von Anna Beispiel.pdf"));
  EXPECT_TRUE(pdf().state()->is<StundenplanPdfInitial>());
  screenshots("stundenplan_pdf_done");

  // The next dialog offers the two designs again.
  screen.pdfButton()->clicked();
  waitUntilQuiet();
  EXPECT_TRUE(findButton(*screen.pdfDialog()->card(), "Lightmode"));
  // The back action closes it although a tap outside does not.
  root_->navigator().pop();
  waitUntilQuiet();
  EXPECT_FALSE(screen.pdfDialog()->isOpen());
  EXPECT_EQ(route(), "/stundenplan");
}

}  // namespace
}  // namespace pennalo::stundenplan_testing
