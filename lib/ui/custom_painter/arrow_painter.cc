/*
 * Draws an arrow in the style context's foreground colour on each draw, sizing the head to fit the
 * allocation.
 */
#include "ui/custom_painter/arrow_painter.h"

#include <algorithm>

namespace pennalo {

ArrowPainter::ArrowPainter() {
  get_style_context()->add_class("text-tertiary");
  set_can_focus(false);
}

bool ArrowPainter::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  // Nothing fits in an empty area; returning true still marks the draw as handled.
  if (w <= 0 || h <= 0) return true;
  auto colour = get_style_context()->get_color(get_state_flags());
  cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
  cr->set_line_width(kStrokeWidth);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);

  // The stroke stays inside the area: half a line width in from each edge.
  const double inset = kStrokeWidth / 2;
  const double y = h / 2;
  // The head is at most 6 pixels, a third of the width, and what fits vertically inside the inset.
  // A 12 × 8 area gives head = min(6, 4, 3) = 3.
  const double head = std::min({6.0, w / 3, h / 2 - inset});
  cr->move_to(inset, y);
  cr->line_to(w - inset, y);
  cr->stroke();
  cr->move_to(w - inset - head, y - head);
  cr->line_to(w - inset, y);
  cr->line_to(w - inset - head, y + head);
  cr->stroke();
  return true;
}

}  // namespace pennalo
