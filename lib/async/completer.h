// Completer<T>: the bridge from callback-style APIs (GIO, libsoup, GTK
// signals) to Task<T>. The producer calls complete/completeError once; the
// consumer awaits wait(). The awaiter is always resumed through a posted loop
// callback, never inside complete() itself, so the completing code finishes
// its own work first (as a future's listeners run after the completing turn).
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
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) {
        if (s->completed)
          post([h] { h.resume(); });
        else
          s->waiter = h;
      }
      T await_resume() {
        if (s->error) std::rethrow_exception(s->error);
        if constexpr (!std::is_void_v<T>) return std::move(*s->value);
      }
    };
    return Awaiter{state_};
  }

 private:
  void finish() {
    state_->completed = true;
    if (auto w = std::exchange(state_->waiter, {})) post([w] { w.resume(); });
  }

  std::shared_ptr<State> state_;
};

}  // namespace pennalo::async
