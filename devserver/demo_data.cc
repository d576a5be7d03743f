/*
 * Holds a fixed demo school (subjects, teachers, rooms and three student accounts) and renders
 * each account's JSON for the account itself, the timetable, the substitution plan, events and
 * Moodle courses. The tables are function-local statics built on first use. Lessons and accounts
 * hold pointers into them, and these stay valid for the life of the program. All date-dependent
 * output comes from a DemoCalendar, so the data moves along with today. Public lookups scan
 * linearly and return null on a miss, while the internal byName throws, because a miss there means
 * the built-in tables do not agree with each other.
 */
#include "demo_data.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>

#include "drawing.h"

namespace pennalo::devserver {
namespace {

using std::chrono::days;

// Each entry is id, short name, long name and color. The vector is static and const, so the
// pointers that Lesson and account data take into it never move.
const std::vector<Subject>& subjects() {
  static const std::vector<Subject> kSubjects = {
      {1, "M", "Mathematik", "#1E88E5"},
      {2, "D", "Deutsch", "#FDD835"},
      {3, "E", "Englisch", "#E53935"},
      {4, "F", "Französisch", "#3949AB"},
      {5, "L", "Latein", "#546E7A"},
      {6, "PH", "Physik", "#8E24AA"},
      {7, "CH", "Chemie", "#00ACC1"},
      {8, "BIO", "Biologie", "#43A047"},
      {9, "INF", "Informatik", "#00897B"},
      {10, "GE", "Geschichte", "#6D4C41"},
      {11, "EK", "Erdkunde", "#7CB342"},
      {12, "GK", "Gemeinschaftskunde", "#5E35B1"},
      {13, "REV", "Evangelische Religion", "#8D6E63"},
      {14, "ETH", "Ethik", "#FFB300"},
      {15, "SP", "Sport", "#F4511E"},
      {16, "KU", "Kunst", "#D81B60"},
      {17, "MU", "Musik", "#C0CA33"},
  };
  return kSubjects;
}

const std::vector<Teacher>& teachers() {
  static const std::vector<Teacher> kTeachers = {
      {1, "BER", "Bergmann"},   {2, "HOF", "Hofmann"},     {3, "KLE", "Klein"},
      {4, "LAN", "Lange"},      {5, "MEY", "Meyer"},       {6, "NEU", "Neumann"},
      {7, "RIC", "Richter"},    {8, "SCH", "Schulz"},      {9, "WAG", "Wagner"},
      {10, "WOL", "Wolf"},      {11, "ZIM", "Zimmermann"}, {12, "KRA", "Krause"},
      {13, "FRI", "Friedrich"}, {14, "HAR", "Hartmann"},
  };
  return kTeachers;
}

const std::vector<Room>& rooms() {
  static const std::vector<Room> kRooms = {
      {1, "A101", "Altbau 101"},  {2, "A104", "Altbau 104"},   {3, "A203", "Altbau 203"},
      {4, "B201", "Neubau 201"},  {5, "B204", "Neubau 204"},   {6, "PH1", "Physiksaal 1"},
      {7, "CH2", "Chemiesaal 2"}, {8, "BIO1", "Biologiesaal"}, {9, "INF1", "Informatikraum 1"},
      {10, "KU1", "Kunstraum"},   {11, "MU1", "Musiksaal"},    {12, "TH1", "Turnhalle"},
      {13, "AULA", "Aula"},
  };
  return kRooms;
}

// A linear search on the `name` field, where the first match wins. It throws std::logic_error
// because callers pass only literals from this file.
template <typename T>
const T& byName(const std::vector<T>& list, std::string_view name) {
  for (const T& item : list)
    if (item.name == name) return item;
  throw std::logic_error("demo data names an unknown entry: " + std::string(name));
}

// Looks up by short name, such as "M", and not by the long name.
const Subject* subject(std::string_view name) { return &byName(subjects(), name); }

// Who teaches a subject in which room, for one class.
struct Assignment {
  const char* subject;
  const char* teacher;
  const char* room;
};

// Builds a week from five day strings of subject short names per lesson
// ("-" for a free lesson), with the class's teacher and room per subject.
std::vector<Lesson> buildWeek(const std::vector<Assignment>& assignments,
                              const std::vector<std::string>& dayPlans) {
  std::vector<Lesson> week;
  // `wd` is 1-based so that it matches the ISO weekday (1 = Monday) stored in each Lesson, while
  // dayPlans is indexed from 0.
  for (unsigned wd = 1; wd <= dayPlans.size(); ++wd) {
    std::istringstream in(dayPlans[wd - 1]);
    std::string token;
    for (int stunde = 1; in >> token; ++stunde) {
      // `continue` still runs the loop's ++stunde, so a free lesson keeps its slot: in "D D PH PH
      // SP SP - INF INF" the INF lessons land on Stunde 8 and 9.
      if (token == "-") continue;
      auto it = std::find_if(assignments.begin(), assignments.end(),
                             [&](const Assignment& a) { return token == a.subject; });
      // Every token in the plan needs a matching assignment; the first assignment with that
      // subject decides the teacher and room.
      if (it == assignments.end()) throw std::logic_error("no assignment for " + token);
      week.push_back({wd, stunde, subject(it->subject), &byName(teachers(), it->teacher),
                      &byName(rooms(), it->room)});
    }
  }
  return week;
}

// Removes duplicate subject pointers while keeping their first appearance, then orders the result
// by subject id, so the result does not depend on the order of the week.
std::vector<const Subject*> subjectsOf(const std::vector<Lesson>& week) {
  std::vector<const Subject*> out;
  for (const Lesson& l : week)
    if (std::find(out.begin(), out.end(), l.subject) == out.end()) out.push_back(l.subject);
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id < b->id; });
  return out;
}

