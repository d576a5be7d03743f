// The states of AddAccountLoginCubit. They compare by kind only: two states
// of the same kind are equal whatever they hold, and the holder does not
// emit a state equal to its current one (so a second change of the user
// name in a row emits nothing; the holder still keeps the new text).
#pragma once

#include <string>
#include <utility>

#include "async/state.h"
#include "data/errors/pennalo_error.h"
#include "utils/secret_text.h"

namespace pennalo {

class AddAccountLoginState : public async::State {};

class AddAccountLoginInitial : public async::EqualByKind<AddAccountLoginState> {};

class AddAccountLoginUsernameChangedState : public async::EqualByKind<AddAccountLoginState> {
 public:
  explicit AddAccountLoginUsernameChangedState(std::string username)
      : username(std::move(username)) {}
  const std::string username;
};

class AddAccountLoginPasswordChangedState : public async::EqualByKind<AddAccountLoginState> {
 public:
  explicit AddAccountLoginPasswordChangedState(std::string password)
      : password(std::move(password)) {}
  // The password is overwritten when the state goes away.
  ~AddAccountLoginPasswordChangedState() override {
    wipeSecret(const_cast<std::string&>(password));
  }
  const std::string password;
};

// A registration is running.
class AddAccountLoginSubmittedState : public async::EqualByKind<AddAccountLoginState> {};

// The account was registered and is stored (or was stored already).
class AddAccountLoginSuccessState : public async::EqualByKind<AddAccountLoginState> {};

class AddAccountLoginFailedState : public async::EqualByKind<AddAccountLoginState> {
 public:
  explicit AddAccountLoginFailedState(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

}  // namespace pennalo
