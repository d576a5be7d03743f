// A substitution plan and the accounts that read it, shared by the holder
// and the screen tests. The plan's days are Wednesday 15, Thursday 16 and
// Friday 17 May 2024 unless other dates are given.
#pragma once

#include <string>
#include <vector>

#include "data/pennalomodels/pennalo_user.h"
#include "utils/json_object.h"

namespace pennalo::vertretung_testing {

// One entry as the server writes it.
inline Json entryJson(const std::string& stunde, const std::string& fach, const std::string& raum,
                      const std::string& text, bool entfall, const std::string& datum) {
  return Json{{"stunde", stunde},   {"fach", fach},    {"raum", raum},     {"text", text},
              {"entfall", entfall}, {"klasse", "JS1"}, {"tagName", "Tag"}, {"datum", datum}};
}

// Day one holds M, D, m, Mathe and PH (sent out of order; among them a
// cancelled M in room 204 and a D in room "---"); day two one PH entry and
// two announcement lines; day three one M entry with the remark " ".
inline Json planJson(const std::vector<std::string>& dates = {"15.05.2024", "16.05.2024",
                                                              "17.05.2024"},
                     const std::string& stand = "15.05.2024 07:30") {
  const std::string& d1 = dates[0];
  const std::string& d2 = dates[1];
  const std::string& d3 = dates[2];
  Json day1 = Json::array({entryJson("10", "M", "204", "Aufgaben auf Moodle", true, d1),
                           entryJson("2", "D", "---", "", false, d1),
                           entryJson("9", "m", "A1", "", false, d1),
                           entryJson("1 - 2", "Mathe", "A2", "", false, d1),
                           entryJson("11", "PH", "P1", "Vertretung", false, d1)});
  Json day2 = Json::array({entryJson("3", "PH", "P2", "", false, d2)});
  Json day3 = Json::array({entryJson("5", "M", "B7", " ", false, d3)});
  return Json{
      {"cached", false},
      {"stand", stand},
      {"tag1", {{"tagName", "Mittwoch"}, {"datum", d1}, {"text", ""}, {"vertretungen", day1}}},
      {"tag2",
       {{"tagName", "Donnerstag"},
        {"datum", d2},
        {"text", "Schulversammlung\\nBibliothek zu"},
        {"vertretungen", day2}}},
      {"tag3", {{"tagName", "Freitag"}, {"datum", d3}, {"text", ""}, {"vertretungen", day3}}}};
}

// An account of class `klasse` (none when empty) whose personal subjects
// are M and D, with the token "tok-" + username.
inline PennaloUser student(const std::string& username, const std::string& klasse) {
  PennaloUser user;
  user.name = "Lena Berger";
  user.username = username;
  user.token = "tok-" + username;
  if (!klasse.empty()) user.klasse = KlasseModel{111, klasse, DateTime(2030, 7, 31)};
  user.personalSubjects = std::vector<SubjectModel>{{1, "M", "Mathematik"}, {2, "D", "Deutsch"}};
  return user;
}

}  // namespace pennalo::vertretung_testing
