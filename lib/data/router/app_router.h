// The route table of the app: turns a route name into a page route.
//
// The table of names is fixed here; the screens themselves are supplied by
// the composition root through ScreenBuilders (one builder per screen), so
// each feature plugs its screen in without touching the table. A builder
// that was not supplied makes the page build fail with std::logic_error,
// which the navigator's error boundary reports.
#pragma once

#include <any>
#include <functional>

#include "toolkit/route.h"

namespace pennalo {

// One builder per screen of the table. Each runs when the navigator builds
// the page, so "a new screen at every opening" holds for every route.
struct ScreenBuilders {
  using Builder = std::function<toolkit::Page()>;

  Builder startScreen;
  Builder loginScreen;
  Builder introScreen;
  Builder dashboardWrapperScreen;
  Builder untisLoginScreen;
  Builder stundenplanScreen;
  Builder vertretungsplanScreen;
  Builder accountScreen;
  Builder addeAccountScreen;
  Builder ueberScreen;
  // "/termine/klassenarbeiten" (true) and "/termine/" (false). The builder
  // supplies the shared device-calendar service itself.
  std::function<toolkit::Page(bool klassenarbeiten)> termineScreen;
  Builder ferienScreen;
  Builder legacyMigrationScreen;
  Builder entwicklungsstandScreen;
  Builder settingsScreen;
  Builder moodleCoursesScreen;
  Builder moodleCredentialsScreen;
  // The request's arguments, unread until the page is built: a MoodleCourse
  // or empty.
  std::function<toolkit::Page(const std::any& course)> moodleCourseInspectorScreen;
};

class AppRouter {
 public:
  explicit AppRouter(ScreenBuilders builders);

  // Compares settings.name exactly (case and slashes count) with the table
  // in order; the first equal name decides. Any other name gives a page
  // route without a name that builds the start screen.
  toolkit::PageRoute onGenerateRoute(const toolkit::RouteSettings& settings) const;

 private:
  ScreenBuilders builders_;
};

}  // namespace pennalo
