// Runs the loop until a task has finished, for tests that drive holders,
// stores and clients from plain test code.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "async/task.h"
#include "isolated_environment.h"

namespace pennalo::testing {

// Returns the task's value or rethrows its error; fails the test (and throws)
// when the task does not finish within runLoopUntil's time-out.
template <class T>
T await(async::Task<T> task) {
  struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
  };
  auto outcome = std::make_shared<Outcome>();
  auto runner = [](async::Task<T> t, std::shared_ptr<Outcome> out) -> async::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(t);
        out->value = true;
      } else {
        out->value = co_await std::move(t);
      }
    } catch (...) {
      out->error = std::current_exception();
    }
    out->done = true;
  };
  async::startWithoutWaiting(runner(std::move(task), outcome));
  runLoopUntil([&] { return outcome->done; });
  if (!outcome->done) throw std::runtime_error("task did not finish");
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

}  // namespace pennalo::testing
