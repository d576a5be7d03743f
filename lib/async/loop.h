// The one event loop of a run: the GLib default main context.
//
// App logic runs only on this loop. `post` queues a callback that runs later
// from the loop, strictly in the order of posting; it may be called from any
// thread. Callbacks posted while the queue is drained run in a later round;
// rounds run back to back for up to 1 ms, then GTK and I/O get their turn.
#pragma once

#include <chrono>
#include <exception>
#include <functional>

namespace pennalo::async {

void post(std::function<void()> callback);

// Runs the default main context until `done` returns true. For tests and the
// background runner; the GUI runs the loop through GtkApplication.
void runUntil(const std::function<bool()>& done);

// Runs the default main context until `done` or until `timeout` has passed.
// Returns whether `done` became true.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Where an exception ends that nobody awaits (detached tasks, queued
// deliveries, signal handlers at the toolkit boundary): the guarded zone's
// handler. The default handler prints the error to standard error.
using UnhandledErrorHandler = std::function<void(std::exception_ptr)>;
void setUnhandledErrorHandler(UnhandledErrorHandler handler);
void reportUnhandled(std::exception_ptr error);

}  // namespace pennalo::async
