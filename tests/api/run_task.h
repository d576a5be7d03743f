// Runs the loop until a task has finished and returns its value (or rethrows
// its exception).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "async/task.h"
#include "isolated_environment.h"

namespace pennalo::testing {

template <class T>
T runTask(async::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto waiter = [](async::Task<T> t, std::optional<T>* value, std::exception_ptr* error,
                   bool* done) -> async::Task<void> {
    try {
      value->emplace(co_await std::move(t));
    } catch (...) {
      *error = std::current_exception();
    }
    *done = true;
  }(std::move(task), &value, &error, &done);
  runLoopUntil([&] { return done; }, timeout);
  if (!done) {
    // The waiting frame still points at this stack frame: stop here.
    std::fputs("runTask: the task did not finish\n", stderr);
    std::abort();
  }
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

}  // namespace pennalo::testing
