// The states of StartCubit: where the start flow stands. Every state is a
// new object and they compare by identity, so every emit reaches the
// subscribers (a second StartLoading after a rejected token is shown again).
//
// Kinds: StartNoUsersFound, StartUsersFound and StartLegacyUsersFound are
// StartLoaded; StartLoginFailed and StartLoginSuccess are StartLogin, so
// `state->is<StartLogin>()` holds for them too — test the specific kinds
// first.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "async/state.h"
#include "data/errors/pennalo_error.h"

namespace pennalo {

class StartState : public async::State {};

// Created, nothing done yet.
class StartInitial : public StartState {};

// Looking for stored accounts.
class StartLoading : public StartState {};

// The search for accounts has ended (one of the three kinds below).
class StartLoaded : public StartState {};

// No account and no account of the previous app generation.
class StartNoUsersFound : public StartLoaded {};

// Several accounts are stored (at least two); the student chooses one.
class StartUsersFound : public StartLoaded {
 public:
  explicit StartUsersFound(std::vector<std::string> usernames) : usernames(std::move(usernames)) {}
  const std::vector<std::string> usernames;  // in stored order
};

// Only accounts of the previous app generation exist; their tokens (already
// removed from the legacy boxes).
class StartLegacyUsersFound : public StartLoaded {
 public:
  explicit StartLegacyUsersFound(std::vector<std::string> tokens) : tokens(std::move(tokens)) {}
  const std::vector<std::string> tokens;
};

// The stored accounts could not be read (a full disk, a read-only data
// folder, another running Pennalo holding them, ...): `error` is the
// StorageError saying what is wrong; load() again may help.
class StartLoadFailed : public StartState {
 public:
  explicit StartLoadFailed(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

// A sign-in with a stored token is running.
class StartLogin : public StartState {};

// The sign-in failed for another reason than a rejected token.
class StartLoginFailed : public StartLogin {
 public:
  explicit StartLoginFailed(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

// The account is signed in (or was entered offline).
class StartLoginSuccess : public StartLogin {};

}  // namespace pennalo
