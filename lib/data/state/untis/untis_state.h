// The states of UntisCubit. States that carry data compare by their fields,
// the others by kind, so the holder emits nothing when a new password leaves
// the button as it was.
#pragma once

#include <string>
#include <utility>

#include "async/state.h"
#include "data/errors/pennalo_error.h"

namespace pennalo {

class UntisState : public async::State {};

class UntisInitial : public async::EqualByKind<UntisState> {};

// The user name to sign in with was set.
class UntisSetUsername : public UntisState {
 public:
  explicit UntisSetUsername(std::string username) : username(std::move(username)) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const UntisSetUsername*>(&other);
    return o && o->username == username;
  }
  const std::string username;
};

// The password changed; true when user name and password are both non-empty.
class UntisSubmittableChanged : public UntisState {
 public:
  explicit UntisSubmittableChanged(bool submittable) : submittable(submittable) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const UntisSubmittableChanged*>(&other);
    return o && o->submittable == submittable;
  }
  const bool submittable;
};

class UntisSubmitting : public async::EqualByKind<UntisState> {};

// Untis accepted the credentials.
class UntisSubmitSuccess : public async::EqualByKind<UntisState> {};

class UntisSubmitFailed : public UntisState {
 public:
  explicit UntisSubmitFailed(PennaloErrorPtr error) : error(std::move(error)) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const UntisSubmitFailed*>(&other);
    return o && o->error && error && o->error->equals(*error);
  }
  const PennaloErrorPtr error;
};

}  // namespace pennalo
