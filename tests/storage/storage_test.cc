// Storage over a real box store: accounts, settings, caches and the records
// as they lie in the files.
#include "data/storage/storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "box_fixture.h"
#include "data/storage/record_adapters.h"

namespace pennalo {
namespace {

using box::testing::await;
using ::testing::ElementsAre;

// Reads a reference file from tests/models/data under PENNALO_SOURCE_DIR, or under the current
// directory when that variable is unset.
Json referenceJson(const std::string& name) {
  const char* source = std::getenv("PENNALO_SOURCE_DIR");
  std::ifstream in(std::string(source ? source : ".") + "/tests/models/data/" + name);
  return Json::parse(in);
}

// The token is derived from the username, e.g. "token-of-max", so a token read back shows which
// record was found.
PennaloUser account(std::string username, std::optional<std::string> message = std::nullopt) {
  PennaloUser user;
  user.username = std::move(username);
  user.token = "token-of-" + user.username;
  user.message = std::move(message);
  return user;
}

// Writes arbitrary JSON text as a record of `typeId`, as a damaged or older
// file could hold it.
struct RawText {
  std::string text;
};
// Reads and writes a record as one plain string value under whatever type id it is built with,
// which lets plant put a text under another type's id.
class RawTextAdapter : public box::TypeAdapter<RawText> {
 public:
  using TypeAdapter::TypeAdapter;
  RawText read(box::BinaryReader& r) const override { return {r.readValue().asString()}; }
  void write(box::BinaryWriter& w, const RawText& t) const override { w.writeValue(t.text); }
};

class StorageTest : public box::testing::BoxFixture {
 public:
  StorageTest() { storage_ = std::make_unique<Storage>(store()); }

  // The Storage is built on the store, so it is dropped before the reopen and a fresh one is made
  // on the reopened store.
  void reopen() {
    storage_.reset();
    reopenStore();
    storage_ = std::make_unique<Storage>(store());
  }

  // Writes one raw record through a separate store that knows only RawTextAdapter, then reopens.
  // The next read meets that text as it would in an older or damaged file.
  void plant(const std::string& boxName, int typeId, box::BoxKey key, std::string text) {
    storage_.reset();
    closeStore();
    {
      box::BoxStore raw;
      await(raw.init(dir_));
      raw.registerAdapter(std::make_shared<RawTextAdapter>(typeId));
      await(await(raw.openBox<RawText>(boxName)).put(key, RawText{std::move(text)}));
    }
    reopen();
  }

  std::vector<std::string> usernames() { return await(storage_->getSavedUsernames()); }