// The accounts differ in class, in whether Untis and Moodle are linked at start, and in how the
// message key is sent (a string, null, or absent). The `what` field describes the case each one
// shows.
std::vector<DemoAccount> buildAccounts() {
  std::vector<DemoAccount> accounts;

  DemoAccount lena;
  lena.username = "lena.berger";
  lena.password = "pennalo-demo";
  lena.untisPassword = "untis-demo";
  lena.moodlePassword = "moodle-demo";
  lena.name = "Lena Marie Berger";
  lena.classId = 111;
  lena.className = "JS1";
  lena.untisLinkedAtStart = true;
  lena.moodleLinkedAtStart = false;
  lena.message = "Willkommen in der Pennalo-Demo! Alle Daten hier sind Beispieldaten.";
  lena.sendsMessageKey = true;
  lena.week = buildWeek({{"M", "BER", "A203"},
                         {"D", "HOF", "A101"},
                         {"E", "KLE", "A104"},
                         {"F", "LAN", "B201"},
                         {"PH", "MEY", "PH1"},
                         {"INF", "NEU", "INF1"},
                         {"GE", "RIC", "B204"},
                         {"ETH", "SCH", "A101"},
                         {"SP", "WAG", "TH1"}},
                        {"M M E E GE GE", "D D PH PH SP SP - INF INF", "E E M M ETH ETH",
                         "PH PH D D GE - F F", "F F M M D E"});
  lena.personalSubjects = subjectsOf(lena.week);
  // Only this account gets other-course subjects. dayEntries draws its entries for courses the
  // student does not take from them, and for accounts without any those entries are left out.
  lena.otherCourseSubjects = {subject("BIO"), subject("KU"), subject("CH"), subject("MU")};
  // The last value ranges from 0 to 100 across these courses and is sent as "progress" in
  // coursesJson.
  lena.courses = {{101, "Mathematik JS1 (Bergmann)", "M-JS1", subject("M"), "#1e88e5", 57},
                  {102, "Physik JS1 (Meyer)", "PH-JS1", subject("PH"), "#8E24AA", 12},
                  {103, "Informatik JS1 (Neumann)", "INF-JS1", subject("INF"), "#00897B", 100},
                  {104, "Englisch JS1 (Klein)", "E-JS1", subject("E"), "#E53935", 0},
                  {105, "Deutsch JS1 (Hofmann)", "D-JS1", subject("D"), "#FDD835", 83}};
  // The number is an offset in days from today, where negative means past. eventsJson moves the
  // result ahead to the next school day.
  lena.classTests = {
      {subject("M"), 3, "Klausur"}, {subject("E"), 10, "Klausur"}, {subject("PH"), -6, "Klausur"}};
  lena.legacyTokens = {"pennalo-v2-lena-demo"};
  lena.what =
      "Jahrgangsstufe JS1: Fächerfilter im Vertretungsplan, Servernachricht, "
      "Moodle-Anmeldung (noch keine Moodle-Anmeldedaten gespeichert)";
  accounts.push_back(std::move(lena));

  DemoAccount tim;
  tim.username = "tim.kaiser";
  tim.password = "pennalo-demo";
  tim.untisPassword = "untis-demo";
  tim.moodlePassword = "moodle-demo";
  tim.name = "Tim Kaiser";
  tim.classId = 210;
  tim.className = "10b";
  tim.untisLinkedAtStart = true;
  tim.moodleLinkedAtStart = true;
  tim.sendsMessageKey = true;  // "message": null
  tim.week = buildWeek({{"M", "KRA", "A104"},
                        {"D", "HOF", "A101"},
                        {"E", "KLE", "A104"},
                        {"F", "LAN", "B201"},
                        {"BIO", "FRI", "BIO1"},
                        {"CH", "HAR", "CH2"},
                        {"GE", "RIC", "B204"},
                        {"EK", "ZIM", "B204"},
                        {"SP", "WAG", "TH1"},
                        {"MU", "WOL", "MU1"},
                        {"REV", "SCH", "A203"},
                        {"GK", "BER", "A203"}},
                       {"D D M M BIO EK", "E E F F SP SP GE", "M M CH CH D REV",
                        "F E BIO BIO MU MU GK", "M D E GE CH EK"});
  tim.personalSubjects = subjectsOf(tim.week);
  tim.courses = {{201, "Mathematik 10b", "M-10b", subject("M"), "#1E88E5", 34},
                 {202, "Biologie 10b", "BIO-10b", subject("BIO"), "#43A047", 68},
                 {203, "Französisch 10b", "F-10b", subject("F"), "#3949AB", 90},
                 {204, "Geschichte 10b", "GE-10b", subject("GE"), "#6D4C41", 15}};
  tim.classTests = {{subject("D"), 2, "Klassenarbeit"},
                    {subject("F"), 9, "Klassenarbeit"},
                    {subject("E"), -4, "Vokabeltest"}};
  tim.legacyTokens = {"pennalo-v2-tim-demo"};
  tim.what = "Klasse 10b: voller Vertretungsplan ohne Filter, Moodle-Kurse sofort verfügbar";
  accounts.push_back(std::move(tim));

  DemoAccount mia;
  mia.username = "mia.vogel";
  mia.password = "pennalo-demo";
  mia.untisPassword = "untis-demo";
  mia.moodlePassword = "moodle-demo";
  mia.name = "Mia Vogel";
  mia.classId = 308;
  mia.className = "8c";
  mia.untisLinkedAtStart = false;
  mia.moodleLinkedAtStart = false;
  mia.sendsMessageKey = false;
  mia.week = buildWeek({{"M", "BER", "A203"},
                        {"D", "HOF", "A101"},
                        {"E", "KLE", "A104"},
                        {"L", "MEY", "B201"},
                        {"BIO", "FRI", "BIO1"},
                        {"GE", "RIC", "B204"},
                        {"PH", "NEU", "PH1"},
                        {"EK", "WOL", "B204"},
                        {"SP", "WAG", "TH1"},
                        {"KU", "ZIM", "KU1"},
                        {"MU", "WOL", "MU1"},
                        {"ETH", "SCH", "A101"}},
                       {"M M D D E KU KU", "BIO BIO E L L SP SP", "D D M GE GE MU",
                        "L E E PH PH EK", "M D KU L ETH ETH"});
  mia.personalSubjects = subjectsOf(mia.week);
  mia.courses = {{301, "Latein 8c", "L-8c", subject("L"), "#546E7A", 45},
                 {302, "Kunst 8c", "KU-8c", subject("KU"), "#D81B60", 100},
                 {303, "Deutsch 8c", "D-8c", subject("D"), "#FDD835", 22}};
  mia.classTests = {{subject("L"), 4, "Klassenarbeit"}, {subject("M"), 11, "Klassenarbeit"}};
  mia.what = "Klasse 8c: Registrierung mit untisRequired, Untis-Anmeldung nötig";
  accounts.push_back(std::move(mia));

  return accounts;
}

