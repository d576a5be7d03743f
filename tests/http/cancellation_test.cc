// Cancellations: a request cancelled by its own side — its session went or
// the caller cancelled it — ends in CancelledError (the API turns it into no
// debug line); the deadline, a connection the server resets and a refused
// certificate keep their own errors, so nothing else hides behind it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "await_task.h"
#include "isolated_environment.h"
#include "platform/http/http_errors.h"
#include "platform/http/http_session.h"
#include "platform/http/requests_in_flight.h"
#include "platform/http/trust_store.h"
#include "test_servers.h"

namespace pennalo::http {
namespace {

using pennalo::testing::await;
using pennalo::testing::runLoopUntil;

TEST(CancellationTest, OnlyWhatItsOwnSideCancelsIsACancellation) {
  enum class End { sessionGoes, callerCancels, deadline, serverResets };
  struct Row {
    const char* name;
    End end;
    bool cancelled;  // CancelledError; otherwise a transport error of its own
    GQuark domain;
    int code;
  };
  const Row rows[] = {
      {"the session goes", End::sessionGoes, true, G_IO_ERROR, G_IO_ERROR_CANCELLED},
      {"the caller cancels", End::callerCancels, true, G_IO_ERROR, G_IO_ERROR_CANCELLED},
      {"the deadline passes", End::deadline, false, G_IO_ERROR, G_IO_ERROR_TIMED_OUT},
      {"the server resets the connection", End::serverResets, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A peer that takes the connection and never answers.
    pennalo::testing::SilentSocket silent;
    auto session = std::make_unique<Session>(Session::Options{
        TrustStore::systemWith({}), std::chrono::seconds(30),
        row.end == End::deadline ? std::chrono::milliseconds(300) : std::chrono::milliseconds(0)});
    Request request;
    request.url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
    request.cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    GCancellable* cancel = request.cancellable.get();
    async::Task<Response> sending = session->send(request);
    runLoopUntil([] { return requestsInFlight() == 1; });
    switch (row.end) {
      case End::sessionGoes:
        session.reset();
        break;
      case End::callerCancels:
        g_cancellable_cancel(cancel);
        break;
      case End::deadline:
        break;
      case End::serverResets:
        silent.close();
        break;
    }
    try {
      await(std::move(sending));
      ADD_FAILURE() << "the request succeeded";
    } catch (const CancelledError& e) {
      EXPECT_TRUE(row.cancelled) << e.what();
      EXPECT_TRUE(e.is(G_IO_ERROR, G_IO_ERROR_CANCELLED));
    } catch (const TransportError& e) {
      EXPECT_FALSE(row.cancelled) << e.what();
      if (row.domain != 0) {
        EXPECT_TRUE(e.is(row.domain, row.code)) << e.what();
      } else {
        EXPECT_FALSE(e.is(G_IO_ERROR, G_IO_ERROR_CANCELLED)) << e.what();
      }
    }
    runLoopUntil([] { return requestsInFlight() == 0; });
  }
}

}  // namespace
}  // namespace pennalo::http
