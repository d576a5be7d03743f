// The route table: exact name comparison, the nameless fallback, and when
// the arguments of "/moodle_inspektor" are read.
#include "data/router/app_router.h"

#include <gtest/gtest.h>
#include <gtkmm/widget.h>

#include <optional>
#include <string>
#include <vector>

namespace pennalo {
namespace {

// Stands in for every screen of ScreenBuilders and records, per Recorder, the labels of the
// screens built in call order, the last flag given to the Termine builder and the last argument
// given to the inspector builder. Each builder captures this, so the Recorder must outlive every
// route made from it.
struct Recorder {
  std::vector<std::string> built;
  // Stays empty until the Termine builder runs, so a test can tell "never built" from "built with
  // false".
  std::optional<bool> klassenarbeiten;
  // Overwritten at each inspector build; an empty std::any after a build means the route passed no
  // argument.
  std::any inspectorCourse;
  // Counts inspector builds, which inspectorCourse alone cannot show because it is overwritten
  // each time.
  int inspectorBuilds = 0;

  ScreenBuilders::Builder screen(std::string label) {
    return [this, label] {
      built.push_back(label);
      return toolkit::Page();
    };
  }

  // Plugs in a builder for every route the table below expects; the Termine and inspector builders
  // get their own lambdas because they take an argument.
  ScreenBuilders builders() {
    ScreenBuilders b;
    b.startScreen = screen("StartScreen");
    b.loginScreen = screen("LoginScreen");
    b.introScreen = screen("IntroScreen");
    b.dashboardWrapperScreen = screen("DashboardWrapperScreen");
    b.untisLoginScreen = screen("UntisLoginScreen");
    b.stundenplanScreen = screen("StundenplanScreen");
    b.vertretungsplanScreen = screen("VertretungsplanScreen");
    b.accountScreen = screen("AccountScreen");
    b.addeAccountScreen = screen("AddeAccountScreen");
    b.ueberScreen = screen("UeberScreen");
    // Records both the label and the flag, so one build can be checked for which screen ran and
    // for which kind it ran.
    b.termineScreen = [this](bool k) {
      built.push_back("TermineScreen");
      klassenarbeiten = k;
      return toolkit::Page();
    };
    b.ferienScreen = screen("FerienScreen");
    b.legacyMigrationScreen = screen("LegacyMigrationScreen");
    b.entwicklungsstandScreen = screen("EntwicklungsstandScreen");
    b.settingsScreen = screen("SettingsScreen");
    b.moodleCoursesScreen = screen("MoodleCoursesScreen");
    b.moodleCredentialsScreen = screen("MoodleCredentialsScreen");
    b.moodleCourseInspectorScreen = [this](const std::any& course) {
      built.push_back("MoodleCourseInspectorScreen");
      inspectorCourse = course;
      ++inspectorBuilds;
      return toolkit::Page();
    };
    return b;
  }
};

// One case of the route table: the requested path, the name the route should carry, and the label
// of the screen its builder must produce.
struct Row {
  std::string requested;
  std::optional<std::string> routeName;  // none: the nameless fallback
  std::string screen;
};

TEST(AppRouterTest, ComparesNamesExactlyAndFallsBackToStartScreen) {
  const std::vector<Row> rows = {
      {"/", "/", "StartScreen"},
      {"/login", "/login", "LoginScreen"},
      {"/intro", "/intro", "IntroScreen"},
      {"/dashboard", "/dashboard", "DashboardWrapperScreen"},
      {"/untis", "/untis", "UntisLoginScreen"},
      {"/stundenplan", "/stundenplan", "StundenplanScreen"},
      {"/vertretungsplan", "/vertretungsplan", "VertretungsplanScreen"},
      {"/account", "/account", "AccountScreen"},
      {"/account/add", "/account/add", "AddeAccountScreen"},
      {"/ueber", "/ueber", "UeberScreen"},
      {"/termine/klassenarbeiten", "/termine/klassenarbeiten", "TermineScreen"},
      {"/termine/", "/termine/", "TermineScreen"},
      {"/termine/ferien", "/termine/ferien", "FerienScreen"},
      {"/legacy_migration", "/legacy_migration", "LegacyMigrationScreen"},
      {"/entwicklungsstand", "/entwicklungsstand", "EntwicklungsstandScreen"},
      {"/einstellungen", "/einstellungen", "SettingsScreen"},
      {"/moodle_courses", "/moodle_courses", "MoodleCoursesScreen"},
      {"/moodle_credentials", "/moodle_credentials", "MoodleCredentialsScreen"},
      {"/moodle_inspektor", "/moodle_inspektor", "MoodleCourseInspectorScreen"},
      // Trailing slashes, case and unknown names count as different routes.
      {"/termine", std::nullopt, "StartScreen"},
      {"/Dashboard", std::nullopt, "StartScreen"},
      {"/login/", std::nullopt, "StartScreen"},
      {"/termine/Ferien", std::nullopt, "StartScreen"},
      {"", std::nullopt, "StartScreen"},
      {"dashboard", std::nullopt, "StartScreen"},
      {"/gibt_es_nicht", std::nullopt, "StartScreen"},
  };
  // Each row gets a fresh Recorder and router, so built holds only that row's screen; SCOPED_TRACE
  // names the path when a row fails.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.requested);
    Recorder recorder;
    AppRouter router(recorder.builders());
    // The second field carries the route's arguments and is empty here.
    toolkit::PageRoute route = router.onGenerateRoute({row.requested, {}});
    EXPECT_EQ(route.name, row.routeName);
    EXPECT_TRUE(recorder.built.empty()) << "screens are built only with their page";
    ASSERT_TRUE(route.builder);
    // A single build must produce exactly one label. For example, "/termine" without a trailing
    // slash gets no name and builds StartScreen.
    route.builder();
    EXPECT_EQ(recorder.built, std::vector<std::string>{row.screen});
  }
}

TEST(AppRouterTest, TermineRoutesPassTheirKind) {
  Recorder recorder;
  AppRouter router(recorder.builders());
  // "/termine/klassenarbeiten" must hand true to the builder, and "/termine/" must hand false,
  // with the same builder behind both.
  router.onGenerateRoute({"/termine/klassenarbeiten", {}}).builder();
  EXPECT_EQ(recorder.klassenarbeiten, true);
  router.onGenerateRoute({"/termine/", {}}).builder();
  EXPECT_EQ(recorder.klassenarbeiten, false);
}

TEST(AppRouterTest, InspectorReadsItsArgumentsWhenBuiltAndAcceptsNone) {
  Recorder recorder;
  AppRouter router(recorder.builders());

  // The argument is a std::string wrapped in std::any, and the builder is not run yet, so the
  // count stays 0.
  toolkit::PageRoute withCourse = router.onGenerateRoute({"/moodle_inspektor", std::string("K42")});
  EXPECT_EQ(recorder.inspectorBuilds, 0);
  withCourse.builder();
  EXPECT_EQ(std::any_cast<std::string>(recorder.inspectorCourse), "K42");

  // A second build with no argument raises the count to 2 and empties inspectorCourse. So the
  // argument is read at every build, not kept from the earlier one.
  router.onGenerateRoute({"/moodle_inspektor", {}}).builder();
  EXPECT_EQ(recorder.inspectorBuilds, 2);
  EXPECT_FALSE(recorder.inspectorCourse.has_value());

  // Other routes ignore arguments.
  router.onGenerateRoute({"/dashboard", std::string("ignored")}).builder();
  EXPECT_EQ(recorder.built.back(), "DashboardWrapperScreen");
}

// Two routes to the same name build two separate screens, one per builder call.
TEST(AppRouterTest, EveryOpeningBuildsANewScreen) {
  Recorder recorder;
  AppRouter router(recorder.builders());
  toolkit::PageRoute route = router.onGenerateRoute({"/login", {}});
  route.builder();
  router.onGenerateRoute({"/login", {}}).builder();
  EXPECT_EQ(recorder.built, (std::vector<std::string>{"LoginScreen", "LoginScreen"}));
}

// With no builders at all, generating a route still works and keeps its name; only calling the
// builder throws std::logic_error.
TEST(AppRouterTest, ScreenNotPluggedInFailsOnlyWhenBuilt) {
  AppRouter router(ScreenBuilders{});
  toolkit::PageRoute route = router.onGenerateRoute({"/ueber", {}});
  EXPECT_EQ(route.name, "/ueber");
  EXPECT_THROW(route.builder(), std::logic_error);
  EXPECT_THROW(router.onGenerateRoute({"/moodle_inspektor", {}}).builder(), std::logic_error);
  // Menus can tell before building: unplugged routes are not available.
  EXPECT_FALSE(route.available);
  // Builders that take an argument count as unplugged in the same way.
  EXPECT_FALSE(router.onGenerateRoute({"/termine/", {}}).available);
  EXPECT_FALSE(router.onGenerateRoute({"/moodle_inspektor", {}}).available);

  // Only two builders are plugged in, so "/stundenplan" stays unavailable while the plugged routes
  // become available.
  ScreenBuilders plugged;
  plugged.ueberScreen = [] { return toolkit::Page(); };
  plugged.termineScreen = [](bool) { return toolkit::Page(); };
  AppRouter withScreens(std::move(plugged));
  EXPECT_TRUE(withScreens.onGenerateRoute({"/ueber", {}}).available);
  EXPECT_TRUE(withScreens.onGenerateRoute({"/termine/klassenarbeiten", {}}).available);
  EXPECT_FALSE(withScreens.onGenerateRoute({"/stundenplan", {}}).available);
}

}  // namespace
}  // namespace pennalo