// Returns the teacher of the first lesson in the week with that subject, or nullptr when the class
// has no such lesson; eventsJson then sends an empty teacher name.
const Teacher* teacherFor(const DemoAccount& account, const Subject* s) {
  for (const Lesson& l : account.week)
    if (l.subject == s) return l.teacher;
  return nullptr;
}

// A teacher other than `t`, deterministically.
const Teacher* otherTeacher(const Teacher* t) {
  const auto& all = teachers();
  // With ids 1 to 14 stored in order, index id % 14 is the next teacher: Meyer (id 5) gives index
  // 5, which is Neumann (id 6), and id 14 wraps to index 0 (id 1). The result therefore never
  // equals `t`.
  return &all[(t->id) % all.size()];
}

Day nextSchoolDayFrom(Day d) {
  while (!isSchoolDay(d)) d += days{1};
  return d;
}

Json entry(const std::string& stunde, const std::string& fach, const std::string& raum,
           const std::string& text, bool entfall, const DemoAccount& account, Day day) {
  // The class, weekday name and German date are filled in from the account and day, so callers
  // pass only what differs between entries.
  return Json{{"stunde", stunde},
              {"fach", fach},
              {"raum", raum},
              {"text", text},
              {"entfall", entfall},
              {"klasse", account.className},
              {"tagName", germanWeekday(day)},
              {"datum", formatGerman(day)}};
}

