// The calendar screens in a real window under Xvfb, on a real TermineCubit
// over the journey test bed (box store, loopback HTTPS server) and a real
// Evolution Data Server on a private session bus: the lists of the three
// routes, the body for each state, the holiday lines with the countdown,
// one class test written into a calendar that the app had to create, the
// bulk export of every holiday (twice: the second run writes nothing), and
// a store that is absent ("Calenderfehler", the app keeps running).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app_ui_fixture.h"
#include "data/router/app_router.h"
#include "eds_session.h"
#include "platform/calendar/eds_calendar.h"
#include "platform/dates/clock.h"
#include "toolkit/snack_bar.h"
#include "ui/screens/termine/calendar_export.h"
#include "ui/screens/termine/ferien_screen.h"
#include "ui/screens/termine/termine_screen.h"
#include "ui/widgets/pennalo_app_view.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo::journey {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const auto* const kBus = ::testing::AddGlobalTestEnvironment(new pennalo::testing::PrivateBus);

constexpr const char* kTerminePath = "/api/pennalo/v3/index.php/termine";

Json entry(const std::string& id, const std::string& title, const std::string& typ,
           const std::string& start, const std::string& end) {
  return Json{{"id", id},   {"title", title},     {"lehrer_kuerzel", "MUE"},
              {"typ", typ}, {"eigentuemer", "x"}, {"start", start},
              {"end", end}};
}

// The demo calendar of the tests: unsorted, every type, one range.
Json calendarReply() {
  return Json{
      {"data", Json::array({
                   entry("5", "Sommerferien 2024", "terminblocker", "2024-07-18", "2024-08-28"),
                   entry("1", "Mathearbeit", "klassenarbeit", "2024-05-10", "2024-05-10"),
                   entry("3", "Herbstferien", "terminblocker", "2024-10-14", "2024-10-26"),
                   entry("2", "Sportfest", "oeffentlich", "2024-05-10", "2024-05-12"),
                   entry("4", "Englischarbeit", "klassenarbeit", "2024-06-03", "2024-06-03"),
                   entry("6", "Elternsprechtag", "sprechtag", "2024-04-22", "2024-04-22"),
               })}};
}

// Texts of the rows of a list, one string per row.
std::vector<std::string> rowTexts(Gtk::ListBox* list) {
  std::vector<std::string> rows;
  if (!list) return rows;
  for (auto* child : list->get_children()) {
    std::string joined;
    for (const auto& text : visibleTexts(*child)) joined += (joined.empty() ? "" : " | ") + text;
    rows.push_back(joined);
  }
  return rows;
}

class TermineUiTest : public JourneyUiTest {
 protected:
  void SetUp() override {
    if (!pennalo::testing::EdsSession::available())
      GTEST_SKIP() << "Evolution Data Server is not installed";
  }

  // Builds the app's root object with the test's clock and calendar and
  // shows its view (`width` wide); the server answers `reply`. No account is
  // stored yet, so the start flow signs nobody in.
  void open(testing::CannedReply reply = testing::jsonReply(200, calendarReply().dump()),
            int width = 450) {
    server_.on(kTerminePath, reply);
    rootSettings_.clock = &clock_;
    rootSettings_.calendar = &calendar_;
    launchApp(Peer::server, width, [](ScreenBuilders& screens) {
      screens.startScreen = [] { return plainPage("Start"); };
    });
    pennalo::testing::runLoopUntil(
        [&] { return holder<StartCubit>().state()->is<StartNoUsersFound>(); });
  }

  // Stores "anna" (once) and signs her in.
  void signIn() {
    if (storedUsers().empty()) storeAccount("anna");
    await(user().login(storedUsers()[0]));
    pennalo::testing::runLoopUntil([&] {
      return termine().state()->is<TermineDownloaded>() ||
             termine().state()->is<TermineDownloadError>();
    });
  }

  UserCubit& user() { return holder<UserCubit>(); }
  TermineCubit& termine() { return holder<TermineCubit>(); }

  template <class T>
  T& show(const std::string& route) {
    root_->navigator().push(route);
    waitForRoute(route);
    return screen<T>();
  }

  std::string snackBar() { return root_->navigator().snackBars().currentText(); }

  // Waits for the button (the calendar store may take a while to list its
  // calendars on a busy machine).
  Gtk::Button& button(const std::string& name) {
    Gtk::Button* found = nullptr;
    pennalo::testing::runLoopUntil(
        [&] {
          found = findButton(*root_, name);
          return found != nullptr && found->is_sensitive() && found->get_mapped();
        },
        std::chrono::seconds(90));
    if (!found) {
      std::string shown;
      for (const auto& text : visibleTexts(*root_)) shown += "[" + text + "]";
      throw std::logic_error("no button " + name + "; shown: " + shown);
    }
    return *found;
  }

