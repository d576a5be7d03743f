// The route names of the app, shared by the route table, the drawer and the
// screens: a name mistyped in code fails to compile instead of opening the
// start screen.
#pragma once

namespace pennalo::routes {

inline constexpr char kStart[] = "/";
inline constexpr char kLogin[] = "/login";
inline constexpr char kIntro[] = "/intro";
inline constexpr char kDashboard[] = "/dashboard";
inline constexpr char kUntis[] = "/untis";
inline constexpr char kStundenplan[] = "/stundenplan";
inline constexpr char kVertretungsplan[] = "/vertretungsplan";
inline constexpr char kAccount[] = "/account";
inline constexpr char kAccountAdd[] = "/account/add";
inline constexpr char kUeber[] = "/ueber";
inline constexpr char kKlassenarbeiten[] = "/termine/klassenarbeiten";
inline constexpr char kTermine[] = "/termine/";
inline constexpr char kFerien[] = "/termine/ferien";
inline constexpr char kLegacyMigration[] = "/legacy_migration";
inline constexpr char kEntwicklungsstand[] = "/entwicklungsstand";
inline constexpr char kEinstellungen[] = "/einstellungen";
inline constexpr char kMoodleCourses[] = "/moodle_courses";
inline constexpr char kMoodleCredentials[] = "/moodle_credentials";
inline constexpr char kMoodleInspektor[] = "/moodle_inspektor";

}  // namespace pennalo::routes