// "3" or "3 - 4" when the lesson continues with the same subject.
std::string stundeOf(const std::vector<const Lesson*>& lessons, std::size_t index) {
  const Lesson* l = lessons[index];
  // Only the next lesson is checked, so a double lesson gives "1 - 2" (Lena's Monday mathematics),
  // but a run of three still shows only the first two Stunden.
  if (index + 1 < lessons.size() && lessons[index + 1]->subject == l->subject &&
      lessons[index + 1]->stunde == l->stunde + 1)
    return std::to_string(l->stunde) + " - " + std::to_string(l->stunde + 1);
  return std::to_string(l->stunde);
}

// Returns a room name that always differs from the lesson's own room.
const char* otherRoomThan(const Room* room) { return room->name == "A203" ? "B201" : "A203"; }

// The entries of the position-th plan day (0, 1, 2). The first day has a
// cancellation, a room change and entries of courses the student does not
// take; the second a substitution teacher; the third only other courses, so
// the filtered view shows an empty day.
Json dayEntries(const DemoAccount& account, Day day, int position) {
  Json list = Json::array();
  std::vector<const Lesson*> lessons = lessonsOn(account, isoWeekday(day));
  const auto& others = account.otherCourseSubjects;
  // Wraps modulo the number of other subjects, so other(3) is the fourth with four subjects and
  // wraps with fewer. Every call is guarded by !others.empty() so that the modulo never divides by
  // zero.
  auto other = [&](std::size_t i) { return others[i % others.size()]; };

  if (position == 0) {
    if (lessons.size() > 2) {
      // The cancellation takes the fifth lesson of a long day and otherwise the third. For Lena's
      // Monday "M M E E GE GE" index 4 is GE in Stunde 5, which continues in Stunde 6 and so shows
      // as "5 - 6".
      std::size_t i = lessons.size() > 4 ? 4 : 2;
      list.push_back(entry(stundeOf(lessons, i), lessons[i]->subject->name, "---",
                           "Aufgaben auf Moodle", true, account, day));
    }
    if (!lessons.empty()) {
      list.push_back(entry(stundeOf(lessons, 0), lessons[0]->subject->name,
                           otherRoomThan(lessons[0]->room), "Raumänderung", false, account, day));
    }
    if (!others.empty()) {
      list.push_back(entry("3 - 4", other(0)->name, "BIO1", " ", false, account, day));
      // The Stunden "3 - 4" and "10" are fixed and do not depend on the student's lessons.
      list.push_back(entry("10", other(3)->name, "---", "", true, account, day));
    }
  } else if (position == 1) {
    if (lessons.size() > 1) {
      const Lesson* l = lessons[1];
      // The substitution keeps the lesson's room and Stunde and names a different teacher through
      // otherTeacher.
      list.push_back(entry(std::to_string(l->stunde), l->subject->name, l->room->name,
                           "Vertretung durch " + otherTeacher(l->teacher)->lastName, false, account,
                           day));
    }
    if (!others.empty())
      list.push_back(entry("5", other(1)->name, " ", "Selbstlernzeit", false, account, day));
  } else {
    if (!others.empty())
      list.push_back(entry("2", other(2)->name, "CH2", "Verlegt", false, account, day));
  }
  return list;
}

