/*
 * Lays out an info box: an event box styled "info-box", at least 100 high, holding a vertically
 * centred row of a fixed-size icon and a wrapping label that takes the remaining width.
 */
#include "ui/widgets/info_widget.h"

namespace pennalo {

InfoWidget::InfoWidget(const std::string& text, int iconSize, int padding)
    : row_(Gtk::ORIENTATION_HORIZONTAL, 20), label_(text) {
  get_style_context()->add_class("info-box");
  set_size_request(-1, 100);
  row_.set_margin_start(padding);
  row_.set_margin_end(padding);
  row_.set_margin_top(12);
  row_.set_margin_bottom(12);
  icon_.set_from_icon_name("help-about-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(iconSize);
  icon_.get_style_context()->add_class("text-white");
  label_.get_style_context()->add_class("info-text");
  label_.set_line_wrap(true);
  // WRAP_WORD_CHAR breaks at words but splits a word longer than the line, so one long token
  // cannot widen the box past about 40 characters.
  label_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label_.set_xalign(0);
  label_.set_max_width_chars(40);
  label_.set_hexpand(true);
  row_.pack_start(icon_, Gtk::PACK_SHRINK);
  row_.pack_start(label_, Gtk::PACK_EXPAND_WIDGET);
  row_.set_valign(Gtk::ALIGN_CENTER);
  add(row_);
  show_all_children();
}

}  // namespace pennalo
