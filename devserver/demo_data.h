// The demo school: reference data (subjects, teachers, rooms, bell times), the
// demo accounts with their week, Moodle courses and legacy tokens, and the
// builders of the API's reply bodies. Every date is computed from the
// DemoCalendar, so the data always looks current.
//
// The credentials here are published demo fixtures (README "Demo accounts"),
// not secrets of any deployment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo_calendar.h"
#include "http_util.h"

namespace pennalo::devserver {

struct Subject {
  int id;
  std::string name;  // short name, as the substitution plan writes it
  std::string longName;
  std::string colorHex;  // "#RRGGBB"
};

struct Teacher {
  int id;
  std::string name;  // short name
  std::string lastName;
};

struct Room {
  int id;
  std::string name;
  std::string longName;
};

struct Lesson {
  unsigned weekday;  // 1 = Monday … 5 = Friday
  int stunde;        // 1-based lesson number
  const Subject* subject;
  const Teacher* teacher;
  const Room* room;
};

struct Course {
  int id;
  std::string fullName;
  std::string shortName;
  const Subject* subject;
  std::string colorHex;  // as sent ("#rrggbb" in either case)
  int progress;
};

struct ClassTest {
  const Subject* subject;
  int offsetDays;  // from today, moved to the next school day
  std::string label;
};

struct DemoAccount {
  std::string username;
  std::string password;        // intranet password (registration)
  std::string untisPassword;   // Untis sign-in
  std::string moodlePassword;  // Moodle sign-in
  std::string name;
  int classId;
  std::string className;
  bool untisLinkedAtStart;
  bool moodleLinkedAtStart;
  std::optional<std::string> message;  // server message (Part of the account object)
  bool sendsMessageKey;                // false: the key "message" is left out
  std::vector<Lesson> week;
  std::vector<const Subject*> personalSubjects;
  std::vector<const Subject*> otherCourseSubjects;  // plan entries the filter hides
  std::vector<Course> courses;
  std::vector<ClassTest> classTests;
  std::vector<std::string> legacyTokens;
  std::string what;  // one line for the README and --help
};

struct Period {
  int start;  // minutes after midnight
  int end;
};

const std::vector<DemoAccount>& demoAccounts();
// Exact (case-sensitive) user name match, or nullptr.
const DemoAccount* findAccount(std::string_view username);
const DemoAccount* accountForLegacyToken(std::string_view token);
// A course of any demo account, or nullptr.
const Course* findCourse(int id);
const Subject* findSubjectByName(std::string_view name);
// Bell times of lesson 1…12; throws std::out_of_range otherwise.
const Period& period(int stunde);
// The lessons of one weekday, sorted by lesson number.
std::vector<const Lesson*> lessonsOn(const DemoAccount& account, unsigned weekday);

// Reply bodies.
Json accountJson(const DemoAccount& account, bool untisRequired, const DemoCalendar& calendar);
Json timetableJson(const DemoAccount& account, const DemoCalendar& calendar);
Json substitutionPlanJson(const DemoAccount& account, const DemoCalendar& calendar);
Json eventsJson(const DemoAccount& account, const DemoCalendar& calendar);
// `moodleBaseUrl`: the Moodle stand-in's root, e.g. "https://127.0.0.1:47444".
Json coursesJson(const DemoAccount& account, const DemoCalendar& calendar,
                 const std::string& moodleBaseUrl);
std::string courseViewUrl(const std::string& moodleBaseUrl, int courseId);

}  // namespace pennalo::devserver
