// Task<T>: an asynchronous operation as a C++20 coroutine on the app's loop.
//
// Contract:
//  - A task starts eagerly: calling a coroutine that returns Task<T> runs its
//    body at once, up to its first suspension.
//  - Leaf awaitables (Completer, delay, nextLoopTurn, runOnWorker) never
//    resume their awaiter synchronously inside the call that started them;
//    they resume from the loop. So code after `co_await` always runs in a
//    later loop turn than the code before it.
//  - Awaiting a Task<T> yields its value or rethrows its exception.
//  - A task that is never awaited keeps running after its Task object is
//    gone ("start without waiting", see startWithoutWaiting). An exception
//    that escapes such a task goes to async::reportUnhandled exactly once.
//  - Coroutine habits: take parameters by value; never keep references to
//    locals that a suspension may outlive.
//
// Lifetimes (no operation runs on after its object is gone):
//  - A coroutine that is a member function of a class deriving from
//    LifetimeOwner (every holder does), or whose first parameter is a
//    reference to one, belongs to that object's Lifetime while it runs.
//  - Lifetime::end() (a holder's close(), the owner's destruction) destroys
//    every such coroutine that is still suspended: no code of it runs again,
//    its locals are destroyed, no exception reaches anyone. It must not be
//    called from inside one of the coroutines it ends.
//  - What an ended coroutine was awaiting is abandoned, not ended: the task
//    it awaited (an HTTP request, a store write) runs on to its end and
//    resumes nobody; its error, if any, is dropped. So a coroutine that can
//    be abandoned uses `this` only before its first suspension, or its
//    class is a LifetimeOwner itself, or its object outlives it.
//  - A coroutine that awaits an operation ended by a Lifetime is never
//    resumed (it is ended with its own Lifetime, if it has one).
#pragma once

#include <algorithm>
#include <cassert>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "async/loop.h"

namespace pennalo::async {

template <class T = void>
class Task;

namespace detail {
struct PromiseBase;
// How many operations of all Lifetimes are under way (loop thread only).
inline std::size_t operationsInLifetimes = 0;
}  // namespace detail

// How many operations that belong to some object's Lifetime (a holder's, the
// storage's) are under way in this process. Tests wait for zero to know that
// no holder is still working on something.
inline std::size_t operationsUnderWay() { return detail::operationsInLifetimes; }

// The running operations of one object (see the contract above).
class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { end(); }

  // Ends every operation that is still suspended. May be called again:
  // operations started after an end() join the same Lifetime.
  void end();
  // How many operations are under way.
  std::size_t running() const { return frames_.size(); }

