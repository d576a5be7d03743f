// The toolkit's error boundary. Exceptions thrown while a view is built or
// from a signal handler never end the app: they are caught here and handed
// to async::reportUnhandled (crash reporting), and the app keeps running.
//
//  - installErrorBoundary() hooks glibmm's exception handler, which glibmm
//    runs for every exception that escapes a gtkmm signal handler, a
//    Glib::signal_timeout/idle slot or a vfunc at the C boundary.
//  - guard() and guarded() protect callbacks the toolkit runs itself
//    (builders, reactions, dialog actions).
//  - buildGuarded() builds a widget; if the builder throws, the failure is
//    reported and an empty placeholder stands in its place.
#pragma once

#include <functional>
#include <utility>

namespace Gtk {
class Widget;
}

namespace pennalo::toolkit {

// Idempotent; call on the main thread before the first window is shown.
void installErrorBoundary();

// Runs `f`; an exception is reported and swallowed. Returns whether `f`
// completed normally.
bool guard(const std::function<void()>& f) noexcept;

// Wraps a void callback so that it runs under guard().
template <class F>
auto guarded(F f) {
  return [f = std::move(f)](auto&&... args) mutable {
    guard([&] { f(std::forward<decltype(args)>(args)...); });
  };
}

// Runs `build`; returns its widget, or on an exception (or a null result
// from a throwing builder) a managed, empty placeholder. A builder that
// returns nullptr on purpose also gets the placeholder, so callers always
// receive a widget.
Gtk::Widget* buildGuarded(const std::function<Gtk::Widget*()>& build) noexcept;

}  // namespace pennalo::toolkit
