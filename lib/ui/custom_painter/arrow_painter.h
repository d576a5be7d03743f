// ArrowPainter: draws a right-pointing arrow across the middle of the area
// it is given — a stroke 2 pixels wide with round caps and joins from the
// left edge to the right edge at half the height, with an arrow head at the
// right end — in the theme's tertiary colour (style class "text-tertiary";
// the theme falls back to the secondary colour when it has no tertiary).
// It takes no space of its own: lay it over what it crosses out.
#pragma once

#include <gtkmm/drawingarea.h>

namespace pennalo {

class ArrowPainter : public Gtk::DrawingArea {
 public:
  static constexpr double kStrokeWidth = 2.0;

  ArrowPainter();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

}  // namespace pennalo
