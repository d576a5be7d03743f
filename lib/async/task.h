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
#pragma once

#include <cassert>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

#include "async/loop.h"

namespace pennalo::async {

template <class T = void>
class Task;

namespace detail {

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  bool detached = false;
  bool observed = false;

  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
      PromiseBase& p = self.promise();
      if (p.continuation) return p.continuation;
      if (p.detached) {
        if (p.error) reportUnhandled(p.error);
        self.destroy();
      }
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { release(); }

  bool isDone() const { return !handle_ || handle_.done(); }

  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle h;
      bool await_ready() const noexcept { return h.done(); }
      void await_suspend(std::coroutine_handle<> awaiting) noexcept {
        h.promise().continuation = awaiting;
      }
      T await_resume() {
        auto& p = h.promise();
        p.observed = true;
        if (p.error) std::rethrow_exception(p.error);
        if constexpr (!std::is_void_v<T>) return std::move(*p.value);
      }
    };
    assert(handle_ && "awaiting an empty Task");
    return Awaiter{handle_};
  }

 private:
  // An unfinished task goes on by itself; a finished one is freed here, and
  // an exception nobody looked at is reported.
  void release() {
    if (!handle_) return;
    auto& p = handle_.promise();
    if (handle_.done()) {
      if (p.error && !p.observed) reportUnhandled(p.error);
      handle_.destroy();
    } else {
      p.detached = true;
    }
    handle_ = {};
  }

  Handle handle_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// Lets a task run on without waiting for it. Its frame lives until it
// finishes; an escaping exception goes to the unhandled-error handler.
template <class T>
void startWithoutWaiting(Task<T> task) {
  (void)task;  // the Task destructor detaches the still-running coroutine
}

}  // namespace pennalo::async