  std::unique_ptr<Storage> storage_;
};

TEST_F(StorageTest, AccountsAreKeptInInsertionOrderOncePerUsername) {
  EXPECT_TRUE(await(storage_->getUsers()).empty());
  EXPECT_TRUE(usernames().empty());
  // An unknown username makes getUser throw std::out_of_range rather than return an empty account.
  EXPECT_THROW(await(storage_->getUser("max")), std::out_of_range);

  await(storage_->saveAccount(account("anna")));
  await(storage_->saveAccount(account("max")));
  // Saving max again adds no record, while "Max" differs in case and counts as another username.
  await(storage_->saveAccount(account("max")));
  await(storage_->saveAccount(account("Max")));
  EXPECT_THAT(usernames(), ElementsAre("anna", "max", "Max"));

  await(storage_->removeUser("max"));
  EXPECT_THAT(usernames(), ElementsAre("anna", "Max"));
  auto before = size("users");
  await(storage_->removeUser("nobody"));
  EXPECT_EQ(size("users"), before);

  await(storage_->saveAccount(account("carl")));
  reopen();
  EXPECT_THAT(usernames(), ElementsAre("anna", "Max", "carl"));
  auto users = await(store().openBox<PennaloUser>("users"));
  // Keys trace as anna 0, max 1, Max 2. Removing max leaves 0 and 2, so carl gets key 3 at
  // position 2.
  EXPECT_EQ(users.keyAt(2), box::BoxKey(3)) << "a new account gets a key above every stored key";
  EXPECT_EQ(await(storage_->getUser("carl")).token, "token-of-carl");
}

TEST_F(StorageTest, AccountRecordIsTheJsonTextOfTheModel) {
  PennaloUser user = PennaloUser::fromJson(referenceJson("pennalo_user.json"), "tok-123");
  await(storage_->saveAccount(user));
  std::string text = user.toJson().dump();
  box::Bytes b = bytes("users");
  // The model's JSON text lies between byte 15 and the last 4 bytes, with 19 bytes around it in
  // all. Offset 9 is the same place the cache test reads as 4 + 2 + 3.
  ASSERT_EQ(b.size(), text.size() + 19);
  EXPECT_EQ(b[9], 32);
  EXPECT_EQ(b[10], 4);
  EXPECT_EQ(std::string(b.begin() + 15, b.end() - 4), text);
  reopen();
  EXPECT_EQ(await(storage_->getUser(user.username)), user);
}

TEST_F(StorageTest, UpdateUserCacheReplacesTheLastMatchAndReportsNewMessages) {
  std::vector<std::string> reported;
  // Had the repeated "Hallo" been reported, this check would fail, because by then the last max
  // record already holds "Hallo".
  storage_->onMessageChanged = [&](const std::string& text) {
    reported.push_back(text);
    // Called before the write: the stored record still has the old message.
    auto users = store().box<PennaloUser>("users");
    EXPECT_EQ(users.getAt(users.length() - 1).message, std::nullopt);
  };
  await(storage_->saveAccount(account("anna")));
  // Two records of one username (as an older file may hold): the last one counts.
  auto users = await(store().openBox<PennaloUser>("users"));
  await(users.add(account("max")));
  await(users.add(account("max")));

  // Updating with no message while none is stored reports nothing.
  await(storage_->updateUserCache(account("max")));
  await(storage_->updateUserCache(account("max", "Hallo")));
  EXPECT_THAT(reported, ElementsAre("Hallo"));
  await(storage_->updateUserCache(account("max", "Hallo")));
  storage_->onMessageChanged = [&](const std::string& text) { reported.push_back(text); };
  // Clearing the message is not reported either.
  await(storage_->updateUserCache(account("max")));
  EXPECT_THAT(reported, ElementsAre("Hallo"));
  await(storage_->updateUserCache(account("max", "Neu")));
  EXPECT_THAT(reported, ElementsAre("Hallo", "Neu"));
  // Only the last of the two max records changes; the earlier one keeps no message.
  EXPECT_EQ(users.getAt(1).message, std::nullopt);
  EXPECT_EQ(users.getAt(2).message, "Neu");

  // An account that is not stored is neither added nor written anywhere.
  auto before = bytes("users");
  await(storage_->updateUserCache(account("ghost", "Boo")));
  EXPECT_EQ(bytes("users"), before);
  EXPECT_THAT(reported, ElementsAre("Hallo", "Neu"));
  EXPECT_THAT(usernames(), ElementsAre("anna", "max", "max"));

  // Removal takes the last match too.
  await(storage_->removeUser("max"));
  ASSERT_EQ(users.length(), 2u);
  // The max record at key 2 is gone, so the earlier one, at key 1, now sits at position 1.
  EXPECT_EQ(users.keyAt(1), box::BoxKey(1));
}

TEST_F(StorageTest, SettingsDefaultIsReturnedNotStored) {
  SettingsModel settings = await(storage_->loadSettings(account("max")));
  EXPECT_TRUE(settings.checkVertretungsplan);
  EXPECT_FALSE(settings.alreadyAskedForNotificationPermission);
  EXPECT_TRUE(await(store().openBox<SettingsModel>("settings")).isEmpty());
  EXPECT_EQ(size("settings"), 0u);

  // copyWith keeps checkVertretungsplan and sets the second field, giving {true, true}. Anna,
  // never saved, still reads the default {true, false}.
  await(storage_->saveSettings(account("max"), settings.copyWith(std::nullopt, true)));
  reopen();
  EXPECT_EQ(await(storage_->loadSettings(account("max"))), (SettingsModel{true, true}));
  EXPECT_EQ(await(storage_->loadSettings(account("anna"))), (SettingsModel{true, false}));

  // A record without alreadyAskedForNotificationPermission reads that field as false.
  plant("settings", 5, "old", R"({"checkVertretungsplan":false})");
  EXPECT_EQ(await(storage_->loadSettings(account("old"))), (SettingsModel{false, false}));
  EXPECT_EQ(SettingsModel{}.copyWith(false).toJson().dump(),
            R"({"checkVertretungsplan":false,"alreadyAskedForNotificationPermission":false})");
}

TEST_F(StorageTest, CachesAreKeptPerUsernameAndSurviveReopen) {
  auto plan = VertretungsplanResult::fromJson(referenceJson("vertretungsplan.json"));
  auto termine = TermineResult::parseJson(referenceJson("termine.json"));
  auto stundenplan = StundenplanResult::parseJson(referenceJson("stundenplan.json"));
  auto courses = CoursesResult::parseJson(referenceJson("courses.json"));
  VertretungsplanResult otherPlan = plan;
  // A different stand lets the two accounts' plans be told apart after the reopen.
  otherPlan.stand = "01.08.2024 08:00";

  await(storage_->cacheVertretungsplan(account("max"), plan));
  await(storage_->cacheVertretungsplan(account("anna"), otherPlan));
  await(storage_->cacheTermine(account("max"), termine));
  await(storage_->cacheStundenplan(account("max"), stundenplan));
  await(storage_->cacheMoodleCourses(account("max"), courses));
  reopen();

  EXPECT_EQ(await(storage_->getCachedVertretungsplan(account("max"))), plan);
  EXPECT_EQ(await(storage_->getCachedVertretungsplan(account("anna"))), otherPlan);
  EXPECT_EQ(await(storage_->getCachedTermine(account("max"))), termine);
  EXPECT_EQ(await(storage_->getCachedStundenplan(account("max"))), stundenplan);
  EXPECT_EQ(await(storage_->getCachedMoodleCourses(account("max"))), courses);
  EXPECT_EQ(await(storage_->getCachedTermine(account("anna"))), std::nullopt);
  // Cache lookups are case-sensitive: "Max" finds nothing of max's.
  EXPECT_EQ(await(storage_->getCachedMoodleCourses(account("Max"))), std::nullopt);

  // The records carry the type bytes 32 + their adapter's id.
  EXPECT_EQ(bytes("vertretungsplan")[4 + 2 + 3], 33);
  EXPECT_EQ(bytes("termine")[4 + 2 + 3], 34);
  EXPECT_EQ(bytes("stundenplan")[4 + 2 + 3], 35);
  EXPECT_EQ(bytes("courses")[4 + 2 + 3], 36);
}

TEST_F(StorageTest, AdaptersAreRegisteredOncePerStore) {
  // A second Storage on the same store must not fail by registering its adapters again, and its
  // write is visible through the first one.
  Storage second(store());
  await(second.saveAccount(account("max")));
  EXPECT_THAT(usernames(), ElementsAre("max"));
}

TEST_F(StorageTest, UnreadableRecordFailsTheOpeningAndKeepsTheFile) {
  await(storage_->saveAccount(account("max")));
  // Type id 0 gives the type byte 32 checked for users records above. The cut-off text lands at a
  // new key 1, beside max at key 0.
  plant("users", 0, 1, "{\"name\": ");
  auto planted = bytes("users");
  try {
    await(storage_->getUsers());
    FAIL() << "read a record that is not JSON";
  } catch (const box::BoxOpenError& e) {
    EXPECT_EQ(e.box(), "users");
    EXPECT_THAT(e.what(), ::testing::HasSubstr("\"users\""));
  }
  // The failed opening leaves the file byte for byte as planted.
  EXPECT_EQ(bytes("users"), planted);
}

}  // namespace
}  // namespace pennalo
