// The previous generation's encrypted boxes, written by our own box writer
// with the built-in legacy key, read by LegacyStorage and Storage.getLegacyUser.
#include "data/storage/legacy_storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "box_fixture.h"
#include "constants/build_config.h"
#include "data/storage/storage.h"

namespace pennalo {
namespace {

using box::testing::await;
using ::testing::ElementsAre;

// Every legacy box in these tests is opened with this one cipher, built from the build
// configuration's legacy key, so the boxes written here can be read by LegacyStorage and by
// Storage.getLegacyUser.
box::BoxCipher legacyCipher() { return box::BoxCipher::fromText(build_config::kLegacyBoxKey); }

// Builds an old account record. The tests compare what LegacyStorage hands back against this exact
// JSON, so its keys and values are also the expected result.
Json legacyAccount(const std::string& username, const std::string& token) {
  return Json{{"token", token},
              {"username", username},
              {"name", "Name " + username},
              {"type", "students"},
              {"klasse", {{"name", "7b"}, {"expiration", "2024-07-31"}, {"id", 3}}},
              {"permission", "representative"}};
}

// The defaults lehrer 1 and fach 10 match the only teacher and subject that writeDevice stores, so
// a lesson built with them resolves. The room is "R" plus the id, e.g. "R2" for id 2.
Json lesson(int id, Json wochentag, int stunde, int lehrer = 1, int fach = 10) {
  return Json{{"id", id},
              {"lehrer_id", lehrer},
              {"fach_id", fach},
              {"stunde", stunde},
              {"raum", "R" + std::to_string(id)},
              {"wochentag", wochentag}};
}

class LegacyStorageTest : public box::testing::BoxFixture {
 public:
  // Writes one legacy box, encrypted, as a list of JSON texts under `key`.
  void writeLegacy(const std::string& name, const std::string& key,
                   const std::vector<Json>& items) {
    // Each item goes in as its dumped text, so the box holds a list of strings, not JSON objects.
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(item.dump());
    auto box = await(store().openBox<box::BoxValue>(name, legacyCipher()));
    await(box.put(key, box::BoxValue(std::move(texts))));
  }

  // Lays out a whole old device: for each account a subjects box and a timetable box named after
  // the username, one tokens list in appSettings holding every account in the given order, and one
  // shared teachers box.
  void writeDevice(const std::vector<std::pair<std::string, std::string>>& accounts) {
    std::vector<Json> texts;
    for (const auto& [username, token] : accounts) {
      texts.push_back(legacyAccount(username, token));
      writeLegacy(username + "_faecher", "faecher",
                  {Json{{"id", 10}, {"name", "Mathematik"}, {"kuerzel", "M"}}});
      writeLegacy(username + "_unterricht", "unterricht", {lesson(1, "Montag", 12)});
    }
    writeLegacy("appSettings", "tokens", texts);
    writeLegacy("lehrer", "lehrer",
                {Json{{"id", 1}, {"vorname", "Eva"}, {"nachname", "Lind"}, {"email", "e@x"}}});
    // After the reopen, the reads that follow come from the written files, not from the boxes that
    // are still open.
    reopenStore();
  }
};

TEST_F(LegacyStorageTest, LegacyAccountsAreHandedOutOnceAndRemoved) {
  writeDevice({{"anna", "t-anna"}, {"Max", "t-max"}});
  Storage storage(store());
  // The tokens come back in the order the accounts were written.
  EXPECT_THAT(await(storage.getLegacyUser()), ElementsAre("t-anna", "t-max"));

  // After the hand-out the tokens list is emptied in place, not deleted, so a second Storage on
  // the reopened files finds no legacy account.
  reopenStore();
  auto settings = await(store().openBox<box::BoxValue>("appSettings", legacyCipher()));
  EXPECT_EQ(settings.get("tokens"), box::BoxValue(std::vector<std::string>{}));
  Storage again(store());
  EXPECT_TRUE(await(again.getLegacyUser()).empty());
  // Per-account box names are lower-cased like every box name.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "max_unterricht.kist"));
}

// With no legacy data, getLegacyUser returns nothing and leaves the boxes it opened behind as
// empty files under lower-case names.
TEST_F(LegacyStorageTest, DeviceWithoutLegacyBoxesGetsEmptyOnes) {
  Storage storage(store());
  EXPECT_TRUE(await(storage.getLegacyUser()).empty());
  EXPECT_EQ(size("appsettings"), 0u);
  EXPECT_EQ(size("lehrer"), 0u);
}

TEST_F(LegacyStorageTest, RecordsReadAsStored) {
  writeDevice({{"anna", "t-anna"}});
  // Overwrites anna's timetable with three lessons whose day names are in title, upper and lower
  // case, one of them without a room.
  writeLegacy("anna_unterricht", "unterricht",
              {lesson(1, "Montag", 12), lesson(2, "FREITAG", 3),
               Json{{"id", 3},
                    {"lehrer_id", 1},
                    {"fach_id", 10},
                    {"stunde", 11},
                    {"wochentag", "mittwoch"}}});
  LegacyStorage legacy(store(), legacyCipher());

  auto accounts = await(legacy.loadUserAccounts());
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].toJson(), legacyAccount("anna", "t-anna"))
      << "written back in the stored key order";
  EXPECT_EQ(accounts[0].type, UserType::students);
  EXPECT_EQ(accounts[0].permission, PermissionType::representative);
  EXPECT_EQ(accounts[0].klasse->toString(), "KlasseModel(7b)");

