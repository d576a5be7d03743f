/*
 * Draws the course badge with Cairo. on_draw centres a square, fills two scaled copies of the
 * hexagon path (the theme's secondary colour, then the course colour), and strokes the school icon
 * on top in iconColor(). The hexagon's rounded corners come from arcTo, which turns SVG-style
 * endpoint arcs into Cairo's centre-and-angle arcs.
 */
#include "ui/widgets/moodle/moodle_course_badge_widget.h"

#include <cmath>

#include "ui/resources/theme_manager.h"

namespace pennalo {
namespace {

// Color channels run 0–255 while Cairo takes 0–1, so each channel is divided by 255.
void setColor(const Cairo::RefPtr<Cairo::Context>& cr, Color c) {
  cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
}

double angleBetween(double ux, double uy, double vx, double vy) {
  // The raw difference of two atan2 values lies in (−2π, 2π); the loops fold it into (−π, π]. For
  // u = (−1, 0) and v = (1, 0), the raw value 0 − π = −π becomes π.
  double a = std::atan2(vy, vx) - std::atan2(uy, ux);
  while (a > M_PI) a -= 2 * M_PI;
  while (a <= -M_PI) a += 2 * M_PI;
  return a;
}

// An elliptical arc from the current point to (x2, y2) with radii rx, ry, no
// rotation, the short way, clockwise (in screen coordinates) — the endpoint
// form of an SVG arc turned into Cairo's centre form.
void arcTo(const Cairo::RefPtr<Cairo::Context>& cr, double rx, double ry, double x2, double y2) {
  double x1, y1;
  cr->get_current_point(x1, y1);
  const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  const double lambda = dx * dx / (rx * rx) + dy * dy / (ry * ry);
  // Radii too small to span the chord are scaled up by √lambda. From (0, 0) to (4, 0) with radii
  // 1, lambda = 4, so both radii become 2 and the arc is a half circle.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * dy * dy - ry * ry * dx * dx;
  const double den = rx * rx * dy * dy + ry * ry * dx * dx;
  // Short arc, clockwise: the centre lies on the positive side.
  const double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
  const double cxp = coef * rx * dy / ry, cyp = -coef * ry * dx / rx;
  const double cx = cxp + (x1 + x2) / 2, cy = cyp + (y1 + y2) / 2;
  const double ux = (dx - cxp) / rx, uy = (dy - cyp) / ry;
  const double vx = (-dx - cxp) / rx, vy = (-dy - cyp) / ry;
  // Traced from (0, 0) to (2, 0) with radii 1: the centre is (1, 0), u = (−1, 0) and start is π.
  // The sweep folds from −π to π, so the arc runs from π to 2π over the top, clockwise on screen.
  const double start = std::atan2(uy, ux);
  double sweep = angleBetween(ux, uy, vx, vy);
  // Cairo's arc always draws in increasing angle, so a negative sweep is turned into the
  // equivalent positive one.
  if (sweep < 0) sweep += 2 * M_PI;
  // save/restore undoes the translate and scale; the arc already added to the path stays in device
  // coordinates.
  cr->save();
  cr->translate(cx, cy);
  cr->scale(rx, ry);
  cr->arc(0, 0, 1, start, start + sweep);
  cr->restore();
}

// The outlined school icon: a mortarboard (a flat diamond on a cap) with a
// tassel, in a square of side `s` at the origin.
void schoolIcon(const Cairo::RefPtr<Cairo::Context>& cr, double s) {
  // For the badge's icon of 24 (0.6 × 40), the line is 1.92 wide. Below s = 12.5, it stays at 1.
  cr->set_line_width(std::max(1.0, s * 0.08));
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  // The board.
  cr->move_to(s * 0.5, s * 0.18);
  cr->line_to(s * 0.96, s * 0.4);
  cr->line_to(s * 0.5, s * 0.62);
  cr->line_to(s * 0.04, s * 0.4);
  cr->close_path();
  cr->stroke();
  // The cap under it.
  cr->move_to(s * 0.22, s * 0.5);
  cr->line_to(s * 0.22, s * 0.72);
  cr->curve_to(s * 0.35, s * 0.86, s * 0.65, s * 0.86, s * 0.78, s * 0.72);
  cr->line_to(s * 0.78, s * 0.5);
  cr->stroke();
  // The tassel.
  cr->move_to(s * 0.9, s * 0.43);
  cr->line_to(s * 0.9, s * 0.74);
  cr->stroke();
}

}  // namespace

MoodleCourseBadgeWidget::MoodleCourseBadgeWidget(Color color, bool adaptIconColor, double size)
    : color_(color), adaptIconColor_(adaptIconColor), size_(size) {}

Color MoodleCourseBadgeWidget::iconColor() const {
  // The icon is white unless the caller asked for adaptation and the course colour is too light
  // for white.
  if (adaptIconColor_ && color_.tooMuchWhite())
    return ThemeManager::generateTheme().colorScheme.secondary;
  return Color(0xFFFFFFFF);
}

void MoodleCourseBadgeWidget::hexagonPath(const Cairo::RefPtr<Cairo::Context>& cr, double w,
                                          double h) {
  const double rx = 0.1558442 * w, ry = 0.1558442 * h;
  cr->move_to(0.4220779 * w, 0.02550781 * h);
  arcTo(cr, rx, ry, 0.5779221 * w, 0.02550781 * h);
  cr->line_to(0.8719612 * w, 0.1952714 * h);
  arcTo(cr, rx, ry, 0.9498833 * w, 0.3302364 * h);
  cr->line_to(0.9498833 * w, 0.6697636 * h);
  arcTo(cr, rx, ry, 0.8719612 * w, 0.8047286 * h);
  cr->line_to(0.5779221 * w, 0.9744922 * h);
  arcTo(cr, rx, ry, 0.4220779 * w, 0.9744922 * h);
  cr->line_to(0.1280388 * w, 0.8047286 * h);
  arcTo(cr, rx, ry, 0.05011667 * w, 0.6697636 * h);
  cr->line_to(0.05011667 * w, 0.3302364 * h);
  arcTo(cr, rx, ry, 0.1280388 * w, 0.1952714 * h);
  cr->close_path();
}

Gtk::SizeRequestMode MoodleCourseBadgeWidget::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void MoodleCourseBadgeWidget::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // The size is rounded up: a size of 40 asks for 40, and 40.2 asks for 41.
  minimum = natural = static_cast<int>(std::ceil(size_));
}

void MoodleCourseBadgeWidget::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(std::ceil(size_));
}

bool MoodleCourseBadgeWidget::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const double side = std::min(w, h);
  // For an allocation of 40 × 50, side is 40 and the badge starts 5 down. The inner hexagon (32)
  // and the icon (24) are then offset a further 4 and 8.
  cr->translate((w - side) / 2, (h - side) / 2);
  auto layer = [&](double scale, Color c) {
    cr->save();
    const double s = side * scale;
    cr->translate((side - s) / 2, (side - s) / 2);
    hexagonPath(cr, s, s);
    setColor(cr, c);
    cr->fill();
    cr->restore();
  };
  layer(1.0, ThemeManager::generateTheme().colorScheme.secondary);
  layer(0.8, color_);
  const double icon = side * 0.6;
  cr->save();
  cr->translate((side - icon) / 2, (side - icon) / 2);
  setColor(cr, iconColor());
  schoolIcon(cr, icon);
  cr->restore();
  return true;
}

}  // namespace pennalo
