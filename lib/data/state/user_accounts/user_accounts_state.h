// The states of UserAccountsCubit: the accounts stored on this device. They
// compare by identity, so every load reaches the subscribers, even when the
// list it read is the same as before.
#pragma once

#include <utility>
#include <vector>

#include "async/state.h"
#include "data/pennalomodels/pennalo_user.h"

namespace pennalo {

class UserAccountsState : public async::State {};

// Nothing loaded yet.
class UserAccountsInitial : public UserAccountsState {};

// `users`: every stored account, in stored (insertion) order.
class UserAccountsLoaded : public UserAccountsState {
 public:
  explicit UserAccountsLoaded(std::vector<PennaloUser> users) : users(std::move(users)) {}
  const std::vector<PennaloUser> users;
};

}  // namespace pennalo
