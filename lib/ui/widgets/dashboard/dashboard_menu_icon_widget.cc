#include "ui/widgets/dashboard/dashboard_menu_icon_widget.h"

#include <cmath>

#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"
#include "toolkit/controls.h"
#include "toolkit/curves.h"
#include "toolkit/error_boundary.h"
#include "toolkit/root_view.h"

namespace pennalo {

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

namespace {
const int kIconPixels = static_cast<int>(std::ceil(DashboardMenuIconWidget::kIconSize));
}

DashboardMenuIconWidget::Morph::Morph(const DashboardAnimation& animation)
    : FixedSquare(kIconPixels), animation_(animation) {
  set_has_window(false);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

bool DashboardMenuIconWidget::Morph::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double t = animation_.value();
  const double width = get_allocated_width();
  const double height = get_allocated_height();

  // The marks are laid out on a 24-unit grid, the usual icon grid, scaled to
  // 32.4 pixels and centred.
  cr->translate(width / 2, height / 2);
  cr->scale(kIconSize / 24.0, kIconSize / 24.0);
  // The whole mark turns a quarter while it morphs, so the bars visibly
  // swing into the cross instead of just sliding.
  cr->rotate(t * M_PI / 2);

  auto colour = get_style_context()->get_color(get_state_flags());
  cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
  cr->set_line_width(2.0);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);

  // Outer bars: from y = ±6, 18 long, to the two diagonals of the cross
  // (about 19.8 long, through the centre).
  for (int side : {-1, 1}) {
    cr->save();
    cr->translate(0, lerp(side * 6.0, 0.0, t));
    cr->rotate(side * t * M_PI / 4);
    double half = lerp(9.0, 7.0, t);
    cr->move_to(-half, 0);
    cr->line_to(half, 0);
    cr->stroke();
    cr->restore();
  }
  // The middle bar shrinks into the centre and fades.
  double middle = 9.0 * (1.0 - t);
  if (middle > 0.05) {
    cr->save();
    cr->push_group();
    cr->move_to(-middle, 0);
    cr->line_to(middle, 0);
    cr->stroke();
    cr->pop_group_to_source();
    cr->paint_with_alpha(1.0 - t);
    cr->restore();
  }
  return true;
}

DashboardMenuIconWidget::DashboardMenuIconWidget()
    : DashboardMenuIconWidget(toolkit::read<DashboardDrawerCubit>()) {}

DashboardMenuIconWidget::DashboardMenuIconWidget(DashboardDrawerCubit& drawer)
    : drawer_(drawer),
      animation_(*this, kDuration, toolkit::curves::easeInOutQuad, [this] { morph_.queue_draw(); }),
      morph_(animation_) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("icon-button");
  get_style_context()->add_class("radius-12");
  get_style_context()->add_class("text-white");
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  set_focus_on_click(false);
  add(morph_);
  morph_.show();

  animation_.jumpTo(drawer_.isOpen() ? 1.0 : 0.0);
  signal_clicked().connect(toolkit::guarded([this] { drawer_.toggle(); }));
  reaction_.emplace(drawer_, [this](const toolkit::StatePtr<DashboardDrawerState>& state) {
    if (state->is<DashboardDrawerOpened>()) {
      animation_.forward();
    } else if (state->is<DashboardDrawerClosed>()) {
      animation_.reverse();
    }
    updateAccessibleName();
  });
  updateAccessibleName();
}

DashboardMenuIconWidget::~DashboardMenuIconWidget() = default;

void DashboardMenuIconWidget::updateAccessibleName() {
  // Named after what a tap does now: the drawer's flag, not the animation.
  const char* name = drawer_.isOpen() ? "Menü schließen" : "Menü öffnen";
  toolkit::setAccessibleName(*this, name);
  set_tooltip_text(name);
}

}  // namespace pennalo
