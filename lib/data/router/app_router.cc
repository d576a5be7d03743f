/*
 * Turns a route name into a toolkit::PageRoute whose builder calls the matching screen builder
 * from the ScreenBuilders kept at construction. onGenerateRoute compares the name with each route
 * constant in turn. The helper route() wraps every builder, so a missing builder throws
 * std::logic_error only when its page is built, while `available` already tells whether it was
 * supplied.
 */
#include "data/router/app_router.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "data/router/route_names.h"

namespace pennalo {

namespace {

// Wraps a screen builder so that a screen nobody plugged in fails when its
// page is built (a programming fault), not when the route is generated.
// `name` is the route name the page carries; `screen` names the route in the
// error of a missing builder.
toolkit::PageRoute route(std::optional<std::string> name, const std::string& screen,
                         ScreenBuilders::Builder builder) {
  toolkit::PageRoute result;
  result.name = std::move(name);
  // Set from whether the builder was supplied, so the route can be checked before any page is
  // built.
  result.available = static_cast<bool>(builder);
  // `screen` is copied into the closure because the referenced string may be gone by the time the
  // page is built.
  result.builder = [screen, builder = std::move(builder)]() -> toolkit::Page {
    if (!builder) throw std::logic_error("no screen plugged in for route " + screen);
    return builder();
  };
  return result;
}

toolkit::PageRoute route(const std::string& name, ScreenBuilders::Builder builder) {
  // For every named route, the route name also serves as the name in the missing-builder error.
  return route(std::optional<std::string>(name), name, std::move(builder));
}

}  // namespace

AppRouter::AppRouter(ScreenBuilders builders) : builders_(std::move(builders)) {}

toolkit::PageRoute AppRouter::onGenerateRoute(const toolkit::RouteSettings& settings) const {
  const std::string& name = settings.name;
  const ScreenBuilders& b = builders_;

  if (name == routes::kStart) return route(name, b.startScreen);
  if (name == routes::kLogin) return route(name, b.loginScreen);
  if (name == routes::kIntro) return route(name, b.introScreen);
  if (name == routes::kDashboard) return route(name, b.dashboardWrapperScreen);
  if (name == routes::kUntis) return route(name, b.untisLoginScreen);
  if (name == routes::kStundenplan) return route(name, b.stundenplanScreen);
  if (name == routes::kVertretungsplan) return route(name, b.vertretungsplanScreen);
  if (name == routes::kAccount) return route(name, b.accountScreen);
  if (name == routes::kAccountAdd) return route(name, b.addeAccountScreen);
  if (name == routes::kUeber) return route(name, b.ueberScreen);
  // Both names share termineScreen; the flag records which one matched, so
  // "/termine/klassenarbeiten" builds termineScreen(true) and "/termine/" builds
  // termineScreen(false).
  if (name == routes::kKlassenarbeiten || name == routes::kTermine) {
    bool klassenarbeiten = name == routes::kKlassenarbeiten;
    auto termine = b.termineScreen;
    // An empty termineScreen stays empty, so route() marks the route unavailable instead of
    // wrapping a call that would fail.
    return route(name, termine ? ScreenBuilders::Builder([termine, klassenarbeiten] {
                   return termine(klassenarbeiten);
                 })
                               : nullptr);
  }
  if (name == routes::kFerien) return route(name, b.ferienScreen);
  if (name == routes::kLegacyMigration) return route(name, b.legacyMigrationScreen);
  if (name == routes::kEntwicklungsstand) return route(name, b.entwicklungsstandScreen);
  if (name == routes::kEinstellungen) return route(name, b.settingsScreen);
  if (name == routes::kMoodleCourses) return route(name, b.moodleCoursesScreen);
  if (name == routes::kMoodleCredentials) return route(name, b.moodleCredentialsScreen);
  if (name == routes::kMoodleInspektor) {
    auto inspector = b.moodleCourseInspectorScreen;
    // The arguments are handed over only when the page is built.
    std::any arguments = settings.arguments;
    // The closure holds its own copy of the arguments, so the page gets them even after `settings`
    // is gone.
    return route(name, inspector ? ScreenBuilders::Builder(
                                       [inspector, arguments] { return inspector(arguments); })
                                 : nullptr);
  }

  // The fallback route has no name, but a missing start builder is still reported under
  // routes::kStart.
  return route(std::nullopt, routes::kStart, b.startScreen);
}

}  // namespace pennalo