// Names a holiday by the month it starts in.
std::string holidayName(Day start) {
  // Months 9 to 11 fall through to the default, so autumn starts are named Herbstferien.
  switch (monthOf(start)) {
    case 12:
      return "Weihnachtsferien";
    case 1:
      return "Winterferien";
    case 2:
      return "Faschingsferien";
    case 3:
    case 4:
      return "Osterferien";
    case 5:
    case 6:
      return "Pfingstferien";
    case 7:
    case 8:
      return "Ferientage";
    default:
      return "Herbstferien";
  }
}

}  // namespace

const std::vector<DemoAccount>& demoAccounts() {
  // Built once, on the first call; pointers returned by the lookups below point into this vector.
  static const std::vector<DemoAccount> kAccounts = buildAccounts();
  return kAccounts;
}

const DemoAccount* findAccount(std::string_view username) {
  for (const DemoAccount& a : demoAccounts())
    if (a.username == username) return &a;
  return nullptr;
}

const DemoAccount* accountForLegacyToken(std::string_view token) {
  // Checks every token of every account in order and returns the first account with a match.
  for (const DemoAccount& a : demoAccounts())
    for (const std::string& t : a.legacyTokens)
      if (constantTimeEquals(t, token)) return &a;
  return nullptr;
}

const Course* findCourse(int id) {
  // Course ids do not repeat across accounts (101–105, 201–204, 301–303), so the first match is
  // the only one.
  for (const DemoAccount& a : demoAccounts())
    for (const Course& c : a.courses)
      if (c.id == id) return &c;
  return nullptr;
}

const Subject* findSubjectByName(std::string_view name) {
  for (const Subject& s : subjects())
    if (s.name == name) return &s;
  return nullptr;
}

