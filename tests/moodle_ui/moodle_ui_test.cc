// The Moodle screens in a real window under Xvfb, on real holders over the
// journey test bed (box store, loopback HTTPS server, which also plays the
// school's Moodle site): the dashboard's "Meine Kurse" section and avatar,
// the course grid and its columns, the credentials form, and the course
// inspector in the real browser module — signed in by the session cookie,
// with the download dialog for a file link. With PENNALO_SCREENSHOT_DIR set,
// the screens are saved as PNG.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>

#include "app_ui_fixture.h"
#include "data/router/app_router.h"
#include "data/state/moodle_avatar/moodle_avatar_cubit.h"
#include "data/state/moodle_cookie/moodle_cookie_cubit.h"
#include "data/state/moodle_courses/moodle_courses_cubit.h"
#include "data/state/moodle_credentials/moodle_credentials_cubit.h"
#include "data/state/moodle_downloader/moodle_downloader_cubit.h"
#include "data/state/moodle_loading/moodle_loading_cubit.h"
#include "platform/web_view/web_engine.h"
#include "toolkit/dialogs.h"
#include "toolkit/snack_bar.h"
#include "ui/resources/theme_manager.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/moodle_courses/moodle_courses_screen.h"
#include "ui/screens/moodle_credentials/moodle_credentials_screen.h"
#include "ui/screens/moodle_inspector/moodle_course_inspector_screen.h"
#include "ui/widgets/dashboard_header_widget.h"
#include "ui/widgets/moodle/dashboard_moodle_course_widget.h"
#include "ui/widgets/moodle/dashboard_moodle_courses_widget.h"
#include "ui/widgets/moodle/moodle_avatar_widget.h"
#include "ui/widgets/moodle/moodle_course_badge_widget.h"
#include "ui/widgets/moodle/moodle_picture.h"
#include "ui/widgets/pennalo_app_view.h"
#include "utils/base64.h"

