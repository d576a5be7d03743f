/*
 * Builds a horizontal row with a wrapping, left-aligned title label and, at the far end, a
 * frameless button showing an arrow glyph. The button runs the caller's callback through
 * toolkit::guarded.
 */
#include "ui/widgets/dashboard_header_widget.h"

#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"

namespace pennalo {

DashboardHeaderWidget::DashboardHeaderWidget(const std::string& title,
                                             std::function<void()> onPressed)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), title_(title) {
  title_.get_style_context()->add_class("label-medium");
  title_.get_style_context()->add_class("font-inter-bold");
  title_.set_xalign(0);
  title_.set_line_wrap(true);
  // PACK_EXPAND_WIDGET gives the title all leftover width, so the button packed with pack_end
  // stays at the right edge.
  pack_start(title_, Gtk::PACK_EXPAND_WIDGET);

  // The outward arrow (U+2197) from the app's font, so it needs no icon set.
  button_ = Gtk::make_managed<Gtk::Button>();
  auto* arrow = Gtk::make_managed<Gtk::Label>("\u2197");
  arrow->get_style_context()->add_class("label-large");
  button_->add(*arrow);
  button_->set_relief(Gtk::RELIEF_NONE);
  button_->get_style_context()->add_class("icon-button");
  button_->set_valign(Gtk::ALIGN_CENTER);
  // With the title "Meine Kurse", the accessible name becomes "Meine Kurse öffnen".
  toolkit::setAccessibleName(*button_, title + " öffnen");
  button_->signal_clicked().connect(toolkit::guarded(std::move(onPressed)));
  pack_end(*button_, Gtk::PACK_SHRINK);
  show_all_children();
}

}  // namespace pennalo
