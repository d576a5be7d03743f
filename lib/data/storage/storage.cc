/*
 * Keeps the accounts, their settings and per-account caches in typed boxes of the box store,
 * registering the adapters that serialize the six record types. Account operations open "users"
 * and scan it by username: getUser takes the first match, while updateUserCache and removeUser
 * take the last. The four cache and read pairs share two templates that key each box by username.
 * getLegacyUser reads the previous generation's accounts through LegacyStorage with the legacy
 * key, collecting each token and removing that account as it goes.
 */
#include "data/storage/storage.h"

#include <algorithm>
#include <stdexcept>

#include "constants/build_config.h"
#include "data/storage/legacy_storage.h"
#include "data/storage/record_adapters.h"

namespace pennalo {
namespace {

// Position of the last account with `username`, or nothing.
std::optional<std::size_t> lastWithUsername(const box::Box<PennaloUser>& users,
                                            const std::string& username) {
  // Each match overwrites the previous one, so the last wins; for example, usernames [a, b, a]
  // searched for "a" give 2.
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < users.length(); ++i)
    if (users.getAt(i).username == username) found = i;
  return found;
}

}  // namespace

Storage::Storage(box::BoxStore& store, std::string legacyKey)
    : store_(store), legacyKey_(std::move(legacyKey)) {
  // The six adapters are registered together here, so type id 0 being present is taken to mean all
  // of them are.
  if (store_.isAdapterRegistered(0)) return;
  store_.registerAdapter(std::make_shared<PennaloUserAdapter>(0));
  store_.registerAdapter(std::make_shared<VertretungsplanResultAdapter>(1));
  store_.registerAdapter(std::make_shared<TermineResultAdapter>(2));
  store_.registerAdapter(std::make_shared<StundenplanResultAdapter>(3));
  store_.registerAdapter(std::make_shared<CoursesResultAdapter>(4));
  store_.registerAdapter(std::make_shared<SettingsModelAdapter>(5));
}

std::string Storage::defaultLegacyKey() { return build_config::kLegacyBoxKey; }

async::Task<std::vector<PennaloUser>> Storage::getUsers() {
  auto users = co_await openBox<PennaloUser>(kUsersBox);
  co_return users.values();
}

async::Task<PennaloUser> Storage::getUser(std::string username) {
  auto users = co_await getUsers();
  auto it = std::find_if(users.begin(), users.end(),
                         [&](const PennaloUser& u) { return u.username == username; });
  if (it == users.end())
    throw std::out_of_range("No stored account has the username \"" + username + "\"");
  co_return *it;
}

async::Task<std::vector<std::string>> Storage::getSavedUsernames() {
  auto users = co_await getUsers();
  std::vector<std::string> names;
  names.reserve(users.size());
  for (const auto& u : users) names.push_back(u.username);
  co_return names;
}

async::Task<void> Storage::saveAccount(PennaloUser user) {
  auto users = co_await openBox<PennaloUser>(kUsersBox);
  // A username already stored ends the call without writing, so the stored record is kept, not
  // refreshed; updateUserCache is what replaces it.
  for (std::size_t i = 0; i < users.length(); ++i)
    if (users.getAt(i).username == user.username) co_return;
  co_await users.add(std::move(user));
}

async::Task<void> Storage::updateUserCache(PennaloUser user) {
  auto users = co_await openBox<PennaloUser>(kUsersBox);
  auto position = lastWithUsername(users, user.username);
  // Only stored accounts are updated: adding here could bring back an
  // account that was removed while its sign-in was still running.
  if (!position) co_return;
  PennaloUser stored = users.getAt(*position);
  // Reported only when the message differs, a callback is set and the new message is non-null; a
  // message cleared to null is written but not reported. The report comes before the write, so it
  // happens even if the put then fails.
  if (stored.message != user.message && onMessageChanged && user.message)
    onMessageChanged(*user.message);
  // Writing under the existing key keeps the account at its place in insertion order.
  co_await users.put(users.keyAt(*position), std::move(user));
}

async::Task<void> Storage::removeUser(std::string username) {
  auto users = co_await openBox<PennaloUser>(kUsersBox);
  auto position = lastWithUsername(users, username);
  if (!position) co_return;
  co_await users.deleteKey(users.keyAt(*position));
}

async::Task<SettingsModel> Storage::loadSettings(PennaloUser user) {
  auto settings = co_await openBox<SettingsModel>(kSettingsBox);
  // The default is returned without being written, so loading never creates a settings record.
  co_return settings.get(user.username, SettingsModel{});
}

async::Task<void> Storage::saveSettings(PennaloUser user, SettingsModel settings) {
  auto box = co_await openBox<SettingsModel>(kSettingsBox);
  co_await box.put(user.username, settings);
}

template <class T>
async::Task<void> Storage::cache(const char* boxName, std::string username, T result) {
  auto box = co_await openBox<T>(boxName);
  // One entry per username: a new put replaces the previous copy of that account's data.
  co_await box.put(std::move(username), std::move(result));
}

template <class T>
async::Task<std::optional<T>> Storage::cached(const char* boxName, std::string username) {
  auto box = co_await openBox<T>(boxName);
  co_return box.get(username);
}

async::Task<void> Storage::cacheVertretungsplan(PennaloUser user, VertretungsplanResult result) {
  // These wrappers return the template's task without awaiting it; the username is copied into the
  // template's by-value parameter before this function returns, so `user` need not live on.
  return cache(kVertretungsplanBox, user.username, std::move(result));
}
async::Task<void> Storage::cacheTermine(PennaloUser user, TermineResult result) {
  return cache(kTermineBox, user.username, std::move(result));
}
async::Task<void> Storage::cacheStundenplan(PennaloUser user, StundenplanResult result) {
  return cache(kStundenplanBox, user.username, std::move(result));
}
async::Task<void> Storage::cacheMoodleCourses(PennaloUser user, CoursesResult result) {
  return cache(kCoursesBox, user.username, std::move(result));
}
async::Task<std::optional<VertretungsplanResult>> Storage::getCachedVertretungsplan(
    PennaloUser user) {
  return cached<VertretungsplanResult>(kVertretungsplanBox, user.username);
}
async::Task<std::optional<TermineResult>> Storage::getCachedTermine(PennaloUser user) {
  return cached<TermineResult>(kTermineBox, user.username);
}
async::Task<std::optional<StundenplanResult>> Storage::getCachedStundenplan(PennaloUser user) {
  return cached<StundenplanResult>(kStundenplanBox, user.username);
}
async::Task<std::optional<CoursesResult>> Storage::getCachedMoodleCourses(PennaloUser user) {
  return cached<CoursesResult>(kCoursesBox, user.username);
}

async::Task<std::vector<std::string>> Storage::getLegacyUser() {
  // The legacy reader lives only for this call; the operations it owns end with it.
  LegacyStorage legacy(store_, box::BoxCipher::fromText(legacyKey_));
  auto accounts = co_await legacy.loadUserAccounts();
  std::vector<std::string> tokens;
  tokens.reserve(accounts.size());
  // One removal after the other: each loads the list the previous one left.
  for (const auto& account : accounts) {
    tokens.push_back(account.token);
    co_await legacy.removeUserAccountByToken(account.token);
  }
  co_return tokens;
}

}  // namespace pennalo
