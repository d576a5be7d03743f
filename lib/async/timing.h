// Leaf awaitables on the loop: waiting a loop turn or a duration, and moving
// blocking work to a worker thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

#include "async/completer.h"
#include "async/task.h"

namespace pennalo::async {

// Resumes in a later loop turn, after everything posted before it.
Task<void> nextLoopTurn();

// Resumes from the loop after `duration` has passed.
Task<void> delay(std::chrono::milliseconds duration);

// A worker thread that runs jobs one at a time in submission order. Blocking
// file I/O runs here; results come back to the loop. Jobs submitted to one
// worker never overlap or reorder, so a file's writes stay in order.
class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();  // finishes queued jobs, then joins
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void submit(std::function<void()> job);

  // The process-wide worker for blocking work without ordering needs of its own.
  static SerialWorker& shared();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs `f` on `worker` and resumes the awaiting task on the loop with its
// result (or its exception).
template <class F>
auto runOnWorker(SerialWorker& worker, F f) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  Completer<R> completer;
  worker.submit([completer, f = std::move(f)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        post([completer]() mutable { completer.complete(); });
      } else {
        auto result = std::make_shared<R>(f());
        post([completer, result]() mutable { completer.complete(std::move(*result)); });
      }
    } catch (...) {
      post([completer, e = std::current_exception()]() mutable { completer.completeError(e); });
    }
  });
  co_return co_await completer.wait();
}

template <class F>
auto runOnWorker(F f) -> Task<std::invoke_result_t<F>> {
  return runOnWorker(SerialWorker::shared(), std::move(f));
}

}  // namespace pennalo::async