  auto teachers = await(legacy.loadLehrer());
  auto subjects = await(legacy.loadFaecher("anna"));
  auto lessons = await(legacy.loadUnterricht("anna", subjects, teachers));
  ASSERT_EQ(lessons.size(), 3u);
  EXPECT_EQ(lessons[0].wochentag, legacy::Wochentag::montag);
  // Stunde 12 lies outside 1 to 11, so it takes the first slot's times, as the LessonTimes table
  // shows.
  EXPECT_EQ(lessons[0].stundeBeginn(), "07:55");
  EXPECT_EQ(lessons[0].stundeEnde(), "08:40");
  EXPECT_EQ(lessons[0].lehrer.toString(), "Eva Lind");
  EXPECT_EQ(lessons[0].fach, (legacy::FachModel{10, "Mathematik", "M"}));
  EXPECT_EQ(lessons[1].wochentag, legacy::Wochentag::freitag);
  EXPECT_EQ(lessons[1].stundeBeginn(), "09:50");
  EXPECT_EQ(lessons[2].raum, "");
  EXPECT_EQ(lessons[2].stundeEnde(), "17:20");
  EXPECT_EQ(legacy::toString(lessons[2].wochentag), "Wochentag.mittwoch");
  // Writing back lower-cases the day name: stored as "FREITAG", written as "freitag".
  EXPECT_EQ(lessons[1].toJson().dump(),
            R"({"id":2,"lehrer_id":1,"fach_id":10,"stunde":3,"raum":"R2","wochentag":"freitag"})");
}

// Stunden 1 to 11 each have their own slot, and 0 and 12 fall back to the first slot. Slot 7 ends
// at 14:00, the same minute slot 8 starts.
TEST_F(LegacyStorageTest, LessonTimes) {
  const std::vector<std::tuple<int, const char*, const char*>> table = {
      {1, "07:55", "08:40"},  {2, "08:45", "09:30"},  {3, "09:50", "10:35"},  {4, "10:40", "11:25"},
      {5, "11:35", "12:20"},  {6, "12:25", "13:10"},  {7, "13:15", "14:00"},  {8, "14:00", "14:45"},
      {9, "14:50", "15:35"},  {10, "15:45", "16:30"}, {11, "16:35", "17:20"}, {0, "07:55", "08:40"},
      {12, "07:55", "08:40"},
  };
  for (const auto& [stunde, beginn, ende] : table) {
    SCOPED_TRACE(stunde);
    EXPECT_EQ(legacy::lessonTimes(stunde), std::make_pair(std::string(beginn), std::string(ende)));
  }
}

TEST_F(LegacyStorageTest, AnUnreadableRecordFailsTheWholeLoadAndRemovesNothing) {
  // Each case damages one part of a freshly written device: teacher 99 is not in the teachers box,
  // Saturday is not a school day, the permission is unknown, or the account text does not parse.
  const std::vector<std::pair<const char*, std::function<void(LegacyStorageTest&)>>> cases = {
      {"timetable entry without its teacher",
       [](auto& t) {
         t.writeLegacy("anna_unterricht", "unterricht", {lesson(1, "Montag", 1, 99)});
       }},
      {"timetable entry on a Saturday",
       [](auto& t) { t.writeLegacy("anna_unterricht", "unterricht", {lesson(1, "Samstag", 1)}); }},
      {"unknown permission",
       [](auto& t) {
         Json account = legacyAccount("anna", "t-anna");
         account["permission"] = "janitor";
         t.writeLegacy("appSettings", "tokens", {account});
       }},
      {"account text that is not JSON",
       [](LegacyStorageTest& t) {
         auto box = await(t.store().openBox<box::BoxValue>("appSettings", legacyCipher()));
         await(box.put("tokens", box::BoxValue(std::vector<std::string>{"{oops"})));
       }},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    writeDevice({{"anna", "t-anna"}});
    damage(*this);
    reopenStore();
    auto before = bytes("appsettings");
    Storage storage(store());
    EXPECT_ANY_THROW(await(storage.getLegacyUser()));
    // Closing the store first makes the comparison read the file as it lies on disk. Reopening
    // readies the store for the next case, whose writeDevice writes every box anew.
    closeStore();
    EXPECT_EQ(bytes("appsettings"), before);
    reopenStore();
  }
}

}  // namespace
}  // namespace pennalo
