/*
 * Builds the welcome page in a FormPage column: a scaled picture from the assets folder, three
 * paragraphs of text and a full-width "Login" button that replaces this page with the login route.
 * If the picture cannot be loaded, the error is reported and the picture is left empty, and the
 * rest of the page still appears.
 */
#include "ui/screens/intro/intro_screen.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/label.h>

#include <exception>

#include "async/loop.h"
#include "data/router/route_names.h"
#include "toolkit/controls.h"
#include "toolkit/form_page.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"

namespace pennalo {

namespace {

// Wraps toolkit::paragraph with a single style class and the value 36 that every text on this page
// shares.
Gtk::Label* text(const std::string& content, const char* style) {
  return toolkit::paragraph(content, {style}, 36);
}

}  // namespace

IntroScreen::IntroScreen() : toolkit::FormPage({kMaxWidth, 16, 16, 24}) {
  toolkit::setAccessibleName(picture_, "Pennalo auf einem Smartphone");
  try {
    // The height -1 with preserve-ratio true lets the height follow the file's proportions at the
    // width kPictureWidth (360).
    picture_.set(Gdk::Pixbuf::create_from_file(toolkit::assetsPath() / kMockupAsset, kPictureWidth,
                                               -1, true));
  } catch (...) {
    // A missing picture is a broken bundle; the page still leads on.
    async::reportUnhandled(std::current_exception());
  }
  column().pack_start(picture_, Gtk::PACK_SHRINK);
  column().pack_start(*text("Dein Partner \nfür den Schulalltag", "headline-large"),
                      Gtk::PACK_SHRINK);
  column().pack_start(
      *text("Pennalo fasst für dich alle wichtigen Infos zusammen und erleichtert dir somit den "
            "Alltag.",
            "label-small"),
      Gtk::PACK_SHRINK);
  column().pack_start(*text("(Nur für Schüler des Korvin-Gymnasiums)", "label-small"),
                      Gtk::PACK_SHRINK);
  login_ =
      toolkit::raisedButton("Login", [] { toolkit::navigator().pushReplacement(routes::kLogin); });
  login_->set_hexpand(true);
  column().pack_start(*login_, Gtk::PACK_SHRINK);

  show_all_children();
}

toolkit::Page makeIntroScreen() { return toolkit::makePage<IntroScreen>(); }

}  // namespace pennalo
