// The base of every holder state. States are small immutable objects passed
// as std::shared_ptr<const S>. Kind tests read like `state->is<StartLogin>()`,
// which is true for subclasses too.
//
// Equality decides whether a holder emits a new state: by default states
// compare by identity (every emit is delivered). A feature whose states
// compare by kind derives them from EqualByKind<Base>; one whose states
// compare by fields overrides `equals`.
#pragma once

#include <typeinfo>

namespace pennalo::async {

class State {
 public:
  virtual ~State() = default;

  template <class T>
  bool is() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }
  template <class T>
  const T& as() const {
    return dynamic_cast<const T&>(*this);
  }

  virtual bool equals(const State& other) const { return this == &other; }
};

// States of a feature that compare by their concrete kind only.
template <class Base>
class EqualByKind : public Base {
 public:
  using Base::Base;
  bool equals(const State& other) const override { return typeid(*this) == typeid(other); }
};

}  // namespace pennalo::async
