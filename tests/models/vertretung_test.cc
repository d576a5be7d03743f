// The substitution plan's rules: entry order, announcement lines, the
// subject filter and the one-way change comparison.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "data/api/models/vertretungsplan_result.h"

namespace pennalo {
namespace {

// Builds one entry with the given lesson, subject, room and date and fixed values elsewhere, so
// entries differ only where a test says.
VertretungModel entry(std::string stunde, std::string fach = "M", std::string raum = "R1",
                      DateTime datum = DateTime(2024, 7, 31)) {
  return {std::move(stunde), std::move(fach), std::move(raum), "", false, "JS1", "Mittwoch", datum};
}

// One "Mittwoch" day with the given date and entries.
VertretungsTagModel day(std::vector<VertretungModel> entries,
                        DateTime datum = DateTime(2024, 7, 31)) {
  return {"Mittwoch", datum, {}, std::move(entries)};
}

// A plan of three days, all dated 2024-07-31, with the given entries; only the first day's list
// must be given.
VertretungsplanResult plan(std::vector<VertretungModel> t1, std::vector<VertretungModel> t2 = {},
                           std::vector<VertretungModel> t3 = {}) {
  return {false, "Stand", day(std::move(t1)), day(std::move(t2)), day(std::move(t3))};
}

// Sorts entries made from the lesson texts with sortVertretung and returns the texts in their new
// order.
std::vector<std::string> order(std::vector<std::string> stunden) {
  std::vector<VertretungModel> list;
  for (auto& s : stunden) list.push_back(entry(s));
  sortVertretung(list);
  std::vector<std::string> out;
  for (auto& v : list) out.push_back(v.stunde);
  return out;
}

TEST(VertretungTest, SortOrder) {
  using V = std::vector<std::string>;
  // Lessons sort by number, not as text, so "9" comes before "10". A range sorts after the single
  // lesson of its first number and before the next number, so "3" is followed by "3 - 4".
  EXPECT_EQ(order({"10", "2", "9", "1 - 2", "11"}), (V{"1 - 2", "2", "9", "10", "11"}));
  EXPECT_EQ(order({"3 - 4", "3", "12", "10 - 11"}), (V{"3", "3 - 4", "10 - 11", "12"}));
  EXPECT_EQ(order({"b", "12", "a"}), (V{"a", "b", "12"}))
      << "12 sorts as \"c\", after letters a and b";
}

TEST(VertretungTest, AnnouncementLines) {
  struct Case {
    const char* json;
    std::vector<std::string> lines;
  };
  // The line marker is the two characters backslash and n, written "\\n" here. Text is split only
  // at that marker, so a trailing marker gives an empty last line, a real newline stays inside its
  // line, and empty text gives no lines.
  for (const auto& c : std::vector<Case>{{"", {}},
                                         {"Eins", {"Eins"}},
                                         {"Eins.\\nZwei.", {"Eins.", "Zwei."}},
                                         {"Eins\\n", {"Eins", ""}},
                                         {"Echter\nUmbruch", {"Echter\nUmbruch"}}}) {
    SCOPED_TRACE(c.json);
    Json j = {{"tagName", "Mittwoch"},
              {"datum", "31.07.2024"},
              {"text", c.json},
              {"vertretungen", Json::array()}};
    auto d = VertretungsTagModel::fromJson(j);
    EXPECT_EQ(d.text, c.lines);
    // Writing joins the lines with the same marker, which gives back the original text.
    EXPECT_EQ(d.toJson()["text"], c.json);
  }
}

TEST(VertretungTest, EqualityAndHash) {
  VertretungModel a = entry("3");
  VertretungModel b = entry("3");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  // Changing one field, here entfall and then the date, makes entries unequal, while equal entries
  // hash alike.
  b.entfall = true;
  EXPECT_NE(a, b);
  VertretungModel c = entry("3");
  c.datum = DateTime(2024, 8, 1);
  EXPECT_NE(a, c);
  // The two equal entries collapse to one in the set, which uses hashCode and equality.
  std::unordered_set<VertretungModel> set{a, entry("3"), entry("4")};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(VertretungModel::fromJson(a.toJson()), a);
}

TEST(VertretungTest, FilterBySubjects) {
  // The filter compares each entry's fach exactly with the subjects' short names. So "m" and
  // "Mathe" drop out, while "M" and "D" stay in their order.
  auto full = plan({entry("1", "M"), entry("2", "m"), entry("3", "D"), entry("4", "Mathe")},
                   {entry("5", "PH")}, {entry("6", "D")});
  std::vector<SubjectModel> subjects{{1, "M", "Mathematik"}, {2, "D", "Deutsch"}};
  auto filtered = full.filterBySubjects(subjects);
  ASSERT_EQ(filtered.tag1.vertretungen.size(), 2u);
  EXPECT_EQ(filtered.tag1.vertretungen[0].fach, "M");
  EXPECT_EQ(filtered.tag1.vertretungen[1].fach, "D");
  // Days keep their date and lose only the entries that do not match; a day left with none stays
  // as an empty day.
  EXPECT_TRUE(filtered.tag2.vertretungen.empty());
  EXPECT_EQ(filtered.tag3.vertretungen.size(), 1u);
  EXPECT_EQ(filtered.tag1.datum, full.tag1.datum);
  EXPECT_EQ(full.tag1.vertretungen.size(), 4u) << "the input plan is not changed";

  // No subject list means no filtering, while an empty list removes every entry.
  EXPECT_EQ(full.filterBySubjects(std::nullopt), full);
  auto none = full.filterBySubjects(std::vector<SubjectModel>{});
  EXPECT_TRUE(none.tag1.vertretungen.empty() && none.tag2.vertretungen.empty() &&
              none.tag3.vertretungen.empty());
}

// fresh.isSameAs(old) holds when each entry of the fresh plan is found in the same day of the old
// plan. Entries that only the old plan has do not count as a change.
TEST(VertretungTest, IsSameAsIsOneWay) {
  auto old = plan({entry("1"), entry("2")}, {entry("3")});
  struct Case {
    const char* what;
    VertretungsplanResult fresh;
    bool same;
  };
  auto roomChanged = plan({entry("1"), entry("2", "M", "R9")}, {entry("3")});
  // New dates on the days do not by themselves count as a change when the days hold no entries.
  auto movedOn =
      VertretungsplanResult{false, "", day({}, DateTime(2024, 8, 1)), day({}, DateTime(2024, 8, 2)),
                            day({}, DateTime(2024, 8, 5))};
  auto movedOnWithEntry = movedOn;
  movedOnWithEntry.tag1.vertretungen.push_back(entry("3", "M", "R1", DateTime(2024, 8, 1)));
  for (const auto& c : std::vector<Case>{
           {"identical", old, true},
           {"only lost entries", plan({entry("2")}), true},
           {"one more entry", plan({entry("1"), entry("2"), entry("4")}, {entry("3")}), false},
           {"room changed", roomChanged, false},
           {"entry moved to another day", plan({entry("1"), entry("2"), entry("3")}), false},
           {"days moved on, no entries", movedOn, true},
           {"days moved on, with an entry", movedOnWithEntry, false}}) {
    EXPECT_EQ(c.fresh.isSameAs(old), c.same) << c.what;
  }
  EXPECT_TRUE(old.isSameAs(plan({entry("1"), entry("2"), entry("9")}, {entry("3")})))
      << "entries only the other plan has do not count";
}

}  // namespace
}  // namespace pennalo