namespace pennalo::journey {
namespace {

using ::testing::IsEmpty;

// Path prefix for every app-backend route registered below; the school's Moodle pages are served
// without it, under "/moodle/...", so one loopback server plays both roles.
constexpr const char* kApi = "/api/pennalo/v3/index.php";

// Builds one course record as JSON text for concatenation into a "courses" array; shortName is the
// first three bytes of the name ("Mathematik 10b" gives "Mat"), and progress becomes the
// inspector's "57% abgeschlossen" for course 7.
std::string course(int id, const std::string& name, const std::string& color, int progress) {
  return Json{{"id", id},
              {"fullName", name},
              {"shortName", name.substr(0, 3)},
              {"startDate", "2024-09-01T00:00:00.000Z"},
              {"endDate", "2025-07-31T00:00:00.000Z"},
              {"viewUrl", "https://moodle.example/course/view.php?id=" + std::to_string(id)},
              {"courseImage", ""},
              {"mainColorHex", color},
              {"progress", progress}}
      .dump();
}

// A small PNG (a coloured square) for thumbnails and the avatar.
std::string png(guint32 rgba) {
  // A 64×64 RGB image with alpha at 8 bits per sample; fill takes the colour packed as 0xRRGGBBAA.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 64, 64);
  pixbuf->fill(rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  // The PNG bytes are allocated by GdkPixbuf, copied into the string and then released with
  // g_free; the error out-parameter is not requested.
  gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &buffer, &size, "png", nullptr, nullptr);
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

// Fixture that stores the account "tim" and registers every canned route in its constructor, so
// the routes exist before any test opens the app and the start flow begins fetching.
class MoodleUiTest : public JourneyUiTest {
 protected:
  MoodleUiTest() {
    storeAccount("tim");
    // The courses reply is kept in a member so a test can replace it before open(), as the
    // credentials test does with a 403, and so the login handler can replace it later.
    coursesReply_ =
        testing::jsonReply(200, "{\"courses\":[" + course(7, "Mathematik 10b", "#3573F9", 57) +
                                    "," + course(9, "Physik 10b", "#FFE0A0", 20) + "," +
                                    course(11, "Deutsch 10b", "#22AA55", 80) + "]}");
    // The handler captures `this` and returns coursesReply_ as it is at request time, so later
    // reassignments reach later fetches.
    server_.on(std::string(kApi) + "/moodle/courses",
               [this](const testing::RecordedRequest&) { return coursesReply_; });
    // A login request switches all later course fetches to the single Mathematik course; the
    // credentials test waits for exactly one card that has a course.
    server_.on(std::string(kApi) + "/moodle/login", [this](const testing::RecordedRequest&) {
      coursesReply_ = testing::jsonReply(
          200, "{\"courses\":[" + course(7, "Mathematik 10b", "#3573F9", 57) + "]}");
      return testing::jsonReply(200, "{}");
    });
    // The cookie value "sitzung-42" is the one the Moodle page handler below requires as
    // MoodleSession.
    server_.on(std::string(kApi) + "/moodle/cookie",
               testing::jsonReply(200, R"({"cookie":"sitzung-42"})"));
    // The avatar travels as base64 of the PNG bytes inside a JSON string.
    const std::string avatar = png(0x3573F9FF);
    server_.on(std::string(kApi) + "/moodle/avatar",
               testing::jsonReply(
                   200, "{\"avatar\":\"" +
                            base64Encode(std::vector<std::uint8_t>(avatar.begin(), avatar.end())) +
                            "\"}"));
    // One thumbnail per course; subtracting id << 8 lowers the blue byte by the id, e.g. id 7
    // gives 0xCC6633FF − 0x700 = 0xCC662CFF, so each course gets a distinct colour.
    for (int id : {7, 9, 11})
      server_.on(
          std::string(kApi) + "/moodle/thumbnail/" + std::to_string(id) + ".png",
          testing::reply(200, "image/png", png(0xCC6633FF - (static_cast<guint32>(id) << 8))));
    // The Moodle site: the course page only with the session cookie.
    server_.on("/moodle/course/view.php", [](const testing::RecordedRequest& r) {
      // Without a cookie header, or without this exact session pair, the reply is still status 200
      // but carries a sign-in prompt, so a missing cookie shows only in the page text.
      auto cookie = r.header("cookie");
      if (!cookie || cookie->find("MoodleSession=sitzung-42") == std::string::npos)
        return testing::reply(200, "text/html", "<html><body>Bitte anmelden</body></html>");
      return testing::reply(
          200, "text/html; charset=utf-8",
          "<html><head><meta charset=\"utf-8\"><title>Mathematik</title></head><body>"
          "<p>Angemeldet als Tim Kaiser</p><ul><li><a id=\"datei\" "
          "href=\"/moodle/pluginfile.php/7/Blatt.pdf\">Blatt.pdf</a></li></ul></body></html>");
    });
    // 4096 filler bytes sent as an attachment named Blatt.pdf; the inspector test checks both the
    // saved file name and its size.
    testing::CannedReply file = testing::reply(200, "application/pdf", std::string(4096, 'x'));
    file.headers.push_back({"Content-Disposition", "attachment; filename=\"Blatt.pdf\""});
    server_.on("/moodle/pluginfile.php/7/Blatt.pdf", file);
  }

  // The app's root object with the bundle's browser module, its view at "/"
  // (a plain page) in a window of `width`. The stored account signs in
  // through the start flow.
  void open(int width = 450) {
    // Without PENNALO_BUILD_DIR the bundle path is taken relative to the current directory.
    const char* build = std::getenv("PENNALO_BUILD_DIR");
    rootSettings_.browserModule =
        std::filesystem::path(build ? build : ".") / "bundle/lib/libpennalo_web_view.so";
    // The start screen is replaced by a plain page, so the stored account signs in through the
    // start flow without its real screen being built.
    launchApp(Peer::server, width, [](ScreenBuilders& screens) {
      screens.startScreen = [] { return plainPage("Start"); };
    });
  }

  // Waits until the user is logged in, the course fetch has finished (neither initial nor still
  // downloading) and the cookie has arrived; only then is the dashboard shown, so it builds with
  // its data present. The avatar is not awaited here.
  void signIn() {
    pennalo::testing::runLoopUntil([&] {
      return user().state()->is<UserLoggedIn>() && !courses().state()->is<MoodleCoursesInitial>() &&
             !courses().state()->is<MoodleCoursesDownloading>() &&
             cookie().state()->is<MoodleCookieDownloaded>();
    });
    // Replaces the start page with the dashboard route, then waits for the route and for pending
    // work to settle.
    root_->navigator().pushReplacement("/dashboard");
    waitForRoute("/dashboard");
    waitUntilQuiet();
  }

  // Shortcuts to the app's state holders that the tests poll.
  UserCubit& user() { return holder<UserCubit>(); }
  MoodleCoursesCubit& courses() { return holder<MoodleCoursesCubit>(); }
  MoodleCookieCubit& cookie() { return holder<MoodleCookieCubit>(); }
  MoodleAvatarCubit& avatar() { return holder<MoodleAvatarCubit>(); }
  MoodleLoadingCubit& loading() { return holder<MoodleLoadingCubit>(); }

  // Read by the courses handler on every request; see the constructor.
  testing::CannedReply coursesReply_;
};

TEST_F(MoodleUiTest, GridColumnsFollowTheWidth) {
  // Window width against expected column count, checked on the static function alone without a
  // window; 450 and 455 pin a boundary (2 against 3 columns).
  struct Row {
    int width, columns;
  } rows[] = {{450, 2}, {300, 1}, {165, 1}, {100, 1}, {1024, 6}, {455, 3}};
  for (const Row& r : rows)
    EXPECT_EQ(MoodleCoursesScreen::columnsFor(r.width), r.columns) << r.width;
}

// First of the window tests: WebKit, once mapped, stays in the process.
TEST_F(MoodleUiTest, InspectorOpensTheCourseSignedInAndOffersItsFiles) {
  // The browser module must stay unmapped through start-up and sign-in and be mapped only once the
  // inspector creates its web view.
  open(450);
  EXPECT_FALSE(platform::WebEngine::moduleMapped()) << "no browser before the inspector";
  signIn();
  EXPECT_FALSE(platform::WebEngine::moduleMapped()) << "signing in maps no browser";
  // Picks the dashboard card for course 7; cards without a course are skipped by the course()
  // check.
  DashboardMoodleCourseWidget* math = nullptr;
  for (auto* card : all<DashboardMoodleCourseWidget>(*root_))
    if (card->course() && card->course()->id() == 7) math = card;
  ASSERT_TRUE(math);
  math->clicked();
  waitForRoute("/moodle_inspektor");
  auto& inspector = screen<MoodleCourseInspectorScreen>();
  ASSERT_TRUE(inspector.browser());
  EXPECT_TRUE(showsText(inspector, "57% abgeschlossen"));
  // The web view is created asynchronously, so the test waits up to 30 s for it.
  pennalo::testing::runLoopUntil([&] { return inspector.browser()->webView() != nullptr; },
                                 std::chrono::seconds(30));
  EXPECT_TRUE(platform::WebEngine::moduleMapped());
  // The inspector is expected to start at the loopback server root plus the course path, not at
  // the moodle.example host given in viewUrl.
  const std::string root = "https://127.0.0.1:" + std::to_string(server_.port()) + "/";
  EXPECT_EQ(inspector.browser()->initialUrl(), root + "moodle/course/view.php?id=7");

  // The page shows the student's name: the session cookie reached it.
  // The page's text is asked for once the page has loaded, and again after
  // each answer without the name.
  struct Reading {
    // `asked` is set while a text request is outstanding or answered; `answer` holds the page text
    // once the script callback runs.
    bool asked = false;
    std::optional<std::string> answer;
  };
  // Shared so the script callback, which may run after this frame's lambda returns, still writes
  // into live memory.
  auto reading = std::make_shared<Reading>();
  pennalo::testing::runLoopUntil(
      "the page to show \"Angemeldet als Tim Kaiser\"",
      [&] {
        // An answer without the name resets both fields, so the text is requested again once the
        // view stops loading; this covers a read taken while the page was still the sign-in
        // prompt.
        if (reading->answer) {
          if (reading->answer->find("Angemeldet als Tim Kaiser") != std::string::npos) return true;
          *reading = {};
        }
        auto* view = inspector.browser()->webView();
        if (!reading->asked && !view->isLoading()) {
          reading->asked = true;
          view->evaluate("document.body ? document.body.innerText : ''",
                         [reading](std::string t) { reading->answer = std::move(t); });
        }
        return false;
      },
      std::chrono::seconds(30));
  // The engine's cookie store for the server root must hold exactly the one session cookie taken
  // from the cookie route.
  auto cookies = await(app_->webEngine().cookiesFor(root));
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0], (std::pair<std::string, std::string>{"MoodleSession", "sitzung-42"}));
  // The screenshot waits until the loading holder reports stopped and the loading card has faded
  // fully out.
  pennalo::testing::runLoopUntil([&] { return loading().state()->is<MoodleLoadingStopped>(); });
  pennalo::testing::runLoopUntil(
      [&] { return inspector.browser()->loadingCard().shownOpacity() == 0.0; });
  screenshot("moodle_inspector_450");

