/*
 * Builds the error box: an event box holding a column with a random title, the error's client
 * message and an optional retry button. Margins on the column provide the padding.
 */
#include "ui/widgets/pennalo_error_widget.h"

#include <random>

#include "toolkit/controls.h"

namespace pennalo {

std::string PennaloErrorWidget::_generateTitle() {
  static constexpr const char* kTitles[] = {"Menno \U0001F61E", "Uff \U0001F610", "Ups \U0001F62C",
                                            "Hm? \U0001F615"};
  std::random_device seed;
  std::mt19937 random(seed());
  // uniform_int_distribution(0, 3) includes both ends, so each of the four titles is equally
  // likely.
  return kTitles[std::uniform_int_distribution<int>(0, 3)(random)];
}

PennaloErrorWidget::PennaloErrorWidget(PennaloErrorPtr error, std::function<void()> onRetry)
    : error_(std::move(error)), column_(Gtk::ORIENTATION_VERTICAL, 12) {
  get_style_context()->add_class("error-box");
  set_valign(Gtk::ALIGN_CENTER);

  title_.set_text(_generateTitle());
  title_.get_style_context()->add_class("label-large");
  column_.pack_start(title_, Gtk::PACK_SHRINK);

  // A null error leaves the message empty instead of calling into it.
  message_.set_text(error_ ? error_->toClientMessage() : "");
  message_.get_style_context()->add_class("label-medium");
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_line_wrap(true);
  message_.set_max_width_chars(40);
  message_.set_hexpand(true);
  column_.pack_start(message_, Gtk::PACK_SHRINK);

  // An empty std::function means no retry button, and retry_ stays null.
  if (onRetry) {
    retry_ = toolkit::raisedButton("Erneut versuchen", std::move(onRetry));
    retry_->set_halign(Gtk::ALIGN_CENTER);
    column_.pack_start(*retry_, Gtk::PACK_SHRINK);
  }
  // GtkEventBox ignores CSS padding; the spacing comes from margins.
  column_.set_margin_start(16);
  column_.set_margin_end(16);
  column_.set_margin_top(16);
  column_.set_margin_bottom(16);
  add(column_);
  show_all_children();
}

}  // namespace pennalo
