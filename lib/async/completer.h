// Completer<T>: the bridge from callback-style APIs (GIO, libsoup, GTK
// signals) to Task<T>. The producer calls complete/completeError once; the
// consumer awaits wait(). The awaiter is always resumed through a posted loop
// callback, never inside complete() itself, so the completing code finishes
// its own work first (as a future's listeners run after the completing turn).
// An awaiter destroyed while it waits (its coroutine was ended, see task.h)
// is forgotten: completing later resumes nobody.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "async/loop.h"

namespace pennalo::async {

template <class T = void>
class Completer {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
  struct State {
    std::optional<Stored> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool completed = false;
  };

 public:
  Completer() : state_(std::make_shared<State>()) {}

  bool isCompleted() const { return state_->completed; }

  template <class... U>
  void complete(U&&... v) {
    if (state_->completed) throw std::logic_error("Completer completed twice");
    if constexpr (std::is_void_v<T>)
      state_->value.emplace(true);
    else
      state_->value.emplace(std::forward<U>(v)...);
    finish();
  }

  void completeError(std::exception_ptr e) {
    if (state_->completed) throw std::logic_error("Completer completed twice");
    state_->error = std::move(e);
    finish();
  }

  auto wait() const {
    struct Awaiter {
      std::shared_ptr<State> s;
      std::coroutine_handle<> waiting;
      ~Awaiter() {
        if (waiting && s && s->waiter == waiting) s->waiter = {};
      }
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) {
        waiting = h;
        s->waiter = h;
        if (s->completed) resumeLater(s);
      }
      T await_resume() {
        if (s->error) std::rethrow_exception(s->error);
        if constexpr (!std::is_void_v<T>) return std::move(*s->value);
      }
    };
    return Awaiter{state_, {}};
  }

 private:
  // The waiter is looked up when the callback runs, so one that was
  // destroyed in between is not resumed.
  static void resumeLater(std::shared_ptr<State> s) {
    post([s] {
      if (auto w = std::exchange(s->waiter, {})) w.resume();
    });
  }

  void finish() {
    state_->completed = true;
    if (state_->waiter) resumeLater(state_);
  }

  std::shared_ptr<State> state_;
};

}  // namespace pennalo::async
