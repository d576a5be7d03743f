#include "ui/widgets/dashboard/dashboard_avatar_icon.h"

#include <algorithm>
#include <cmath>

namespace pennalo {

DashboardAvatarIcon::DashboardAvatarIcon(Kind kind, int size) : FixedSquare(size), kind_(kind) {
  set_has_window(false);
  get_style_context()->add_class(kind == Kind::offline ? "text-error" : "text-white");
}

bool DashboardAvatarIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const double side = std::min(w, h);
  // Both marks are drawn on a 24-unit grid, centred.
  cr->translate((w - side) / 2, (h - side) / 2);
  cr->scale(side / 24.0, side / 24.0);
  auto colour = get_style_context()->get_color(get_state_flags());
  cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());

  if (kind_ == Kind::accountCircle) {
    // The disc with the head and shoulders punched out, so the panel shows
    // through them.
    cr->push_group();
    cr->arc(12, 12, 12, 0, 2 * M_PI);
    cr->fill();
    cr->set_operator(Cairo::OPERATOR_CLEAR);
    cr->arc(12, 9, 4, 0, 2 * M_PI);
    cr->fill();
    cr->save();
    cr->arc(12, 12, 10, 0, 2 * M_PI);
    cr->clip();
    cr->arc(12, 22.5, 8, 0, 2 * M_PI);
    cr->fill();
    cr->restore();
    cr->pop_group_to_source();
    cr->paint();
    return true;
  }

  // Wi-Fi: three arcs and a dot opening upwards from (12, 19.5), crossed out
  // from top left to bottom right.
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->set_line_width(2.2);
  for (double radius : {4.5, 9.0, 13.5}) {
    cr->begin_new_sub_path();
    cr->arc(12, 19.5, radius, -3 * M_PI / 4, -M_PI / 4);
    cr->stroke();
  }
  cr->arc(12, 19.5, 1.6, 0, 2 * M_PI);
  cr->fill();
  cr->set_line_width(2.4);
  cr->move_to(3.5, 3.5);
  cr->line_to(20.5, 20.5);
  cr->stroke();
  return true;
}

}  // namespace pennalo