  void waitForSnackBar(const std::string& text) {
    pennalo::testing::runLoopUntil([&] { return snackBar() == text; }, std::chrono::seconds(90));
  }

  std::vector<platform::CalendarEvent> eventsIn(const std::string& calendarName) {
    platform::EdsCalendar reader;
    EXPECT_TRUE(await(reader.requestPermissions()));
    auto calendars = await(reader.retrieveCalendars());
    EXPECT_TRUE(calendars);
    for (const auto& c : calendars.value_or(std::vector<platform::CalendarInfo>{}))
      if (c.name == calendarName) return await(reader.retrieveEvents(c.id));
    ADD_FAILURE() << "no calendar " << calendarName;
    return {};
  }

  pennalo::testing::EdsSession eds_;
  platform::EdsCalendar calendar_;
  FixedClock clock_{DateTime(2024, 10, 12, 12)};
};

TEST_F(TermineUiTest, TheThreeRoutesShowTheirPartOfTheCalendar) {
  open();
  signIn();
  auto& all = show<TermineScreen>("/termine/");
  EXPECT_TRUE(showsText(all, "Termine"));
  EXPECT_THAT(rowTexts(all.list()),
              ElementsAre("Elternsprechtag | 22.04.2024", "Mathearbeit | 10.05.2024",
                          "Sportfest | 10.05.2024 - 12.05.2024", "Englischarbeit | 03.06.2024",
                          "Sommerferien 2024 | 18.07.2024 - 28.08.2024",
                          "Herbstferien | 14.10.2024 - 26.10.2024"));
  EXPECT_FALSE(all.exportAllButton());
  EXPECT_TRUE(findButton(all, "„Sportfest“ in den Kalender eintragen"));
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshot("termine_narrow");
  root_->navigator().pop();

  auto& tests = show<TermineScreen>("/termine/klassenarbeiten");
  EXPECT_TRUE(showsText(tests, "Klassenarbeiten"));
  EXPECT_THAT(rowTexts(tests.list()),
              ElementsAre("Mathearbeit | 10.05.2024", "Englischarbeit | 03.06.2024"));
  ASSERT_TRUE(tests.exportAllButton());
  EXPECT_TRUE(tests.exportAllButton()->is_sensitive());
  screenshot("klassenarbeiten_narrow");
  root_->navigator().pop();

  // 12 October 2024, noon: the autumn holidays start in 36 hours.
  auto& ferien = show<FerienScreen>("/termine/ferien");
  EXPECT_THAT(rowTexts(ferien.list()),
              ElementsAre("Sommerferien 2024 | Start: 18.07.2024 (Donnerstag) | Noch -87 Tage",
                          "Herbstferien | Start: 14.10.2024 (Montag) | Ende: 26.10.2024 "
                          "(Samstag) | Noch 2 Tage"));
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshot("ferien_narrow");
}

TEST_F(TermineUiTest, WideWindowKeepsTheListsReadable) {
  open(testing::jsonReply(200, calendarReply().dump()), 1024);
  signIn();
  show<TermineScreen>("/termine/");
  screenshot("termine_wide");
  root_->navigator().pop();
  show<FerienScreen>("/termine/ferien");
  screenshot("ferien_wide");
}

TEST_F(TermineUiTest, EachStateHasItsBody) {
  open(testing::jsonReply(200, R"({"data":[]})"));
  // Before any sign-in: the unknown error with a retry.
  auto& screen = show<TermineScreen>("/termine/klassenarbeiten");
  auto* error = dynamic_cast<PennaloErrorWidget*>(
      dynamic_cast<Gtk::Box*>(screen.get_children()[1])->get_children()[0]);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message().get_text(), "Unbekannter Fehler. Bitte versuche es später erneut.");
  EXPECT_TRUE(error->retryButton());
  EXPECT_FALSE(screen.exportAllButton()->is_sensitive());

  signIn();
  waitUntilQuiet();
  EXPECT_TRUE(showsText(screen, "Keine Klassenarbeiten auf Klassix Pro gefunden"));
  EXPECT_FALSE(screen.exportAllButton()->is_sensitive());
  screenshot("klassenarbeiten_empty");

  // A server error: its text, and no retry.
  server_.on(kTerminePath, testing::jsonReply(500, R"({"error":"Klassix Pro antwortet nicht"})"));
  signIn();
  waitUntilQuiet();
  EXPECT_TRUE(showsText(screen, "Klassix Pro antwortet nicht"));
  EXPECT_FALSE(findButton(screen, "Erneut versuchen"));
}

