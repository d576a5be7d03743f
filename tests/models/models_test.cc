// JSON models: round-trips against the saved reference files in data/, the
// account rules, and a table of malformed inputs whose errors must name the
// key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "constants/build_config.h"
#include "data/api/models/courses_result.h"
#include "data/api/models/register_result.h"
#include "data/api/models/stundenplan_result.h"
#include "data/api/models/termine_result.h"
#include "data/api/models/vertretungsplan_result.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/pennalomodels/user_type.h"

namespace pennalo {
namespace {

// Reads a reference file from tests/models/data under the directory named in PENNALO_SOURCE_DIR,
// or under the working directory when that variable is unset. A file that cannot be opened is
// recorded as a failure naming the file, but parsing still goes ahead.
Json referenceFile(const std::string& name) {
  const char* source = std::getenv("PENNALO_SOURCE_DIR");
  std::ifstream in(std::string(source ? source : ".") + "/tests/models/data/" + name);
  EXPECT_TRUE(in.good()) << name;
  return Json::parse(in);
}

// One round-trip case: the reference file's name and a function that reads the parsed JSON into a
// model and writes it straight back.
struct RoundTrip {
  const char* file;
  std::function<Json(const Json&)> readAndWrite;
};

// Each reference file must come back unchanged after it is read and written, so every model keeps
// all its keys, their order and their formats. The two user files pass the token separately
// because PennaloUser::fromJson takes it as an argument and does not read it from the object.
TEST(ModelRoundTripTest, ReferenceFilesReadAndWriteBackUnchanged) {
  const std::vector<RoundTrip> cases = {
      {"pennalo_user.json",
       [](const Json& j) { return PennaloUser::fromJson(j, "tok-123").toJson(); }},
      {"pennalo_user_registered.json",
       [](const Json& j) { return PennaloUser::fromJson(j, "fresh-token").toJson(); }},
      {"stundenplan.json", [](const Json& j) { return StundenplanResult::parseJson(j).toJson(); }},
      {"vertretungsplan.json",
       [](const Json& j) { return VertretungsplanResult::fromJson(j).toJson(); }},
      {"termine.json", [](const Json& j) { return TermineResult::parseJson(j).toJson(); }},
      {"courses.json", [](const Json& j) { return CoursesResult::parseJson(j).toJson(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Json reference = referenceFile(c.file);
    // dump() compares key order too.
    EXPECT_EQ(c.readAndWrite(reference).dump(2), reference.dump(2));
  }
}

// A new account with only username, token and untisRequired set must write every key, the unset
// ones as null, exactly as the registered reference file holds them. It must also read back to an
// equal user.
TEST(PennaloUserTest, RegisteredAccountHasEveryKeyWithNulls) {
  PennaloUser fresh;
  fresh.username = "neu.schueler";
  fresh.token = "fresh-token";
  fresh.untisRequired = true;
  EXPECT_EQ(fresh.toJson().dump(), referenceFile("pennalo_user_registered.json").dump());
  EXPECT_EQ(PennaloUser::fromJson(fresh.toJson(), "fresh-token"), fresh);
}

TEST(PennaloUserTest, ServerObjectRules) {
  Json server = referenceFile("pennalo_user.json");
  // The token inside the object is ignored, and the one passed to fromJson wins, as the first
  // check below shows.
  server["token"] = "token-in-the-object";
  server.erase("message");
  PennaloUser u = PennaloUser::fromJson(server, "given-token");
  EXPECT_EQ(u.token, "given-token");
  EXPECT_FALSE(u.message.has_value());
  // A null message reads the same way as a missing one, as no value.
  server["message"] = nullptr;
  EXPECT_FALSE(PennaloUser::fromJson(server, "t").message.has_value());

  ASSERT_TRUE(u.klasse.has_value());
  EXPECT_EQ(u.klasse->expiration, DateTime(2024, 7, 31));
  // A date-only expiration is accepted on input but written back with time and milliseconds, so
  // "2024-07-31" becomes "2024-07-31 00:00:00.000".
  Json klasse = {{"id", 1}, {"name", "7b"}, {"expiration", "2024-07-31"}};
  EXPECT_EQ(KlasseModel::fromJson(klasse).toJson()["expiration"], "2024-07-31 00:00:00.000");

  // Lists keep the difference between an empty array and a missing key: the first reads as an
  // empty list, the second as no list.
  server["rooms"] = Json::array();
  server.erase("teachers");
  PennaloUser lists = PennaloUser::fromJson(server, "t");
  ASSERT_TRUE(lists.rooms.has_value());
  EXPECT_TRUE(lists.rooms->empty()) << "an empty array is an empty list, not none";
  EXPECT_FALSE(lists.teachers.has_value());
}

TEST(PennaloUserTest, FirstNameAndYearGroups) {
  struct NameCase {
    const char* name;
    const char* first;
  };
  // firstName takes the text before the first space. A single word is returned whole, and a name
  // with a leading space gives an empty first name.
  for (auto c : {NameCase{"Max Paul Muster", "Max"}, NameCase{"Max", "Max"}, NameCase{"", ""},
                 NameCase{" Lea", ""}}) {
    PennaloUser u;
    u.name = c.name;
    EXPECT_EQ(u.firstName(), c.first) << c.name;
  }
  struct KlasseCase {
    const char* name;
    bool yearGroup;
  };
  // These cases fix which class names count as a year group: the "JS" and "Jg" forms in either
  // case, also inside a longer name. Ordinary class names such as "7b", "10b" and "K1" do not
  // count.
  for (auto c : {KlasseCase{"JS1", true}, KlasseCase{"Jg2", true}, KlasseCase{"jg2", true},
                 KlasseCase{"Kursstufe JG1", true}, KlasseCase{"7b", false},
                 KlasseCase{"10b", false}, KlasseCase{"K1", false}}) {
    KlasseModel k{1, c.name, DateTime(2024, 7, 31)};
    EXPECT_EQ(k.isJahrgangsstufe(), c.yearGroup) << c.name;
  }
}

// name() gives the bare enumerator and toString() puts the enum's type name before it. The
// from-name readers match case-sensitively and throw std::invalid_argument on any other spelling.
TEST(UserTypeTest, StoredAndTextForms) {
  EXPECT_EQ(name(UserType::teachers), "teachers");
  EXPECT_EQ(toString(UserType::students), "UserType.students");
  EXPECT_EQ(toString(PermissionType::tavu), "PermissionType.tavu");
  EXPECT_EQ(permissionTypeFromName("representative"), PermissionType::representative);
  EXPECT_EQ(userTypeFromName("students"), UserType::students);
  EXPECT_THROW(userTypeFromName("Students"), std::invalid_argument);
}

TEST(StundenplanTest, DaysAreSortedByLessonNumberAndTimesKept) {
  Json plan = referenceFile("stundenplan.json");
  // Three copies of the first Monday lesson, numbered 3, 1 and 2 and with the same start time,
  // become Wednesday, so only the lesson number can decide their order.
  Json lesson = plan["montag"][0];
  Json day = Json::array();
  for (int n : {3, 1, 2}) {
    lesson["schulStunde"] = n;
    lesson["startDateTime"] = "2023-09-11T07:55:00Z";
    day.push_back(lesson);
  }
  plan["mittwoch"] = day;
  // An unknown top-level key must be ignored, not refused.
  plan["extra"] = "ignored";
  auto result = StundenplanResult::parseJson(plan);
  ASSERT_EQ(result.stundenplan.mittwoch.size(), 3u);
  EXPECT_EQ(result.stundenplan.mittwoch[0].schulStunde, 1);
  EXPECT_EQ(result.stundenplan.mittwoch[2].schulStunde, 3);
  EXPECT_TRUE(result.stundenplan.freitag.empty());
  // Begin and end are shown as hours and minutes taken from the reference lesson's times.
  EXPECT_EQ(result.stundenplan.montag[0].stundeBeginn(), "07:55");
  EXPECT_EQ(result.stundenplan.montag[0].stundeEnde(), "08:40");
  // Reading the written JSON again must give an equal result and the same text, so sorting and
  // date formatting are stable.
  auto again = StundenplanResult::parseJson(result.toJson());
  EXPECT_EQ(again, result);
  EXPECT_EQ(again.toJson().dump(), result.toJson().dump());
}

TEST(TermineTest, KindsAndOrderByStart) {
  Json termine = referenceFile("termine.json");
  // Moving the first entry's start past the others makes the sort by start place it second, behind
  // the entry that starts on 2024-05-10.
  termine["data"][0]["start"] = "2024-06-01";
  // An unknown typ text is read as oeffentlich and written back as "oeffentlich"; the given text
  // is not kept.
  termine["data"][2]["typ"] = "irgendwas";
  auto result = TermineResult::parseJson(termine);
  ASSERT_EQ(result.data.size(), 3u);
  EXPECT_EQ(result.data[0].id, "t-2");
  EXPECT_EQ(result.data[1].id, "t-1");
  EXPECT_EQ(result.data[2].typ, TerminTyp::oeffentlich);
  EXPECT_EQ(result.data[2].toJson()["typ"], "oeffentlich");
  EXPECT_EQ(result.data[0].typ, TerminTyp::klassenarbeit);
  EXPECT_EQ(result.data[1].typ, TerminTyp::terminblocker);
  EXPECT_EQ(result.data[0].start, DateTime(2024, 5, 10));
}

TEST(MoodleCourseTest, ColourImageAndThumbnail) {
  Json courses = referenceFile("courses.json");
  // A lower-case six-digit colour is read with full alpha and written back in upper case.
  courses["courses"][0]["mainColorHex"] = "#a1b2c3";
  auto result = CoursesResult::parseJson(courses);
  const MoodleCourse& c = result.moodleCourses()[0];
  EXPECT_EQ(c.mainColor().alpha(), 255);
  EXPECT_EQ(c.toJson()["mainColorHex"], "#A1B2C3");
  // The image is Base64 text in the JSON and comes out as the decoded bytes.
  EXPECT_EQ(c.courseImage(),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  // The thumbnail URL is the configured server base URL plus "/moodle/thumbnail/", the course id
  // (here 42) and ".png".
  EXPECT_EQ(c.thumbnailUrl(),
            std::string(build_config::kServerBaseUrl) + "/moodle/thumbnail/42.png");
  EXPECT_TRUE(c.end().isUtc());
  // rfind with position 0 checks that toString() starts with this text.
  EXPECT_EQ(c.toString().rfind("MoodleCourse{_id: 42, _fullName: Mathematik JS1, ", 0), 0u);
  // The second reference course yields an empty byte vector for its image.
  EXPECT_TRUE(result.moodleCourses()[1].courseImage().empty());
}

// The register and migration replies are read field by field, and the register flags are read as
// booleans.
TEST(ReplyModelTest, RegisterAndMigrationResults) {
  auto r = RegisterResult::fromJson(
      Json::parse(R"({"token":"abc","moodleRequired":false,"untisRequired":true})"));
  EXPECT_EQ(r.token, "abc");
  EXPECT_TRUE(r.untisRequired);
  auto m = MigrationResult::fromJson(Json::parse(R"({"username":"max","token":"v3"})"));
  EXPECT_EQ(m.username, "max");
  EXPECT_EQ(m.token, "v3");
}

// One malformed-input case: a label, an edit that damages a copy of a reference file, that file,
// the reader to run and the key path the thrown error must name.
struct BadInput {
  const char* what;
  std::function<void(Json&)> damage;
  const char* file;
  std::function<void(const Json&)> read;
  const char* path;  // expected JsonParseError::path()
};

// Paths join object keys with dots and array positions in brackets, as in "klasse.expiration" or
// "teachers[1]", and a top-level value of the wrong kind gives the empty path. Date formats differ
// per model: a Vertretungsplan day date refuses ISO text, while a Termine start refuses German
// text.
TEST(ModelParseErrorTest, ErrorsNameTheKey) {
  auto user = [](const Json& j) { PennaloUser::fromJson(j, "t"); };
  auto plan = [](const Json& j) { VertretungsplanResult::fromJson(j); };
  auto termine = [](const Json& j) { TermineResult::parseJson(j); };
  auto courses = [](const Json& j) { CoursesResult::parseJson(j); };
  auto stunden = [](const Json& j) { StundenplanResult::parseJson(j); };
  auto reg = [](const Json& j) { RegisterResult::fromJson(j); };
  const std::vector<BadInput> cases = {
      {"missing username", [](Json& j) { j.erase("username"); }, "pennalo_user.json", user,
       "username"},
      {"null name", [](Json& j) { j["name"] = nullptr; }, "pennalo_user.json", user, "name"},
      {"integer for bool", [](Json& j) { j["untisRequired"] = 1; }, "pennalo_user.json", user,
       "untisRequired"},
      {"message not a string", [](Json& j) { j["message"] = 5; }, "pennalo_user.json", user,
       "message"},
      {"klasse not an object", [](Json& j) { j["klasse"] = "JS1"; }, "pennalo_user.json", user,
       "klasse"},
      {"bad expiration", [](Json& j) { j["klasse"]["expiration"] = "31.07.2024"; },
       "pennalo_user.json", user, "klasse.expiration"},
      {"list element not an object", [](Json& j) { j["teachers"][1] = 3; }, "pennalo_user.json",
       user, "teachers[1]"},
      {"string id", [](Json& j) { j["personal_subjects"][0]["id"] = "1"; }, "pennalo_user.json",
       user, "personal_subjects[0].id"},
      {"float id", [](Json& j) { j["rooms"][0]["id"] = 1.5; }, "pennalo_user.json", user,
       "rooms[0].id"},
      {"top level not an object", [](Json& j) { j = Json::array(); }, "pennalo_user.json", user,
       ""},
      {"entfall not a bool",
       [](Json& j) {
         // tag2's list is replaced by a copy of tag1's first entry, so there is an element at
         // index 0 to damage.
         j["tag2"]["vertretungen"] = Json::array({j["tag1"]["vertretungen"][0]});
         j["tag2"]["vertretungen"][0]["entfall"] = "ja";
       },
       "vertretungsplan.json", plan, "tag2.vertretungen[0].entfall"},
      {"day datum ISO", [](Json& j) { j["tag1"]["datum"] = "2024-07-31"; }, "vertretungsplan.json",
       plan, "tag1.datum"},
      {"vertretungen not a list", [](Json& j) { j["tag3"]["vertretungen"] = Json::object(); },
       "vertretungsplan.json", plan, "tag3.vertretungen"},
      {"day not an object", [](Json& j) { j["tag2"] = "x"; }, "vertretungsplan.json", plan, "tag2"},
      {"missing stand", [](Json& j) { j.erase("stand"); }, "vertretungsplan.json", plan, "stand"},
      {"termin date German", [](Json& j) { j["data"][0]["start"] = "10.05.2024"; }, "termine.json",
       termine, "data[0].start"},
      {"termin typ null", [](Json& j) { j["data"][2]["typ"] = nullptr; }, "termine.json", termine,
       "data[2].typ"},
      {"colour not hex", [](Json& j) { j["courses"][0]["mainColorHex"] = "#zz0000"; },
       "courses.json", courses, "courses[0].mainColorHex"},
      {"image not Base64", [](Json& j) { j["courses"][1]["courseImage"] = "a*=="; }, "courses.json",
       courses, "courses[1].courseImage"},
      {"course date", [](Json& j) { j["courses"][0]["startDate"] = "gestern"; }, "courses.json",
       courses, "courses[0].startDate"},
      {"missing day", [](Json& j) { j.erase("freitag"); }, "stundenplan.json", stunden, "freitag"},
      {"lesson date", [](Json& j) { j["montag"][1]["endDateTime"] = "2023-09-11 25:00"; },
       "stundenplan.json", stunden, "montag[1].endDateTime"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy of its reference file, so damage from one case never
    // carries over to the next.
    Json j = referenceFile(c.file);
    c.damage(j);
    try {
      c.read(j);
      // Reached only when the reader accepted the damaged input. An exception other than
      // JsonParseError is not caught here and fails the test.
      ADD_FAILURE() << "no error";
    } catch (const JsonParseError& e) {
      EXPECT_EQ(e.path(), c.path) << e.what();
    }
  }
  // moodleRequired is required in a register reply: leaving it out throws even though the other
  // keys are present.
  Json noMoodleFlag = Json::parse(R"({"token":"abc","untisRequired":true})");
  EXPECT_THROW(reg(noMoodleFlag), JsonParseError);
}

}  // namespace
}  // namespace pennalo
