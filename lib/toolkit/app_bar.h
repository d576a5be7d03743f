// AppBar: the bar at the top of a page, in the theme's app-bar colours
// (style class "app-bar"): an optional back button (shown automatically on
// every page above the first; it pops the page), the title (start-aligned
// or centred), action buttons at the end, and an optional widget below
// (a tab bar).
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>
#include <vector>

namespace pennalo::toolkit {

struct AppBarOptions {
  bool centerTitle = false;
  // Managed widgets (use iconButton() for accessible names).
  std::vector<Gtk::Widget*> actions;
  // Managed widget under the bar, e.g. a tab bar; may be null.
  Gtk::Widget* bottom = nullptr;
  // Whether to show a back button: automatically (a page above the first),
  // always, or never.
  enum class Back { automatic, always, never } back = Back::automatic;
};

class AppBar : public Gtk::Box {
 public:
  explicit AppBar(const std::string& title, AppBarOptions options = {});

  Gtk::Label& title() { return title_; }
  bool hasBackButton() const { return hasBack_; }

 private:
  Gtk::Box row_;
  Gtk::Label title_;
  bool hasBack_ = false;
};

}  // namespace pennalo::toolkit
