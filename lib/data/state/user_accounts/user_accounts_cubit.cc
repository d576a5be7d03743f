/*
 * Keeps the stored-account list current by rereading storage on each sign-in and after each
 * removal; the subscription looks only at the kind of the user state.
 */
#include "data/state/user_accounts/user_accounts_cubit.h"

#include <memory>

#include "data/state/user/user_cubit.h"
#include "data/storage/storage.h"

namespace pennalo {

UserAccountsCubit::UserAccountsCubit(Storage& storage, UserCubit& userCubit)
    : Cubit(std::make_shared<UserAccountsInitial>()), storage_(storage) {
  _userStream = userCubit.listen([this](const UserCubit::StatePtr& state) {
    if (state->is<UserLoggedIn>()) async::startWithoutWaiting(load());
  });
}

async::Task<void> UserAccountsCubit::load() {
  auto users = co_await storage_.getUsers();
  emit(std::make_shared<UserAccountsLoaded>(std::move(users)));
}

async::Task<void> UserAccountsCubit::removeUser(PennaloUser user) {
  co_await storage_.removeUser(user.username);
  // Not awaited, so removeUser ends once the entry is gone, and the new list arrives later as a
  // UserAccountsLoaded.
  async::startWithoutWaiting(load());
}

void UserAccountsCubit::close() {
  _userStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
