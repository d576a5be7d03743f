// UserAccountsCubit: the list of accounts stored on this device, for the
// account screen and the add-account form. It reloads the list at every
// sign-in (every UserLoggedIn of UserCubit), after an account was added
// (AddAccountLoginCubit starts load()) and after a removal.
//
// Lives as long as the root object; the storage and the UserCubit must
// outlive it. Loads are neither cancelled nor serialised: a load started by
// a sign-in and one started by a removal may both complete, each emitting
// the list it read.
#pragma once

#include "async/cubit.h"
#include "async/task.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/user_accounts/user_accounts_state.h"

namespace pennalo {

class Storage;
class UserCubit;

class UserAccountsCubit : public async::Cubit<UserAccountsState> {
 public:
  // Starts in UserAccountsInitial and subscribes to `userCubit`: every
  // UserLoggedIn starts load(); other user states are ignored.
  UserAccountsCubit(Storage& storage, UserCubit& userCubit);

  // Reads the stored accounts and emits UserAccountsLoaded with them.
  async::Task<void> load();

  // Removes the stored account with the user's user name (nothing when it
  // is not stored any more), then starts load() without waiting. The
  // account's settings and caches stay, and the signed-in account does not
  // change even when it is the one removed.
  async::Task<void> removeUser(PennaloUser user);

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

 private:
  Storage& storage_;
  async::Subscription _userStream;
};

}  // namespace pennalo
