#include "async/timing.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace pennalo::async {

Task<void> nextLoopTurn() {
  Completer<> done;
  post([done]() mutable { done.complete(); });
  co_await done.wait();
}

Task<void> delay(std::chrono::milliseconds duration) {
  auto* done = new Completer<>();
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(0, duration.count())),
      [](gpointer data) -> gboolean {
        static_cast<Completer<>*>(data)->complete();
        return G_SOURCE_REMOVE;
      },
      done, [](gpointer data) { delete static_cast<Completer<>*>(data); });
  Completer<> copy = *done;  // shared state; the source owns the other handle
  co_await copy.wait();
}

struct SerialWorker::Impl {
  explicit Impl(std::chrono::microseconds spinFor) : spin(spinFor) {}

  const std::chrono::microseconds spin;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  // Set under `mutex`; atomic for the spinning thread, which reads it without.
  std::atomic<bool> stopping{false};
  bool sleeping = false;  // the thread waits on `wake`: a submit must notify
  // Jobs submitted so far; the spinning thread watches it without the lock.
  std::atomic<std::uint64_t> submitted{0};
  std::thread thread;

  // Waits without the lock, up to `spin`, for a job submitted after `seen`.
  void spinFor(std::uint64_t seen) {
    if (spin.count() == 0) return;
    const auto until = std::chrono::steady_clock::now() + spin;
    while (submitted.load(std::memory_order_acquire) == seen) {
      if (stopping.load(std::memory_order_relaxed) || std::chrono::steady_clock::now() >= until)
        return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }

  void loop() {
    std::uint64_t seen = 0;
    bool more = false;
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        if (jobs.empty() && !stopping) {
          sleeping = true;
          wake.wait(lock, [&] { return stopping || !jobs.empty(); });
          sleeping = false;
        }
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        seen = submitted.load(std::memory_order_relaxed);
        more = !jobs.empty();
      }
      job();
      job = nullptr;  // what it holds goes before the next wait
      if (!more) spinFor(seen);
    }
  }
};

SerialWorker::SerialWorker(std::chrono::microseconds spin) : impl_(std::make_unique<Impl>(spin)) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->loop(); });
}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_one();
  impl_->thread.join();
}

void SerialWorker::submit(std::function<void()> job) {
  bool notify = false;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->jobs.push_back(std::move(job));
    impl_->submitted.fetch_add(1, std::memory_order_release);
    notify = impl_->sleeping;
  }
  // A thread that is running a job or spinning finds the job without a wake-up.
  if (notify) impl_->wake.notify_one();
}

SerialWorker& SerialWorker::shared() {
  static auto* worker = new SerialWorker;  // never joined: lives to process exit
  return *worker;
}

}  // namespace pennalo::async
