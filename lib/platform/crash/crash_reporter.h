// The crash-reporting client. Uncaught errors of the app (framework hook,
// guarded zone, detached tasks) and native crash records become events
// (crash_event.h) that are sent as envelopes over HTTPS to the DSN's host.
//
// Outbox: every event is first written to the outbox directory
// (default $XDG_CACHE_HOME/pennalo/crash/, 0700) as
// "event-<unix ms>-<event id>.json", then sent; it is deleted once the
// collector accepted it (2xx) or rejected it for good (4xx other than 408 and
// 429). Anything else (no network, TLS failure, 5xx) leaves it for the next
// start. The native crash plug-in writes its records into the same directory
// ("native-*.crash"); sendOutbox() turns them into events. The outbox holds at
// most maxOutboxFiles files; the oldest are dropped.
//
// Sending never blocks the loop: the sessions of platform/http on the GLib
// main loop, which also decide the trust (the pinned certificate for the
// Pennalo server's host and port, the ordinary trust for any other host).
//
// Every text of every event is scrubbed of tokens, passwords, cookies and
// Authorization values (scrubber.h) before it is written or sent.
//
// Use on the main loop's thread only.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/task.h"
#include "platform/crash/crash_event.h"
#include "platform/crash/stack_trace.h"
#include "platform/http/sessions.h"

namespace pennalo::crash {

struct CrashReporterOptions {
  // "https://PUBLIC_KEY@HOST[:PORT]/PROJECT_ID"; empty: reporting disabled
  // (nothing is stored or sent).
  std::string dsn;
  // Share of performance traces to send, 0.0 to 1.0.
  double tracesSampleRate = 1.0;
  // Empty: $XDG_CACHE_HOME/pennalo/crash.
  std::filesystem::path outboxDirectory;
  std::size_t maxOutboxFiles = 50;
  // Empty: "pennalo@<app version>".
  std::string release;
  // The HTTP sessions to send with (platform/http decides the session and
  // its trust by the DSN's address: a DSN on the Pennalo server's host and
  // port goes through its one pinned session). The app passes its own.
  // nullptr: sessions of the reporter's own from the build settings, with
  // `extraCaPem` as the extra CA of the ordinary trust.
  std::shared_ptr<http::Sessions> sessions;
  // PEM certificates trusted in addition to the system roots when the
  // reporter makes its own sessions; nullopt: the build's
  // extraCaCertificate().
  std::optional<std::string> extraCaPem;
};

class CrashReporter {
 public:
  // Throws std::invalid_argument for a malformed DSN or sample rate, and
  // std::filesystem::filesystem_error when the outbox cannot be created.
  explicit CrashReporter(CrashReporterOptions options);
  // Cancels sends in flight; their events stay in the outbox.
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  bool enabled() const;
  double tracesSampleRate() const;
  const std::filesystem::path& outboxDirectory() const;

  // Records an error as an event: stores it in the outbox and starts sending
  // it. `stack` is where the error was caught or raised, innermost first;
  // empty: the caller's stack is taken. Never throws; yields the event id
  // ("" when disabled).
  std::string captureException(std::exception_ptr error, StackTrace stack = {});
  std::string captureException(std::string type, std::string message, StackTrace stack = {});

  // Turns native crash records into events and sends every event waiting in
  // the outbox, oldest first, one at a time; stops at the first transport
  // failure. Yields how many were accepted. Never throws. The task may
  // outlive the reporter (it then stops at its next send).
  async::Task<std::size_t> sendOutbox();

  // Sends started and not yet finished (tests, orderly shutdown).
  std::size_t sendsInFlight() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// ---- the process-wide client used by main and the error hooks -----------

using AppRunner = std::function<async::Task<void>()>;

// Initialises crash reporting: `configureOptions` fills in the options (DSN,
// trace sample rate, ...), the client is created and starts sending what
// waits in the outbox without waiting for it, then `appRunner` runs; the task
// ends when the app runner's task ends. An exception of the app runner
// propagates to the awaiter (it is not captured here). Replaces an earlier
// client.
async::Task<void> init(std::function<void(CrashReporterOptions&)> configureOptions,
                       AppRunner appRunner);
// The same with the options main sets.
async::Task<void> init(std::string dsn, double tracesSampleRate,
                       std::shared_ptr<http::Sessions> sessions, AppRunner appRunner);

// The client set up by init; nullptr before.
CrashReporter* currentReporter();

// captureException on the current client; does nothing (yields "") before
// init.
std::string captureException(std::exception_ptr error, StackTrace stack = {});
std::string captureException(std::string type, std::string message, StackTrace stack = {});

// Drops the current client (tests).
void close();

}  // namespace pennalo::crash
