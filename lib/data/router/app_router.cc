#include "data/router/app_router.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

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
  result.available = static_cast<bool>(builder);
  result.builder = [screen, builder = std::move(builder)]() -> toolkit::Page {
    if (!builder) throw std::logic_error("no screen plugged in for route " + screen);
    return builder();
  };
  return result;
}

toolkit::PageRoute route(const std::string& name, ScreenBuilders::Builder builder) {
  return route(std::optional<std::string>(name), name, std::move(builder));
}

}  // namespace

AppRouter::AppRouter(ScreenBuilders builders) : builders_(std::move(builders)) {}

toolkit::PageRoute AppRouter::onGenerateRoute(const toolkit::RouteSettings& settings) const {
  const std::string& name = settings.name;
  const ScreenBuilders& b = builders_;

  if (name == "/") return route(name, b.startScreen);
  if (name == "/login") return route(name, b.loginScreen);
  if (name == "/intro") return route(name, b.introScreen);
  if (name == "/dashboard") return route(name, b.dashboardWrapperScreen);
  if (name == "/untis") return route(name, b.untisLoginScreen);
  if (name == "/stundenplan") return route(name, b.stundenplanScreen);
  if (name == "/vertretungsplan") return route(name, b.vertretungsplanScreen);
  if (name == "/account") return route(name, b.accountScreen);
  if (name == "/account/add") return route(name, b.addeAccountScreen);
  if (name == "/ueber") return route(name, b.ueberScreen);
  if (name == "/termine/klassenarbeiten" || name == "/termine/") {
    bool klassenarbeiten = name == "/termine/klassenarbeiten";
    auto termine = b.termineScreen;
    return route(name, termine ? ScreenBuilders::Builder([termine, klassenarbeiten] {
                   return termine(klassenarbeiten);
                 })
                               : nullptr);
  }
  if (name == "/termine/ferien") return route(name, b.ferienScreen);
  if (name == "/legacy_migration") return route(name, b.legacyMigrationScreen);
  if (name == "/entwicklungsstand") return route(name, b.entwicklungsstandScreen);
  if (name == "/einstellungen") return route(name, b.settingsScreen);
  if (name == "/moodle_courses") return route(name, b.moodleCoursesScreen);
  if (name == "/moodle_credentials") return route(name, b.moodleCredentialsScreen);
  if (name == "/moodle_inspektor") {
    auto inspector = b.moodleCourseInspectorScreen;
    // The arguments are handed over only when the page is built.
    std::any arguments = settings.arguments;
    return route(name, inspector ? ScreenBuilders::Builder(
                                       [inspector, arguments] { return inspector(arguments); })
                                 : nullptr);
  }

  return route(std::nullopt, "/", b.startScreen);
}

}  // namespace pennalo