  // A file link: the dialog asks, "Downloaden" saves and opens it.
  inspector.browser()->webView()->runScript("document.getElementById('datei').click();");
  // Clicking the link fetches the attachment reply; the app answers with a dialog, and the test
  // waits for exactly one open dialog.
  pennalo::testing::runLoopUntil([&] { return root_->navigator().openDialogCount() == 1; },
                                 std::chrono::seconds(20));
  waitUntilQuiet();
  EXPECT_TRUE(showsText(*root_, "Möchtest du die Datei \"Blatt.pdf\" herunterladen?"));
  screenshot("moodle_download_dialog_450");
  Gtk::Button* download = findButton(*root_, "Downloaden");
  ASSERT_TRUE(download);
  download->clicked();
  // files_.opened records the paths the app asked to open; the first one must be the downloaded
  // Blatt.pdf with all 4096 bytes.
  pennalo::testing::runLoopUntil([&] { return !files_.opened.empty(); }, std::chrono::seconds(20));
  EXPECT_EQ(std::filesystem::path(files_.opened[0]).filename(), "Blatt.pdf");
  EXPECT_EQ(std::filesystem::file_size(files_.opened[0]), 4096u);
  // The dialog closes after the save, and only then is the success snack bar checked.
  pennalo::testing::runLoopUntil([&] { return root_->navigator().openDialogCount() == 0; });
  EXPECT_EQ(root_->navigator().snackBars().currentText(), "Download erfolgreich!");
}

TEST_F(MoodleUiTest, DashboardShowsTheCoursesAndTheAvatarAndTheGridOpens) {
  open(450);
  signIn();
  // signIn does not wait for the avatar, so the test waits for it here before searching the widget
  // tree.
  pennalo::testing::runLoopUntil([&] { return avatar().state()->is<MoodleAvatarDownloaded>(); });
  waitUntilQuiet();
  auto cards = all<DashboardMoodleCourseWidget>(*root_);
  ASSERT_EQ(cards.size(), 3u);
  // Sorted by course id so the checks do not depend on the order widgets are found in.
  std::sort(cards.begin(), cards.end(),
            [](auto* a, auto* b) { return a->course()->id() < b->course()->id(); });
  EXPECT_EQ(cards[0]->title().get_text(), "Mathematik 10b");
  // A light course colour gets the secondary icon colour, a dark one white.
  EXPECT_EQ(cards[1]->badge().iconColor(), ThemeManager::generateTheme().colorScheme.secondary);
  // cards[0] is course 7 with the dark #3573F9, cards[1] is course 9 with the light #FFE0A0.
  EXPECT_EQ(cards[0]->badge().iconColor(), Color(0xFFFFFFFF));
  pennalo::testing::runLoopUntil([&] { return cards[0]->picture().isLoaded(); });
  // Each card is allocated exactly its fixed width and height.
  EXPECT_EQ(cards[0]->get_allocated_width(), DashboardMoodleCourseWidget::kWidth);
  EXPECT_EQ(cards[0]->get_allocated_height(), DashboardMoodleCourseWidget::kHeight);
  bool avatarShown = false;
  // The avatar is located anywhere in the tree by its widget name "moodle-avatar".
  for (auto* w : all<Gtk::Widget>(*root_)) avatarShown |= w->get_name() == "moodle-avatar";
  EXPECT_TRUE(avatarShown);
  // The dashboard must yield nothing from unnamedControls.
  EXPECT_THAT(unnamedControls(*root_), IsEmpty());
  screenshot("moodle_dashboard_450");

  // The header opens the grid: three cards in two columns at 450.
  auto sections = all<DashboardMoodleCoursesWidget>(*root_);
  // Exactly one Moodle section; its header button opens the grid.
  ASSERT_EQ(sections.size(), 1u);
  sections[0]->header().button().clicked();
  waitForRoute("/moodle_courses");
  waitUntilQuiet();
  auto& screen = this->screen<MoodleCoursesScreen>();
  auto gridCards = all<DashboardMoodleCourseWidget>(screen);
  ASSERT_EQ(gridCards.size(), 3u);
  std::sort(gridCards.begin(), gridCards.end(),
            [](auto* a, auto* b) { return a->course()->id() < b->course()->id(); });
  // Card origins relative to the grid screen; with two columns at 450, cards 7 and 9 share a row
  // and card 11 starts the next row under card 7.
  int x0 = 0, x1 = 0, x2 = 0, y2 = 0, y0 = 0;
  gridCards[0]->translate_coordinates(screen, 0, 0, x0, y0);
  int y1 = 0;
  gridCards[1]->translate_coordinates(screen, 0, 0, x1, y1);
  gridCards[2]->translate_coordinates(screen, 0, 0, x2, y2);
  EXPECT_GT(x1, x0) << "second card in the second column";
  EXPECT_EQ(y1, y0);
  EXPECT_EQ(x2, x0) << "third card starts the second row";
  EXPECT_GT(y2, y0);
  EXPECT_TRUE(findButton(screen, "Moodle im Browser öffnen"));
  screenshot("moodle_courses_450");

  // Keyboard: the cards take the focus and Enter opens the inspector.
  gridCards[1]->grab_focus();
  // The card must accept focus for keyboard use.
  EXPECT_TRUE(gridCards[1]->is_focus());
  // Activating the focused card, as Enter does, opens the inspector for that card's course, here
  // course 9.
  gridCards[1]->activate();
  waitForRoute("/moodle_inspektor");
  auto& inspector = this->screen<MoodleCourseInspectorScreen>();
  // The wait below lets the web view finish coming up before the fixture is torn down.
  EXPECT_EQ(inspector.course()->id(), 9);
  // The browser has come up before the test ends (the engine stays loaded).
  pennalo::testing::runLoopUntil(
      [&] { return inspector.browser() && inspector.browser()->webView(); },
      std::chrono::seconds(30));
}

TEST_F(MoodleUiTest, MissingCredentialsLeadToTheCredentialsForm) {
  // Set before open() so the first course fetch already gets the 403 with
  // missing_moodle_credentials.
  coursesReply_ = testing::jsonReply(403, R"({"missing_moodle_credentials":true})");
  open(450);
  signIn();
  auto cards = all<DashboardMoodleCourseWidget>(*root_);
  // Instead of courses, the dashboard shows a single card with no course, titled "Anmeldedaten".
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_FALSE(cards[0]->course());
  EXPECT_EQ(cards[0]->title().get_text(), "Anmeldedaten");
  screenshot("moodle_dashboard_credentials_card");
  // The section header leads to the credentials too.
  all<DashboardMoodleCoursesWidget>(*root_)[0]->header().button().clicked();
  waitForRoute("/moodle_credentials");
  auto& form = screen<MoodleCredentialsScreen>();
  // The username is prefilled from the stored account and cannot be edited.
  EXPECT_EQ(form.usernameField().get_text(), "tim");
  EXPECT_FALSE(form.usernameField().get_editable());
  Gtk::Button* save = findButton(form, "Speichern");
  ASSERT_TRUE(save);
  // With an empty password, Save is disabled; one character is enough to enable it.
  EXPECT_FALSE(save->get_sensitive());
  form.passwordField().set_text("m");
  waitUntilQuiet();
  // The button is looked up again after the form settles rather than reusing the earlier pointer.
  save = findButton(form, "Speichern");
  ASSERT_TRUE(save);
  EXPECT_TRUE(save->get_sensitive());
  EXPECT_THAT(unnamedControls(form), IsEmpty());
  screenshot("moodle_credentials_450");
  // Saving posts to the login route, whose handler switches the courses reply to one course; the
  // dashboard then shows the success snack bar and a card with a course.
  save->clicked();
  waitForRoute("/dashboard");
  pennalo::testing::runLoopUntil(
      [&] { return root_->navigator().snackBars().currentText() == "Moodle-Login erfolgreich!"; });
  pennalo::testing::runLoopUntil([&] {
    auto now = all<DashboardMoodleCourseWidget>(*root_);
    return now.size() == 1 && now[0]->course().has_value();
  });
}

}  // namespace
}  // namespace pennalo::journey
