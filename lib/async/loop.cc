#include "async/loop.h"

#include <glib.h>

#include <deque>
#include <iostream>
#include <mutex>
#include <utility>

namespace pennalo::async {
namespace {

struct PostQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> items;
  bool scheduled = false;
};

PostQueue& queue() {
  static auto* q = new PostQueue;  // lives to process exit; posts may come from workers
  return *q;
}

// How long rounds may follow each other before the loop serves its other
// sources. One iteration of the GLib loop costs microseconds (a poll call), so
// a chain of awaits (a put after a put) would otherwise pay that per step.
constexpr gint64 kDrainBudgetMicroseconds = 1000;

gboolean drain(gpointer) {
  const gint64 deadline = g_get_monotonic_time() + kDrainBudgetMicroseconds;
  for (;;) {
    std::deque<std::function<void()>> round;
    {
      std::lock_guard lock(queue().mutex);
      round.swap(queue().items);
      if (round.empty()) {
        queue().scheduled = false;
        return G_SOURCE_REMOVE;
      }
    }
    for (auto& callback : round) {
      try {
        callback();
      } catch (...) {
        reportUnhandled(std::current_exception());
      }
    }
    if (g_get_monotonic_time() >= deadline) {
      std::lock_guard lock(queue().mutex);
      if (!queue().items.empty()) return G_SOURCE_CONTINUE;  // next round in a later iteration
      queue().scheduled = false;
      return G_SOURCE_REMOVE;
    }
  }
}

UnhandledErrorHandler& handler() {
  static UnhandledErrorHandler h;
  return h;
}

}  // namespace

void post(std::function<void()> callback) {
  bool schedule = false;
  {
    std::lock_guard lock(queue().mutex);
    queue().items.push_back(std::move(callback));
    schedule = !std::exchange(queue().scheduled, true);
  }
  // Outside the lock: adding the source wakes the loop, which would
  // otherwise run straight into the lock a worker thread still holds.
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
}

void runUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  bool timedOut = false;
  guint id = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut);
  while (!done() && !timedOut) g_main_context_iteration(nullptr, TRUE);
  if (!timedOut) g_source_remove(id);
  return done();
}

void setUnhandledErrorHandler(UnhandledErrorHandler h) { handler() = std::move(h); }

void reportUnhandled(std::exception_ptr error) {
  if (handler()) {
    handler()(error);
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::cerr << "Unhandled error: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "Unhandled error of unknown type\n";
  }
}

}  // namespace pennalo::async
