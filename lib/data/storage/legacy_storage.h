// LegacyStorage: reads and prunes the encrypted boxes of the previous app
// generation ("appSettings", "lehrer", USERNAME_faecher, USERNAME_unterricht).
// Every value is a list of JSON texts; a missing key reads as an empty list.
// A box that cannot be opened, or a record that cannot be read, fails the
// whole call.
#pragma once

#include <string>
#include <vector>

#include "async/task.h"
#include "box/box_store.h"
#include "data/models/fach_model.h"
#include "data/models/lehrer_model.h"
#include "data/models/unterricht_model.h"
#include "data/models/user_model.h"

namespace pennalo {

class LegacyStorage : public async::LifetimeOwner {
 public:
  // `store` must outlive this object. Its operations end with it
  // (async::Lifetime).
  LegacyStorage(box::BoxStore& store, box::BoxCipher cipher);
  ~LegacyStorage() { lifetime().end(); }

  // The accounts of "appSettings"/"tokens", in stored order. Loads each
  // account's subjects and timetable entries too (not part of the result),
  // so that an unreadable account fails the load.
  async::Task<std::vector<legacy::UserModel>> loadUserAccounts();
  // Removes every account with `token` and yields the rest. The new list is
  // applied at once (a following call sees it); its write is not waited for.
  async::Task<std::vector<legacy::UserModel>> removeUserAccountByToken(std::string token);

  async::Task<std::vector<legacy::LehrerModel>> loadLehrer();
  async::Task<std::vector<legacy::FachModel>> loadFaecher(std::string username);
  async::Task<std::vector<legacy::UnterrichtModel>> loadUnterricht(
      std::string username, std::vector<legacy::FachModel> subjects,
      std::vector<legacy::LehrerModel> teachers);

 private:
  async::Task<box::Box<box::BoxValue>> openBox(std::string name);
  async::Task<std::vector<std::string>> readTexts(std::string box, std::string key);
  async::Task<void> saveUserAccounts(std::vector<legacy::UserModel> accounts);

  box::BoxStore& store_;
  box::BoxCipher cipher_;
};

}  // namespace pennalo