const Period& period(int stunde) {
  static const std::vector<Period> kPeriods = {
      {7 * 60 + 55, 8 * 60 + 40},   {8 * 60 + 45, 9 * 60 + 30},   {9 * 60 + 50, 10 * 60 + 35},
      {10 * 60 + 40, 11 * 60 + 25}, {11 * 60 + 45, 12 * 60 + 30}, {12 * 60 + 35, 13 * 60 + 20},
      {13 * 60 + 30, 14 * 60 + 15}, {14 * 60 + 20, 15 * 60 + 5},  {15 * 60 + 10, 15 * 60 + 55},
      {16 * 60, 16 * 60 + 45},      {16 * 60 + 50, 17 * 60 + 35}, {17 * 60 + 40, 18 * 60 + 25},
  };
  // Stunde is 1-based and runs from 1 to 12; at() throws std::out_of_range outside that range. For
  // example, Stunde 3 is 590 to 635 minutes, that is 9:50 to 10:35.
  return kPeriods.at(std::size_t(stunde - 1));
}

std::vector<const Lesson*> lessonsOn(const DemoAccount& account, unsigned weekday) {
  std::vector<const Lesson*> out;
  for (const Lesson& l : account.week)
    if (l.weekday == weekday) out.push_back(&l);
  // buildWeek already emits each day in ascending Stunde order; this sort makes the order hold
  // however the week was built, and stundeOf depends on it.
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->stunde < b->stunde; });
  return out;
}

Json accountJson(const DemoAccount& account, bool untisRequired, const DemoCalendar& calendar) {
  Json teacherList = Json::array(), subjectList = Json::array(), roomList = Json::array();
  std::vector<int> seenTeachers, seenRooms;
  // Teachers and rooms are deduplicated by id and listed in the order they first appear in the
  // week; subjects come out sorted by id through subjectsOf.
  for (const Lesson& l : account.week) {
    if (std::find(seenTeachers.begin(), seenTeachers.end(), l.teacher->id) == seenTeachers.end()) {
      seenTeachers.push_back(l.teacher->id);
      teacherList.push_back(
          {{"id", l.teacher->id}, {"name", l.teacher->name}, {"lastName", l.teacher->lastName}});
    }
    if (std::find(seenRooms.begin(), seenRooms.end(), l.room->id) == seenRooms.end()) {
      seenRooms.push_back(l.room->id);
      roomList.push_back(
          {{"id", l.room->id}, {"name", l.room->name}, {"longName", l.room->longName}});
    }
  }
  for (const Subject* s : subjectsOf(account.week))
    subjectList.push_back({{"id", s->id}, {"name", s->name}, {"longName", s->longName}});
  Json personal = Json::array();
  for (const Subject* s : account.personalSubjects)
    personal.push_back({{"id", s->id}, {"name", s->name}, {"longName", s->longName}});

  // The class is valid until the end of the school year.
  Day expiration{std::chrono::year{yearOf(calendar.schoolYearStart()) + 1} / std::chrono::July /
                 31};
  Json out = {{"name", account.name},
              {"username", account.username},
              {"klasse",
               {{"id", account.classId},
                {"name", account.className},
                {"expiration", formatIso(expiration)}}},
              {"untisRequired", untisRequired},
              {"teachers", teacherList},
              {"subjects", subjectList},
              {"personal_subjects", personal},
              {"rooms", roomList}};
  // Three outcomes: no "message" key when sendsMessageKey is false, JSON null when the key is sent
  // without a message (Tim), and the text otherwise.
  if (account.sendsMessageKey)
    out["message"] = account.message ? Json(*account.message) : Json(nullptr);
  return out;
}