TEST_F(TermineUiTest, HolidayLinesAndCountdown) {
  struct Row {
    DateTime now;
    long days;
  };
  const DateTime start(2024, 10, 14);
  const Row rows[] = {
      {start.subtract(std::chrono::hours(36)), 2},
      {start.subtract(std::chrono::hours(11)), 0},
      {start.add(std::chrono::hours(30)), -1},
      {start.subtract(std::chrono::minutes(60 * 35 + 59)), 1},  // 35 whole hours
      {start.subtract(std::chrono::hours(24 * 5)), 5},
  };
  for (const Row& row : rows)
    EXPECT_EQ(FerienScreen::countdownDays(start, row.now), row.days) << row.now.toString();

  TerminModel summer;
  summer.title = "Sommerferien 2024";
  summer.start = DateTime(2024, 7, 18);
  summer.end = DateTime(2024, 8, 28);
  EXPECT_THAT(FerienScreen::lines(summer, DateTime(2024, 7, 8)),
              ElementsAre("Start: 18.07.2024 (Donnerstag)", "Noch 10 Tage"));
  TerminModel autumn = summer;
  autumn.title = "Herbstferien";
  EXPECT_THAT(
      FerienScreen::lines(autumn, DateTime(2024, 7, 8)),
      ElementsAre("Start: 18.07.2024 (Donnerstag)", "Ende: 28.08.2024 (Mittwoch)", "Noch 10 Tage"));
}

TEST_F(TermineUiTest, OneClassTestGoesIntoTheCalendarTheAppCreated) {
  eds_.start(/*withoutPersonalCalendar=*/true);
  open();
  signIn();
  show<TermineScreen>("/termine/klassenarbeiten");
  button("„Mathearbeit“ in den Kalender eintragen").clicked();
  // No calendar on the device: "Termine" is created and offered.
  Gtk::Button& termine = button("Termine");
  EXPECT_TRUE(showsText(*root_, "Kalender wählen"));
  EXPECT_TRUE(showsText(*root_,
                        "Wähle hier einen Kalender aus, in dem du diesen Termin "
                        "eintragen möchtest:"));
  screenshot("kalender_waehlen");
  termine.clicked();
  waitForSnackBar("Termin eingetragen!");
  screenshot("termin_eingetragen");

  auto events = eventsIn("Termine");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].title, "Mathearbeit");
  EXPECT_TRUE(events[0].allDay);
  EXPECT_EQ(events[0].start, DateTime(2024, 5, 10));
  EXPECT_EQ(events[0].end, DateTime(2024, 5, 10));

  // Written again: the same event, not a copy.
  button("„Mathearbeit“ in den Kalender eintragen").clicked();
  button("Termine").clicked();
  pennalo::testing::runLoopUntil([&] { return root_->navigator().snackBars().queued() == 1u; });
  EXPECT_EQ(eventsIn("Termine").size(), 1u);
}

TEST_F(TermineUiTest, EveryHolidayGoesInOnceHoweverOftenItIsExported) {
  eds_.start();
  open();
  signIn();
  auto& ferien = show<FerienScreen>("/termine/ferien");
  ASSERT_TRUE(ferien.exportAllButton().is_sensitive());
  for (const char* expected : {"2 Termine eingetragen", "Alle Termine waren schon eingetragen"}) {
    ferien.exportAllButton().clicked();
    // The built-in calendar, under its German name (the app's locale).
    button("Persönlich").clicked();
    waitForSnackBar(expected);
    root_->navigator().snackBars().hideCurrent();
  }
  auto events = eventsIn("Persönlich");
  std::vector<std::string> titles;
  for (const auto& e : events) titles.push_back(e.title);
  std::sort(titles.begin(), titles.end());
  EXPECT_THAT(titles, ElementsAre("Herbstferien", "Sommerferien 2024"));
}

TEST_F(TermineUiTest, AnAbsentStoreShowsTheErrorAndTheAppKeepsRunning) {
  open();
  signIn();
  auto& all = show<TermineScreen>("/termine/");
  button("„Sportfest“ in den Kalender eintragen").clicked();
  Gtk::Button& ok = button("Ok");
  EXPECT_TRUE(showsText(*root_, "Calenderfehler"));
  EXPECT_TRUE(showsText(*root_,
                        "Leider ist im Kalendersystem deines Geräts etwas "
                        "schiefgelaufen. Dies sollte nicht passieren"));
  screenshot("calenderfehler");
  ok.clicked();
  pennalo::testing::runLoopUntil([&] { return !showsText(*root_, "Calenderfehler"); });
  EXPECT_EQ(snackBar(), "");
  // Still usable: the list is there and the back action works.
  EXPECT_EQ(rowTexts(all.list()).size(), 6u);
  root_->navigator().pop();
  waitForRoute("/");
}

}  // namespace
}  // namespace pennalo::journey
