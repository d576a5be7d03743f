// MoodleCourseBadgeWidget(color, adaptIconColor, size): the hexagonal course
// badge in a square of side `size`, three layers centred on each other:
//  1. a hexagon of side `size` in the theme's secondary colour;
//  2. a hexagon of side 0.8 × `size` in `color`;
//  3. the outlined school icon (a mortarboard) of 0.6 × `size`, white — or,
//     with `adaptIconColor` and a `color` too light for white
//     (Color::tooMuchWhite), in the theme's secondary colour.
// The hexagon is hexagonPath(): straight edges joined by rounded corners.
#pragma once

#include <cairomm/context.h>
#include <gtkmm/drawingarea.h>

#include "utils/hex_color.h"

namespace pennalo {

class MoodleCourseBadgeWidget : public Gtk::DrawingArea {
 public:
  MoodleCourseBadgeWidget(Color color, bool adaptIconColor, double size);

  Color color() const { return color_; }
  // The colour the school icon is drawn in.
  Color iconColor() const;

  // Adds the hexagon for a box of `w` × `h` at the origin to the path of
  // `cr` (the painter's path; the caller fills it).
  static void hexagonPath(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Color color_;
  bool adaptIconColor_;
  double size_;
};

}  // namespace pennalo