Json timetableJson(const DemoAccount& account, const DemoCalendar& calendar) {
  static const char* kKeys[] = {"montag", "dienstag", "mittwoch", "donnerstag", "freitag"};
  Json out = Json::object();
  // On Saturday and Sunday this is the coming week, so the timetable never shows an empty weekend
  // week.
  Day monday = calendar.schoolWeekMonday();
  for (unsigned wd = 1; wd <= 5; ++wd) {
    Day day = monday + days{wd - 1};
    Json list = Json::array();
    for (const Lesson* l : lessonsOn(account, wd)) {
      const Period& p = period(l->stunde);
      // The id packs class, weekday and Stunde: Tim (class 210) on Tuesday in Stunde 5 gives
      // 210000+200+5 = 210205. The lessonId packs class and subject, so mathematics for 210 is
      // 21001.
      list.push_back({{"id", account.classId * 1000 + int(wd) * 100 + l->stunde},
                      {"lessonId", account.classId * 100 + l->subject->id},
                      {"startDateTime", formatLocalDateTime(day, p.start)},
                      {"endDateTime", formatLocalDateTime(day, p.end)},
                      {"schulStunde", l->stunde},
                      {"dayName", germanWeekday(day)},
                      {"classID", account.classId},
                      {"teacherID", l->teacher->id},
                      {"subjectID", l->subject->id},
                      {"roomID", l->room->id}});
    }
    out[kKeys[wd - 1]] = list;
  }
  return out;
}

Json substitutionPlanJson(const DemoAccount& account, const DemoCalendar& calendar) {
  // In C++ "\\n" is a backslash followed by n, so these two characters go into the JSON text, not
  // a newline.
  static const char* kTexts[] = {
      "Verlängerte große Pause: Schulversammlung in der Aula.\\n"
      "Die Bibliothek ist ab 14 Uhr geschlossen.",
      "", "Vorabiturklausuren der JS2 – bitte Ruhe im Altbau."};
  // nextSchoolDays(3) always returns exactly three days, which makes the indices 0 to 2 below
  // valid.
  std::vector<Day> daysAhead = calendar.nextSchoolDays(3);
  int minutes = calendar.minutesOfDay();
  char stand[32];
  // Combines the possibly fixed date with the live Berlin time, as "dd.MM.yyyy HH:mm".
  std::snprintf(stand, sizeof stand, "%s %02d:%02d", formatGerman(calendar.today()).c_str(),
                minutes / 60, minutes % 60);
  Json out = {{"cached", false}, {"stand", stand}};
  for (int i = 0; i < 3; ++i) {
    Day day = daysAhead[std::size_t(i)];
    out["tag" + std::to_string(i + 1)] = {{"tagName", germanWeekday(day)},
                                          {"datum", formatGerman(day)},
                                          {"text", kTexts[i]},
                                          {"vertretungen", dayEntries(account, day, i)}};
  }
  return out;
}