  // Wraps a callback handed to work that may outlive the owner (a progress
  // report of a transfer that goes on when the operation awaiting it is
  // ended): after the first end() a call does nothing.
  template <class F>
  auto guard(F f) const {
    return [alive = alive_, f = std::move(f)](auto&&... args) {
      if (*alive) f(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  friend struct detail::PromiseBase;
  std::vector<detail::PromiseBase*> frames_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Base of the classes whose member coroutines belong to the object's Lifetime.
// A derived class whose coroutines' locals refer to its own members when
// destroyed calls lifetime().end() first in its destructor (the base's
// member goes last).
class LifetimeOwner {
 public:
  Lifetime& lifetime() { return lifetime_; }

 protected:
  LifetimeOwner() = default;
  ~LifetimeOwner() = default;

 private:
  Lifetime lifetime_;
};
namespace detail {

// The part of Task<T> a promise knows: the handle it empties when a
// Lifetime ends the operation.
class TaskBase {
 protected:
  TaskBase() = default;
  explicit TaskBase(std::coroutine_handle<> h) : handle_(h) {}
  ~TaskBase() = default;
  friend struct PromiseBase;
  std::coroutine_handle<> handle_;
};

struct PromiseBase {
  std::coroutine_handle<> self;
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  // The Task object that owns the frame, while one does.
  TaskBase* owner = nullptr;
  Lifetime* lifetime = nullptr;
  bool detached = false;
  bool observed = false;
  // The awaiting coroutine was ended: nobody looks at the outcome.
  bool abandoned = false;

  PromiseBase() = default;
  // The compiler passes the coroutine's arguments (`*this` first for a
  // member function): a LifetimeOwner's operation joins its Lifetime.
  template <class First, class... Rest>
  explicit PromiseBase(First& first, Rest&...) {
    using Owner = std::remove_cv_t<First>;
    if constexpr (std::is_base_of_v<LifetimeOwner, Owner>)
      join(const_cast<Owner&>(first).lifetime());
  }
  PromiseBase(const PromiseBase&) = delete;
  PromiseBase& operator=(const PromiseBase&) = delete;
  ~PromiseBase() { leave(); }

  void join(Lifetime& l) {
    lifetime = &l;
    l.frames_.push_back(this);
    ++operationsInLifetimes;
  }
  void leave() {
    if (!lifetime) return;
    auto& frames = lifetime->frames_;
    frames.erase(std::find(frames.begin(), frames.end(), this));
    lifetime = nullptr;
    --operationsInLifetimes;
  }
  // Ends the suspended operation (Lifetime::end).
  void end() {
    leave();
    if (owner) owner->handle_ = {};
    owner = nullptr;
    self.destroy();
  }

  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
      PromiseBase& p = self.promise();
      if (p.continuation) return p.continuation;
      if (p.detached) {
        if (p.error && !p.abandoned) reportUnhandled(p.error);
        self.destroy();
      }
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  // A finished operation no longer belongs to its Lifetime: its outcome
  // stays with its Task.
  FinalAwaiter final_suspend() noexcept {
    leave();
    return {};
  }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
  using PromiseBase::PromiseBase;
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase {
  using PromiseBase::PromiseBase;
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task : detail::TaskBase {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : TaskBase(h) { adopt(); }
  Task(Task&& other) noexcept : TaskBase(std::exchange(other.handle_, {})) { adopt(); }
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, {});
      adopt();
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { release(); }

  // True when finished, and for an empty Task or one a Lifetime ended.
  bool isDone() const { return !handle_ || handle_.done(); }

  // Awaiting a Task a Lifetime has ended never resumes.
  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle h;
      bool await_ready() const noexcept { return h && h.done(); }
      void await_suspend(std::coroutine_handle<> awaiting) noexcept {
        if (h) h.promise().continuation = awaiting;
      }
      T await_resume() {
        auto& p = h.promise();
        p.observed = true;
        if (p.error) std::rethrow_exception(p.error);
        if constexpr (!std::is_void_v<T>) return std::move(*p.value);
      }
    };
    return Awaiter{typed()};
  }

 private:
  Handle typed() const { return handle_ ? Handle::from_address(handle_.address()) : Handle(); }
  void adopt() {
    if (handle_) typed().promise().owner = this;
  }

  // An unfinished task goes on by itself; a finished one is freed here, and
  // an exception nobody looked at is reported. An unfinished task that is
  // being awaited loses its awaiter here only when the awaiting coroutine is
  // destroyed: it is abandoned.
  void release() {
    if (!handle_) return;
    Handle h = typed();
    auto& p = h.promise();
    p.owner = nullptr;
    if (h.done()) {
      if (p.error && !p.observed) reportUnhandled(p.error);
      h.destroy();
    } else {
      if (p.continuation) {
        p.continuation = {};
        p.abandoned = true;
      }
      p.detached = true;
    }
    handle_ = {};
  }
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  auto h = std::coroutine_handle<Promise<T>>::from_promise(*this);
  self = h;
  return Task<T>(h);
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  auto h = std::coroutine_handle<Promise<void>>::from_promise(*this);
  self = h;
  return Task<void>(h);
}
}  // namespace detail

inline void Lifetime::end() {
  *alive_ = false;
  // Newest first; each end() removes its operation from the list.
  while (!frames_.empty()) frames_.back()->end();
}

// Lets a task run on without waiting for it. Its frame lives until it
// finishes; an escaping exception goes to the unhandled-error handler.
template <class T>
void startWithoutWaiting(Task<T> task) {
  (void)task;  // the Task destructor detaches the still-running coroutine
}

}  // namespace pennalo::async
