// A real UserCubit for dashboard tests: a box store on a fresh directory, the
// app's Storage over it, and the holder, fed accounts through its own login.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "box/box_store.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/user/user_cubit.h"
#include "data/storage/storage.h"

namespace pennalo::testing {

// An account as the server hands it out; `klasse` empty for none.
PennaloUser demoUser(std::string name, std::string username, std::optional<std::string> klasse);

class UserSession {
 public:
  UserSession();
  ~UserSession();

  // Stores `user` as an account and signs it in through UserCubit::login;
  // returns once UserLoggedIn has been delivered to subscribers.
  void signIn(const PennaloUser& user, bool offline = false);

  UserCubit& userCubit() { return *userCubit_; }

 private:
  std::unique_ptr<box::BoxStore> store_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<UserCubit> userCubit_;
};

}  // namespace pennalo::testing