Json eventsJson(const DemoAccount& account, const DemoCalendar& calendar) {
  Day today = calendar.today();
  Json data = Json::array();
  int next = 1;
  auto add = [&](const std::string& title, const std::string& teacher, const std::string& typ,
                 const std::string& owner, Day start, Day end) {
    data.push_back(
        {{"id", "termin-" + std::to_string(account.classId) + "-" + std::to_string(next++)},
         {"title", title},
         {"lehrer_kuerzel", teacher},
         {"typ", typ},
         {"eigentuemer", owner},
         {"start", formatIso(start)},
         {"end", formatIso(end)}});
  };

  for (const ClassTest& test : account.classTests) {
    // A test whose offset lands on a weekend moves to the following Monday, so tests always fall
    // on school days.
    Day day = nextSchoolDayFrom(today + days{test.offsetDays});
    const Teacher* t = teacherFor(account, test.subject);
    // The owner is the class name, and start and end are the same day.
    add(test.label + " " + test.subject->longName, t ? t->name : "", "klassenarbeit",
        account.className, day, day);
  }
  // Most fixed events go through this helper and so fall on school days. The open day just below
  // uses a raw offset of 22 days and can fall on a weekend.
  auto schoolDay = [&](int offset) { return nextSchoolDayFrom(today + days{offset}); };
  add("Elternsprechtag", "SL", "oeffentlich", "Schulleitung", schoolDay(6), schoolDay(6));
  add("Schulkonzert in der Aula", "WOL", "veranstaltung", "Fachschaft Musik", schoolDay(12),
      schoolDay(12));
  add("Sportfest", "WAG", "oeffentlich", "Fachschaft Sport", schoolDay(15), schoolDay(15));
  add("Tag der offenen Tür", "SL", "oeffentlich", "Schulleitung", today + days{22},
      today + days{22});
  add("Studienfahrt " + account.className, "RIC", "oeffentlich", account.className, schoolDay(30),
      schoolDay(30) + days{4});
  add("Vorlesewettbewerb", "HOF", "oeffentlich", "Fachschaft Deutsch", schoolDay(-8),
      schoolDay(-8));
  add("Pädagogischer Tag (unterrichtsfrei)", "SL", "terminblocker", "Schulleitung", schoolDay(19),
      schoolDay(19));

  // Holidays: one that is over, one ahead, and the summer holidays, which are
  // never shadowed by another holiday.
  int summerYear = yearOf(today);
  Day summerStart{std::chrono::year{summerYear} / std::chrono::July / 28};
  // Summer holidays run from 28 July for 44 days. Only once today is past their end does the year
  // move on, so a day in mid-September already shows next year's holidays.
  if (today > summerStart + days{44}) {
    summerStart = Day{std::chrono::year{summerYear + 1} / std::chrono::July / 28};
    ++summerYear;
  }
  Day summerEnd = summerStart + days{44};
  auto overlapsSummer = [&](Day start, Day end) {
    // Both ranges include their ends, and they overlap unless one ends before the other starts.
    return !(end < summerStart || start > summerEnd);
  };
  Day pastStart = today - days{30}, pastEnd = today - days{21};
  // A past holiday (30 to 21 days ago) and a coming one (40 to 51 days ahead) are each left out
  // when they would overlap the summer holidays, so no two holidays cover the same days.
  if (!overlapsSummer(pastStart, pastEnd))
    add(holidayName(pastStart) + " " + std::to_string(yearOf(pastStart)), "", "terminblocker",
        "Schulleitung", pastStart, pastEnd);
  Day aheadStart = today + days{40}, aheadEnd = today + days{51};
  if (!overlapsSummer(aheadStart, aheadEnd))
    add(holidayName(aheadStart) + " " + std::to_string(yearOf(aheadStart)), "", "terminblocker",
        "Schulleitung", aheadStart, aheadEnd);
  add("Sommerferien " + std::to_string(summerYear), "", "terminblocker", "Schulleitung",
      summerStart, summerEnd);
  return Json{{"data", data}};
}

std::string courseViewUrl(const std::string& moodleBaseUrl, int courseId) {
  // The course id is appended to the base URL and a fixed Moodle course path.
  return moodleBaseUrl + "/moodle/course/view.php?id=" + std::to_string(courseId);
}

Json coursesJson(const DemoAccount& account, const DemoCalendar& calendar,
                 const std::string& moodleBaseUrl) {
  Day start = calendar.schoolYearStart() + days{31};  // 1 September
  // The course year ends on 31 July of the year after that 1 September.
  Day end{std::chrono::year{yearOf(start) + 1} / std::chrono::July / 31};
  Json list = Json::array();
  for (const Course& c : account.courses) {
    list.push_back({{"id", c.id},
                    {"fullName", c.fullName},
                    {"shortName", c.shortName},
                    {"startDate", formatLocalDateTime(start, 0)},
                    {"endDate", formatLocalDateTime(end, 0)},
                    {"viewUrl", courseViewUrl(moodleBaseUrl, c.id)},
                    {"courseImage", base64Encode(coursePicturePng(c, 145, 87))},
                    {"mainColorHex", c.colorHex},
                    {"progress", c.progress}});
  }
  return Json{{"courses", list}};
}

}  // namespace pennalo::devserver
