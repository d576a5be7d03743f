// DrawnIcon: a square icon drawn with Cairo, for marks the icon theme does
// not have. The subclass draws on a 24 × 24 canvas that is scaled to the
// widget's size and centred, with the widget's style colour as the source
// and round strokes of width 2 prepared.
#pragma once

#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "toolkit/fixed_square.h"

namespace pennalo::toolkit {

class DrawnIcon : public FixedSquare<> {
 public:
  static constexpr double kCanvas = 24.0;

  explicit DrawnIcon(int size) : FixedSquare(size) { set_has_window(false); }

 protected:
  virtual void drawIcon(const Cairo::RefPtr<Cairo::Context>& cr) = 0;

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    const double side = std::min(w, h);
    cr->translate((w - side) / 2, (h - side) / 2);
    cr->scale(side / kCanvas, side / kCanvas);
    auto colour = get_style_context()->get_color(get_state_flags());
    cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(),
                        colour.get_alpha());
    cr->set_line_width(2);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    drawIcon(cr);
    return true;
  }
};

}  // namespace pennalo::toolkit
