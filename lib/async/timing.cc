#include "async/timing.h"

#include <glib.h>

#include <condition_variable>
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
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  bool sleeping = false;  // the thread waits on `wake`: a submit must notify
  std::thread thread;

  void loop() {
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
      }
      job();
      job = nullptr;  // what it holds goes before the next wait
    }
  }
};

SerialWorker::SerialWorker() : impl_(std::make_unique<Impl>()) {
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
    notify = impl_->sleeping;
  }
  // A thread that is running a job finds the next one without a wake-up.
  if (notify) impl_->wake.notify_one();
}

SerialWorker& SerialWorker::shared() {
  static auto* worker = new SerialWorker;  // never joined: lives to process exit
  return *worker;
}

}  // namespace pennalo::async
