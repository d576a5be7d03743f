/*
 * Extends quiet waiting to a window. It finds running stack transitions, revealers part way open
 * and AnimatedSize widgets still animating below a root. It then alternates quiet waits and
 * painted frames until both the app and the window stay still. waitUntilQuiet and waitUntilIdle
 * differ only in whether work off the loop counts, and waitForNextFrame also lets a screenshot
 * show what the widgets show.
 */
#include "ui_quiet.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stack.h>

#include <algorithm>

#include "async/task.h"
#include "isolated_environment.h"
#include "platform/http/requests_in_flight.h"
#include "quiet.h"
#include "toolkit/animated_size.h"
#include "widget_search.h"

namespace pennalo::testing {

// Looks at every widget, shown or not, through all<>, and reports the first kind found in the
// order stacks, revealers, animated sizes.
std::string animationUnderWay(Gtk::Widget& root) {
  for (auto* stack : all<Gtk::Stack>(root))
    if (stack->get_transition_running()) return "a page or stack transition";
  for (auto* revealer : all<Gtk::Revealer>(root))
    if (revealer->get_child_revealed() != revealer->get_reveal_child()) return "a revealer";
  for (auto* sized : all<toolkit::AnimatedSize>(root))
    if (sized->isAnimating()) return "an animated size";
  return "";
}

namespace {

// Quiet, then one frame painted (a queued relayout waits for the frame
// clock, so the loop may look idle before it), and still quiet after it.
bool waitUntilWindowQuiet(Gtk::Widget& root, std::chrono::milliseconds timeout,
                          std::source_location where, Work work) {
  // One deadline for all rounds, so each round gets only the time left rather than the full
  // time-out.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto noAnimation = [&] { return animationUnderWay(root).empty(); };
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Reached only when earlier rounds used up the time between them; the failure names both the
    // app's and the window's work.
    if (left.count() <= 0) {
      ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
          << "waited " << timeout.count() << " ms in vain for the window to be quiet; still "
          << "busy with: " << busyWith(work) << " " << animationUnderWay(root);
      return false;
    }
    // A failure inside has already been reported at the caller's line.
    if (!waitUntilQuiet(noAnimation, left, where, work)) return false;
    if (!waitForNextFrame(root, where)) return false;
    // The frame may have started work (a size decides a state); the next
    // frame being due already does not count.
    const bool offTheLoopQuiet = work == Work::onTheLoop || (async::operationsUnderWay() == 0 &&
                                                             http::requestsInFlight() == 0);
    // Otherwise another round follows, e.g. when the painted frame started a request, with
    // whatever time is left.
    if (offTheLoopQuiet && noAnimation()) return true;
  }
}

}  // namespace

bool waitUntilQuiet(Gtk::Widget& root, std::chrono::milliseconds timeout,
                    std::source_location where) {
  return waitUntilWindowQuiet(root, timeout, where, Work::everything);
}

bool waitUntilIdle(Gtk::Widget& root, std::chrono::milliseconds timeout,
                   std::source_location where) {
  return waitUntilWindowQuiet(root, timeout, where, Work::onTheLoop);
}

bool waitForNextFrame(Gtk::Widget& widget, std::source_location where) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget.gobj());
  GdkFrameClock* clock = gtk_widget_get_frame_clock(toplevel);
  // Not shown: nothing to lay out or paint.
  if (clock == nullptr || !gtk_widget_get_mapped(toplevel)) return true;
  bool painted = false;
  // The unary + turns the captureless lambda into a plain function pointer that G_CALLBACK can
  // cast.
  auto onPaint = +[](GdkFrameClock*, gpointer flag) { *static_cast<bool*>(flag) = true; };
  gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(onPaint), &painted);
  // Queueing a draw makes a frame due even when nothing changed, so after-paint does fire.
  gtk_widget_queue_draw(toplevel);
  const bool done = runLoopUntil(
      "the window's next frame", [&] { return painted; }, std::chrono::seconds(10), where);
  // Disconnected before `painted` goes out of scope, since the handler writes through a pointer to
  // it.
  g_signal_handler_disconnect(clock, handler);
  // Waits until the X server has handled the requests sent so far, so the painted pixels are
  // there.
  gdk_display_sync(gtk_widget_get_display(toplevel));
  return done;
}

}  // namespace pennalo::testing
