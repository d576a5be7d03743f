// What the navigator builds pages from. Kept free of GTK headers so that the
// route table (data/router) stays testable without a display: a page is a
// widget the navigator owns, created only when the navigator shows it.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Gtk {
class Widget;
}

namespace pennalo::toolkit {

// Deletes a page widget (defined with the toolkit, where Gtk::Widget is
// complete).
struct PageDeleter {
  void operator()(Gtk::Widget* widget) const;
};

// One full-screen page. The navigator owns it while it is on the stack.
// Screens create theirs with makePage<Screen>(...) (toolkit/navigator.h).
using Page = std::unique_ptr<Gtk::Widget, PageDeleter>;

// A navigation request: the route name and its optional arguments.
struct RouteSettings {
  std::string name;
  std::any arguments;
};

// A page route: how to build a page, and the route name it carries as its
// settings (none for unnamed pages and for the router's fallback). The
// builder runs when the navigator builds the page, not when the route is
// generated.
struct PageRoute {
  std::optional<std::string> name;
  std::function<Page()> builder;
  // False when no screen is plugged in for the route yet: building it
  // fails. Menus ask (Navigator::canOpen) before they offer the route.
  bool available = true;
};

// Turns a requested route into a page route; never fails.
using RouteFactory = std::function<PageRoute(const RouteSettings&)>;

}  // namespace pennalo::toolkit
