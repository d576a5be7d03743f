// UserCubit: tells the whole app which account is signed in. Most holders
// follow its states and reload their data on every UserLoggedIn.
#pragma once

#include <optional>

#include "async/cubit.h"
#include "async/task.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/user/user_state.h"

namespace pennalo {

class Storage;

class UserCubit : public async::Cubit<UserState> {
 public:
  // Starts in UserInitial. `storage` must outlive the holder.
  explicit UserCubit(Storage& storage);

  // Signs `user` in for the whole app: remembers it, starts storing it
  // without waiting, loads its settings, emits UserLoggedIn and, at the
  // account's first sign-in on this device, stores that it was asked for
  // notification permission.
  async::Task<void> login(PennaloUser user, bool offline = false);

  // Asks for a fresh sign-in of the signed-in account (UserLogInRequested);
  // does nothing before the first sign-in.
  void reLogin();

  // The account signed in last; none before the first sign-in.
  const std::optional<PennaloUser>& user() const { return user_; }

 private:
  Storage& storage_;
  std::optional<PennaloUser> user_;
};

}  // namespace pennalo
