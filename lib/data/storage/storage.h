// Storage: the app's data on the device — the signed-in accounts, one
// settings record per account, and the last downloaded copy of each
// feature's data per account — in boxes of the box store.
//
// Boxes (all plain): "users" (PennaloUser under automatic integer keys, in
// insertion order), "settings" (SettingsModel), "vertretungsplan",
// "termine", "stundenplan", "courses" (each result keyed by the account's
// username, exact and case-sensitive). The legacy boxes are read through
// LegacyStorage by getLegacyUser.
//
// Every operation is a task that resumes from the loop; failures of the box
// store reach the caller. A box is opened the first time it is needed and
// stays open. The store must outlive this object. Operations still under
// way when it is destroyed end with it (async::Lifetime); a write they had
// handed to the store goes on there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "box/box_store.h"
#include "data/api/models/courses_result.h"
#include "data/api/models/stundenplan_result.h"
#include "data/api/models/termine_result.h"
#include "data/api/models/vertretungsplan_result.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/storage/settings_model.h"

namespace pennalo {

class Storage : public async::LifetimeOwner {
 public:
  static constexpr const char* kUsersBox = "users";
  static constexpr const char* kSettingsBox = "settings";
  static constexpr const char* kVertretungsplanBox = "vertretungsplan";
  static constexpr const char* kTermineBox = "termine";
  static constexpr const char* kStundenplanBox = "stundenplan";
  static constexpr const char* kCoursesBox = "courses";

  // Registers the six record adapters (type ids 0 ... 5) with `store`, unless
  // type id 0 is already registered (a second Storage in the same run).
  // `legacyKey` is the 32-character key of the legacy boxes.
  explicit Storage(box::BoxStore& store, std::string legacyKey = defaultLegacyKey());
  ~Storage() { lifetime().end(); }
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  static std::string defaultLegacyKey();

  // Called by updateUserCache with an account's new server message.
  std::function<void(const std::string&)> onMessageChanged;

  // All accounts in insertion order.
  async::Task<std::vector<PennaloUser>> getUsers();
  // The first account with `username`; throws std::out_of_range if none.
  async::Task<PennaloUser> getUser(std::string username);
  async::Task<std::vector<std::string>> getSavedUsernames();
  // Adds `user` under a new key unless its username is already stored.
  async::Task<void> saveAccount(PennaloUser user);
  // Replaces the last stored account with the user's username. A new,
  // non-null message that differs from the stored one is first passed to
  // onMessageChanged. No stored account with that username: nothing is
  // written (and no message reported) — it never adds or replaces another.
  async::Task<void> updateUserCache(PennaloUser user);
  // Deletes the last stored account with `username`; settings and caches stay.
  async::Task<void> removeUser(std::string username);

  // The stored settings, or the default (check on, not yet asked), which is not stored.
  async::Task<SettingsModel> loadSettings(PennaloUser user);
  async::Task<void> saveSettings(PennaloUser user, SettingsModel settings);

  async::Task<void> cacheVertretungsplan(PennaloUser user, VertretungsplanResult result);
  async::Task<void> cacheTermine(PennaloUser user, TermineResult result);
  async::Task<void> cacheStundenplan(PennaloUser user, StundenplanResult result);
  async::Task<void> cacheMoodleCourses(PennaloUser user, CoursesResult result);
  async::Task<std::optional<VertretungsplanResult>> getCachedVertretungsplan(PennaloUser user);
  async::Task<std::optional<TermineResult>> getCachedTermine(PennaloUser user);
  async::Task<std::optional<StundenplanResult>> getCachedStundenplan(PennaloUser user);
  async::Task<std::optional<CoursesResult>> getCachedMoodleCourses(PennaloUser user);

  // The tokens of the previous generation's accounts, in stored order; each
  // found account is removed from the legacy boxes (the removals build on
  // each other; their writes are not waited for). Empty: no legacy accounts.
  async::Task<std::vector<std::string>> getLegacyUser();

 private:
  template <class T>
  async::Task<box::Box<T>> openBox(std::string name) {
    co_return co_await store_.openBox<T>(std::move(name));
  }
  template <class T>
  async::Task<void> cache(const char* boxName, std::string username, T result);
  template <class T>
  async::Task<std::optional<T>> cached(const char* boxName, std::string username);

  box::BoxStore& store_;
  std::string legacyKey_;
};

}  // namespace pennalo
