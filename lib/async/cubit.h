// Cubit<S>: a state holder. It owns one current state; `emit` replaces it and
// queues one delivery per subscriber, in subscription order, on the loop — so
// subscribers see a new state only after the emitting operation has continued
// to its next suspension or end. A state equal to the current one (by
// S::equals) is not emitted. After close() nothing is emitted or delivered.
//
// A holder's operations (its member coroutines) belong to its Lifetime
// (task.h): close() ends those still under way, so none of them runs on
// into a closed or destroyed holder; what they awaited is abandoned. A
// holder that is destroyed without close() ends them in its destructor.
//
// Subscriptions are handles: dropping or cancelling one stops its deliveries,
// including those already queued.
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <vector>

#include "async/loop.h"
#include "async/state.h"
#include "async/task.h"

namespace pennalo::async {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::shared_ptr<bool> active) : active_(std::move(active)) {}
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      active_ = std::move(other.active_);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (active_) *active_ = false;
    active_.reset();
  }
  bool isActive() const { return active_ && *active_; }

 private:
  std::shared_ptr<bool> active_;
};

// What the holder registry needs of any holder.
class Holder : public LifetimeOwner {
 public:
  virtual ~Holder() = default;
  virtual void close() = 0;
  virtual bool isClosed() const = 0;
};

template <class S>
class Cubit : public Holder {
 public:
  using StatePtr = std::shared_ptr<const S>;
  using Listener = std::function<void(const StatePtr&)>;

  explicit Cubit(StatePtr initial) : state_(std::move(initial)) { assert(state_); }
  Cubit(const Cubit&) = delete;
  Cubit& operator=(const Cubit&) = delete;
  ~Cubit() override {
    lifetime().end();
    for (auto& l : listeners_) *l->active = false;
  }

  const StatePtr& state() const { return state_; }

  // Subscribes to future states (the current one is not replayed).
  [[nodiscard]] Subscription listen(Listener listener) {
    auto entry =
        std::make_shared<Entry>(Entry{std::move(listener), std::make_shared<bool>(!closed_)});
    if (!closed_) listeners_.push_back(entry);
    return Subscription(entry->active);
  }

  bool isClosed() const override { return closed_; }

  // Subclasses that follow other holders cancel their own subscriptions
  // first, then call Cubit::close(). Ends the holder's operations; must not
  // be called from inside one of them.
  void close() override {
    if (closed_) return;
    closed_ = true;
    for (auto& l : listeners_) *l->active = false;
    listeners_.clear();
    lifetime().end();
  }

 protected:
  void emit(StatePtr next) {
    assert(next);
    if (closed_) return;
    if (next->equals(*state_)) return;
    state_ = std::move(next);
    std::erase_if(listeners_, [](const auto& l) { return !*l->active; });
    for (auto& l : listeners_) {
      post([entry = l, s = state_] {
        if (*entry->active) entry->fn(s);
      });
    }
  }

 private:
  struct Entry {
    Listener fn;
    std::shared_ptr<bool> active;
  };

  StatePtr state_;
  std::vector<std::shared_ptr<Entry>> listeners_;
  bool closed_ = false;
};

}  // namespace pennalo::async
