// The states of LoginCubit. LoginCredentialsChanged, LoginFocusChanged,
// LoginAcceptStatusChanged and LoginSuccess compare by their fields; the
// others compare by kind alone. The holder does not emit a state equal to
// its current one, so a focus report that changes nothing emits nothing.
#pragma once

#include <string>
#include <utility>

#include "async/state.h"
#include "data/errors/pennalo_error.h"
#include "utils/secret_text.h"

namespace pennalo {

class LoginState : public async::State {};

class LoginInitial : public async::EqualByKind<LoginState> {};

// The password is overwritten when the state goes away.
class LoginCredentialsChanged : public LoginState {
 public:
  LoginCredentialsChanged(std::string username, std::string password)
      : username(std::move(username)), password(std::move(password)) {}
  ~LoginCredentialsChanged() override { wipeSecret(const_cast<std::string&>(password)); }
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const LoginCredentialsChanged*>(&other);
    return o && o->username == username && o->password == password;
  }
  const std::string username;
  const std::string password;
};

// Which field has the focus and how long both texts are (in UTF-16 code
// units), for the mascot.
class LoginFocusChanged : public LoginState {
 public:
  LoginFocusChanged(bool usernameFocused, bool passwordFocused, int usernameLength,
                    int passwordLength)
      : usernameFocused(usernameFocused),
        passwordFocused(passwordFocused),
        usernameLength(usernameLength),
        passwordLength(passwordLength) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const LoginFocusChanged*>(&other);
    return o && o->usernameFocused == usernameFocused && o->passwordFocused == passwordFocused &&
           o->usernameLength == usernameLength && o->passwordLength == passwordLength;
  }
  const bool usernameFocused;
  const bool passwordFocused;
  const int usernameLength;
  const int passwordLength;
};

class LoginAcceptStatusChanged : public LoginState {
 public:
  LoginAcceptStatusChanged(bool privacyAccepted, bool termsAccepted)
      : privacyAccepted(privacyAccepted), termsAccepted(termsAccepted) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const LoginAcceptStatusChanged*>(&other);
    return o && o->privacyAccepted == privacyAccepted && o->termsAccepted == termsAccepted;
  }
  const bool privacyAccepted;
  const bool termsAccepted;
};

// Whether the form may be sent. Compares by kind: it always follows one of
// the form states above, so it never meets an equal current state.
class LoginSubmittableChanged : public async::EqualByKind<LoginState> {
 public:
  explicit LoginSubmittableChanged(bool submittable) : submittable(submittable) {}
  const bool submittable;
};

class LoginSubmitting : public async::EqualByKind<LoginState> {};

// The account was registered and stored.
class LoginSuccess : public LoginState {
 public:
  LoginSuccess(std::string username, bool untisRequired)
      : username(std::move(username)), untisRequired(untisRequired) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const LoginSuccess*>(&other);
    return o && o->username == username && o->untisRequired == untisRequired;
  }
  const std::string username;
  const bool untisRequired;
};

class LoginFailed : public async::EqualByKind<LoginState> {
 public:
  explicit LoginFailed(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

}  // namespace pennalo
