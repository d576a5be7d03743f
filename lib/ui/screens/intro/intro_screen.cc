#include "ui/screens/intro/intro_screen.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/label.h>

#include <exception>

#include "async/loop.h"
#include "toolkit/controls.h"
#include "toolkit/max_size_container.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"

namespace pennalo {

namespace {

Gtk::Label* text(const std::string& content, const char* style) {
  auto* label = Gtk::make_managed<Gtk::Label>(content);
  label->get_style_context()->add_class(style);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  label->set_max_width_chars(36);
  return label;
}

}  // namespace

IntroScreen::IntroScreen() : column_(Gtk::ORIENTATION_VERTICAL, 16) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  toolkit::setAccessibleName(picture_, "Pennalo auf einem Smartphone");
  try {
    picture_.set(Gdk::Pixbuf::create_from_file(toolkit::assetsPath() / kMockupAsset, kPictureWidth,
                                               -1, true));
  } catch (...) {
    // A missing picture is a broken bundle; the page still leads on.
    async::reportUnhandled(std::current_exception());
  }
  column_.pack_start(picture_, Gtk::PACK_SHRINK);
  column_.pack_start(*text("Dein Partner \nfür den Schulalltag", "headline-large"),
                     Gtk::PACK_SHRINK);
  column_.pack_start(
      *text("Pennalo fasst für dich alle wichtigen Infos zusammen und erleichtert dir somit den "
            "Alltag.",
            "label-small"),
      Gtk::PACK_SHRINK);
  column_.pack_start(*text("(Nur für Schüler des Korvin-Gymnasiums)", "label-small"),
                     Gtk::PACK_SHRINK);
  login_ = toolkit::raisedButton("Login", [] { toolkit::navigator().pushReplacement("/login"); });
  login_->set_hexpand(true);
  column_.pack_start(*login_, Gtk::PACK_SHRINK);

  column_.set_margin_start(16);
  column_.set_margin_end(16);
  column_.set_margin_top(24);
  column_.set_margin_bottom(24);
  column_.set_valign(Gtk::ALIGN_CENTER);
  add(*Gtk::make_managed<toolkit::MaxSizeContainer>(kMaxWidth, &column_));
  show_all_children();
}

toolkit::Page makeIntroScreen() { return toolkit::makePage<IntroScreen>(); }

}  // namespace pennalo
