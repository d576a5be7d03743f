/*
 * Reads the previous generation's encrypted boxes, all opened with the one cipher given at
 * construction, and turns each stored value into a list of JSON texts and then into models.
 * loadUserAccounts loads the teachers once, then reads each account's subjects and timetable
 * entries only so that an unreadable record fails the load, and builds the account from the same
 * JSON text. removeUserAccountByToken reloads the whole list through loadUserAccounts, filters it
 * and rewrites "tokens", so every removal re-validates all remaining accounts.
 */
#include "data/storage/legacy_storage.h"

#include "data/storage/hive_boxes.h"

namespace pennalo {
namespace {

// The previous generation wrote typed string lists (type 9); a mixed list
// holding only strings is read the same way.
std::vector<std::string> textsOf(const box::BoxValue& value, const std::string& where) {
  // A typed string list is returned as it is; a generic list is checked element by element, so a
  // single non-string element fails the whole value with an error naming the key and the box.
  if (value.kind() == box::BoxValue::Kind::stringList) return value.asStringList();
  if (value.kind() == box::BoxValue::Kind::list) {
    std::vector<std::string> texts;
    for (const auto& item : value.asList()) {
      if (item.kind() != box::BoxValue::Kind::string)
        throw box::BoxTypeError(where + " holds a list element that is not a string");
      texts.push_back(item.asString());
    }
    return texts;
  }
  // Any other kind, such as a single string or a number, throws with that kind's name.
  throw box::BoxTypeError(where + " is not a list of strings but a " +
                          box::BoxValue::kindName(value.kind()));
}

// Parses each text in order and hands it to `read`; a parse or reader failure propagates, so one
// bad record fails the whole list.
template <class T, class Read>
std::vector<T> readAll(const std::vector<std::string>& texts, Read read) {
  std::vector<T> out;
  out.reserve(texts.size());
  for (const auto& text : texts) out.push_back(read(Json::parse(text)));
  return out;
}

}  // namespace

LegacyStorage::LegacyStorage(box::BoxStore& store, box::BoxCipher cipher)
    : store_(store), cipher_(std::move(cipher)) {}

async::Task<box::Box<box::BoxValue>> LegacyStorage::openBox(std::string name) {
  co_return co_await store_.openBox<box::BoxValue>(std::move(name), cipher_);
}

async::Task<std::vector<std::string>> LegacyStorage::readTexts(std::string boxName,
                                                               std::string key) {
  auto box = co_await openBox(boxName);
  auto value = box.get(key);
  // A missing key reads as an empty list, so a box that was never written yields no accounts,
  // teachers or entries.
  if (!value) co_return std::vector<std::string>{};
  co_return textsOf(*value, "\"" + key + "\" of the box \"" + boxName + "\"");
}

async::Task<std::vector<legacy::UserModel>> LegacyStorage::loadUserAccounts() {
  auto texts = co_await readTexts("appSettings", "tokens");
  // The teachers are read once, before the loop, and shared by every account's timetable read,
  // because UnterrichtModel::fromJson takes the subjects and teachers list.
  auto teachers = co_await loadLehrer();
  std::vector<legacy::UserModel> accounts;
  accounts.reserve(texts.size());
  for (const auto& text : texts) {
    Json json = Json::parse(text);
    std::string username = JsonObject(json).string("username");
    auto subjects = co_await loadFaecher(username);
    // The timetable entries are discarded; the call is here only so that its failure fails the
    // load.
    co_await loadUnterricht(username, subjects, teachers);
    accounts.push_back(legacy::UserModel::fromJson(json));
  }
  co_return accounts;
}

async::Task<std::vector<legacy::UserModel>> LegacyStorage::removeUserAccountByToken(
    std::string token) {
  auto accounts = co_await loadUserAccounts();
  // erase_if removes every account whose token matches, so duplicates all go; an unknown token
  // leaves the list as it was, but it is still rewritten.
  std::erase_if(accounts, [&](const legacy::UserModel& a) { return a.token == token; });
  co_await saveUserAccounts(accounts);
  co_return accounts;
}

async::Task<void> LegacyStorage::saveUserAccounts(std::vector<legacy::UserModel> accounts) {
  auto box = co_await openBox("appSettings");
  std::vector<std::string> texts;
  texts.reserve(accounts.size());
  for (const auto& a : accounts) texts.push_back(a.toJson().dump());
  // The list is in memory at once; the write goes on without us.
  async::startWithoutWaiting(box.put("tokens", box::BoxValue(std::move(texts))));
}

async::Task<std::vector<legacy::LehrerModel>> LegacyStorage::loadLehrer() {
  auto texts = co_await readTexts("lehrer", "lehrer");
  co_return readAll<legacy::LehrerModel>(texts, legacy::LehrerModel::fromJson);
}

async::Task<std::vector<legacy::FachModel>> LegacyStorage::loadFaecher(std::string username) {
  auto texts = co_await readTexts(HiveBoxes::faecherCacheBox(username), "faecher");
  co_return readAll<legacy::FachModel>(texts, legacy::FachModel::fromJson);
}

async::Task<std::vector<legacy::UnterrichtModel>> LegacyStorage::loadUnterricht(
    std::string username, std::vector<legacy::FachModel> subjects,
    std::vector<legacy::LehrerModel> teachers) {
  auto texts = co_await readTexts(HiveBoxes::unterrichtCacheBox(username), "unterricht");
  // The lambda captures the parameters by reference; readAll runs it synchronously inside this
  // coroutine, whose frame holds them.
  co_return readAll<legacy::UnterrichtModel>(texts, [&](const Json& json) {
    return legacy::UnterrichtModel::fromJson(json, subjects, teachers);
  });
}

}  // namespace pennalo
