#include "async/loop.h"

#include <glib.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pennalo::async {
namespace {

// The queue of posted callbacks and the loop's source that runs them.
//
// The source stays attached to the default main context for the whole run
// and has no file descriptor of its own: the loop thread looks at the queue
// before it polls (prepare) and after (check), so a callback posted from the
// loop needs no wake-up. A callback posted from another thread wakes the
// loop with g_main_context_wakeup (an eventfd write, taking no lock), only
// when no wake-up is pending since the loop last looked.
//
// (A source with a descriptor would cost two extra wake-ups per dispatch:
// GLib removes and re-adds a dispatching source's descriptors, and each
// change wakes the context.)
struct PostQueue {
  std::mutex mutex;
  std::vector<std::function<void()>> items;
  // The vector a drain round swaps in, to keep both capacities (no
  // allocation per round). Used only by the dispatching loop thread.
  std::vector<std::function<void()>> spare;
  // A foreign poster woke the loop, which has not looked at the queue since.
  bool wakePending = false;  // under `mutex`
  // The thread that last prepared an iteration of the loop: its posts are
  // seen before the loop polls. Stored before the queue is looked at under
  // `mutex`, so a poster coming later sees it.
  std::atomic<std::thread::id> loopThread{};
};

PostQueue& queue();

// How long rounds may follow each other before the loop serves its other
// sources. One iteration of the GLib loop costs microseconds (a poll call), so
// a chain of awaits (a put after a put) would otherwise pay that per step.
constexpr gint64 kDrainBudgetMicroseconds = 1000;
constexpr std::size_t kKeptRoundCapacity = 1024;

gboolean prepare(GSource*, gint* timeout) {
  PostQueue& q = queue();
  q.loopThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  *timeout = -1;
  std::lock_guard lock(q.mutex);
  q.wakePending = false;
  return !q.items.empty();
}

gboolean check(GSource*) {
  PostQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return !q.items.empty();
}

gboolean dispatch(GSource*, GSourceFunc, gpointer) {
  PostQueue& q = queue();
  const gint64 deadline = g_get_monotonic_time() + kDrainBudgetMicroseconds;
  std::vector<std::function<void()>> round = std::move(q.spare);
  for (;;) {
    {
      std::lock_guard lock(q.mutex);
      round.swap(q.items);
    }
    if (round.empty()) break;
    for (auto& callback : round) {
      try {
        callback();
      } catch (...) {
        reportUnhandled(std::current_exception());
      }
    }
    round.clear();
    // What is left runs in a later iteration: prepare sees it.
    if (g_get_monotonic_time() >= deadline) break;
  }
  // A burst of posts does not keep its large vector for the rest of the run.
  if (round.capacity() > kKeptRoundCapacity) round = {};
  q.spare = std::move(round);
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kPostSourceFuncs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

PostQueue& queue() {
  // Lives to process exit; posts may come from workers.
  static PostQueue* q = [] {
    auto* created = new PostQueue;
    GSource* source = g_source_new(&kPostSourceFuncs, sizeof(GSource));
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_name(source, "pennalo post queue");
    g_source_attach(source, nullptr);
    g_source_unref(source);  // the context holds it
    return created;
  }();
  return *q;
}

UnhandledErrorHandler& handler() {
  static UnhandledErrorHandler h;
  return h;
}

}  // namespace

void post(std::function<void()> callback) {
  PostQueue& q = queue();
  bool wake = false;
  {
    std::lock_guard lock(q.mutex);
    q.items.push_back(std::move(callback));
    if (q.loopThread.load(std::memory_order_relaxed) != std::this_thread::get_id())
      wake = !std::exchange(q.wakePending, true);
  }
  // Outside the lock: the woken loop takes it at once.
  if (wake) g_main_context_wakeup(nullptr);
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
