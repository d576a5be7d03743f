// The states of MoodleCredentialsCubit. They compare by class and fields, so
// typing that leaves the button as it was emits nothing.
#pragma once

#include <string>
#include <utility>

#include "async/state.h"
#include "data/errors/pennalo_error.h"

namespace pennalo {

class MoodleCredentialsState : public async::State {};

// Before any sign-in.
class MoodleCredentialsInitial : public async::EqualByKind<MoodleCredentialsState> {};

// The Moodle user name was taken from the signed-in account.
class MoodleCredentialsSetUsername : public MoodleCredentialsState {
 public:
  explicit MoodleCredentialsSetUsername(std::string username) : username(std::move(username)) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const MoodleCredentialsSetUsername*>(&other);
    return o && o->username == username;
  }
  const std::string username;
};

// The password changed; whether the form may be sent.
class MoodleCredentialsSubmittableChanged : public MoodleCredentialsState {
 public:
  explicit MoodleCredentialsSubmittableChanged(bool submittable) : submittable(submittable) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const MoodleCredentialsSubmittableChanged*>(&other);
    return o && o->submittable == submittable;
  }
  const bool submittable;
};

class MoodleCredentialsSubmitting : public async::EqualByKind<MoodleCredentialsState> {};

// The server accepted and stored the credentials.
class MoodleCredentialsSubmitSuccess : public async::EqualByKind<MoodleCredentialsState> {};

class MoodleCredentialsSubmitFailed : public MoodleCredentialsState {
 public:
  explicit MoodleCredentialsSubmitFailed(PennaloErrorPtr error) : error(std::move(error)) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const MoodleCredentialsSubmitFailed*>(&other);
    return o && o->error && error && o->error->equals(*error);
  }
  const PennaloErrorPtr error;
};

}  // namespace pennalo
