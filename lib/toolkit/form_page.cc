/*
 * Builds a scrolled page that never scrolls sideways, with a MaxSizeContainer holding the margined
 * column and capping its width.
 */
#include "toolkit/form_page.h"

#include <gtkmm/adjustment.h>

#include "toolkit/max_size_container.h"

namespace pennalo::toolkit {

FormPage::FormPage(FormPageLayout layout, FormPageAlign align)
    : column_(Gtk::ORIENTATION_VERTICAL, layout.spacing) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  column_.set_margin_start(layout.horizontalMargin);
  column_.set_margin_end(layout.horizontalMargin);
  column_.set_margin_top(layout.verticalMargin);
  column_.set_margin_bottom(layout.verticalMargin);
  // The vertical alignment only shows when the column is shorter than the visible part of the
  // page.
  column_.set_valign(align == FormPageAlign::top ? Gtk::ALIGN_START : Gtk::ALIGN_CENTER);
  centre_ = Gtk::make_managed<MaxSizeContainer>(layout.maxWidth, &column_);
  // Tab to a control below the visible part scrolls it into view.
  centre_->set_focus_vadjustment(get_vadjustment());
  add(*centre_);
}

// The factor lives on the centring container, which queues a resize so the new cap applies on the
// next layout.
void FormPage::setWidthFactor(std::optional<double> factor) { centre_->setWidthFactor(factor); }

}  // namespace pennalo::toolkit
