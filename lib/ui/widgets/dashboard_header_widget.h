// DashboardHeaderWidget(title, onPressed): a row with `title` at the start
// (medium label style, "Inter-Bold") and, at the far end, an outward-arrow
// button without inner spacing that runs `onPressed`. The button's
// accessible name is the title followed by " öffnen".
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace pennalo {

class DashboardHeaderWidget : public Gtk::Box {
 public:
  DashboardHeaderWidget(const std::string& title, std::function<void()> onPressed);

  Gtk::Label& title() { return title_; }
  Gtk::Button& button() { return *button_; }

 private:
  Gtk::Label title_;
  Gtk::Button* button_;
};

}  // namespace pennalo
