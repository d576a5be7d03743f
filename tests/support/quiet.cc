/*
 * Decides whether the app is quiet by counting holder and storage operations, HTTP requests in
 * flight and loop work ready to run, and runs the loop until that holds. busyWith is the one test,
 * and waitUntilQuiet adds a caller's extra condition to it. On a time-out the failure names what
 * was busy and lists the loop's live sources.
 */
#include "quiet.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "async/loop.h"
#include "async/task.h"
#include "platform/http/requests_in_flight.h"

namespace pennalo::testing {

std::string busyWith(Work work) {
  std::string busy;
  // Joins the items with commas, e.g. "2 holder/storage operation(s), loop work ready to run".
  auto add = [&](const std::string& what) { busy += (busy.empty() ? "" : ", ") + what; };
  if (work == Work::everything) {
    if (auto n = async::operationsUnderWay())
      add(std::to_string(n) + " holder/storage operation(s)");
    if (auto n = http::requestsInFlight()) add(std::to_string(n) + " HTTP request(s)");
  }
  if (g_main_context_pending(nullptr)) add("loop work ready to run");
  return busy;
}

namespace {

// The loop's sources by name and priority, for the message of a failed wait
// (GLib numbers sources from 1 up; the ids of removed ones stay unused).
std::string loopSources() {
  std::string out;
  GMainContext* context = g_main_context_default();
  // Attaching a throwaway idle source yields the newest id, which bounds the scan; it is destroyed
  // at once, so it never runs.
  GSource* newest = g_idle_source_new();
  const guint last = g_source_attach(newest, context);
  g_source_destroy(newest);
  g_source_unref(newest);
  // Only the 400 ids below it are looked at: with last 1000 the ids 600 to 999, with last 50 the
  // ids 1 to 49.
  for (guint id = last > 400 ? last - 400 : 1; id < last; ++id) {
    GSource* source = g_main_context_find_source_by_id(context, id);
    if (source == nullptr) continue;
    const char* name = g_source_get_name(source);
    // A negative ready time adds no ready-in-ms to the line.
    const gint64 ready = g_source_get_ready_time(source);
    out += std::string("\n  ") + (name ? name : "(unnamed)") +
           " priority=" + std::to_string(g_source_get_priority(source)) +
           (ready < 0 ? ""
                      : " ready-in-ms=" + std::to_string((ready - g_get_monotonic_time()) / 1000));
  }
  return out;
}

}  // namespace

bool waitUntilQuiet(const std::function<bool()>& alsoDone, std::chrono::milliseconds timeout,
                    std::source_location where, Work work) {
  // Quiet once is enough: looking again may find the next frame due.
  bool reached = false;
  auto quiet = [&] {
    // Latched like runLoopUntil; alsoDone is asked only while nothing else is busy.
    if (!reached) reached = busyWith(work).empty() && (!alsoDone || alsoDone());
    return reached;
  };
  async::runUntil(quiet, timeout);
  if (reached) return true;
  std::string busy = busyWith(work);
  // A still false alsoDone is reported as an animation, as ui_quiet uses it for animations only.
  if (alsoDone && !alsoDone()) busy += (busy.empty() ? "" : ", ") + std::string("an animation");
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << "waited " << timeout.count()
      << " ms in vain for the app to be quiet; still busy with: " << busy
      << "\nthe loop's sources:" << loopSources();
  return false;
}

}  // namespace pennalo::testing
