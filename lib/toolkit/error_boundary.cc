#include "toolkit/error_boundary.h"

#include <glibmm/exceptionhandler.h>
#include <gtkmm/box.h>

#include "async/loop.h"

namespace pennalo::toolkit {

namespace {

// glibmm calls its handlers from inside a catch block, so the exception in
// flight is still current here.
void onUnhandledException() { async::reportUnhandled(std::current_exception()); }

}  // namespace

void installErrorBoundary() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Glib::add_exception_handler(sigc::ptr_fun(&onUnhandledException));
}

bool guard(const std::function<void()>& f) noexcept {
  try {
    f();
    return true;
  } catch (...) {
    async::reportUnhandled(std::current_exception());
    return false;
  }
}

Gtk::Widget* buildGuarded(const std::function<Gtk::Widget*()>& build) noexcept {
  Gtk::Widget* widget = nullptr;
  guard([&] { widget = build(); });
  if (widget) return widget;
  try {
    return Gtk::make_managed<Gtk::Box>();
  } catch (...) {
    async::reportUnhandled(std::current_exception());
    return nullptr;
  }
}

}  // namespace pennalo::toolkit
