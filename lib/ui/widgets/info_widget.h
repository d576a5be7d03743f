// InfoWidget(text, iconSize, padding): a rounded box in the theme's
// secondary colour, at least 100 high, `padding` inside left and right and
// 12 at top and bottom, holding in one row the outlined info icon of
// `iconSize`, a gap of 20 and `text` in white "Inter-Medium" (the large
// label size minus 2), wrapping.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <string>

namespace pennalo {

class InfoWidget : public Gtk::EventBox {
 public:
  InfoWidget(const std::string& text, int iconSize = 64, int padding = 24);

  Gtk::Label& label() { return label_; }

 private:
  Gtk::Box row_;
  Gtk::Image icon_;
  Gtk::Label label_;
};

}  // namespace pennalo
