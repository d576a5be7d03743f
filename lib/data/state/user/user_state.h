// The states of UserCubit: who is signed in for the whole app. They compare
// by identity, so every emit reaches the subscribers.
#pragma once

#include "async/state.h"
#include "data/pennalomodels/pennalo_user.h"

namespace pennalo {

class UserState : public async::State {};

// Nobody signed in yet.
class UserInitial : public UserState {};

// A fresh sign-in of `user` is asked for; StartCubit performs it.
class UserLogInRequested : public UserState {
 public:
  explicit UserLogInRequested(PennaloUser user) : user(std::move(user)) {}
  const PennaloUser user;
};

// `user` is signed in. `offline`: entered with the offline button, so the
// downloading holders use their cached copies. `askForNotificationPermission`:
// the account had not been asked before this sign-in.
class UserLoggedIn : public UserState {
 public:
  UserLoggedIn(PennaloUser user, bool offline, bool askForNotificationPermission)
      : user(std::move(user)),
        offline(offline),
        askForNotificationPermission(askForNotificationPermission) {}
  const PennaloUser user;
  const bool offline;
  const bool askForNotificationPermission;
};

}  // namespace pennalo
