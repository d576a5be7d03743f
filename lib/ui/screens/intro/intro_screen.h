// IntroScreen, the route "/intro": the welcome page a student sees when no
// account is stored — the picture of the app, what Pennalo is for, and the
// button "Login", which replaces this page with "/login".
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include "toolkit/form_page.h"
#include "toolkit/route.h"

namespace pennalo {

class IntroScreen : public toolkit::FormPage {
 public:
  static constexpr int kMaxWidth = 400;
  static constexpr const char* kMockupAsset = "images/PennaloMockup2.png";
  // The picture is shown at this width (its height follows its proportions).
  static constexpr int kPictureWidth = 360;

  IntroScreen();

  Gtk::Image& picture() { return picture_; }
  Gtk::Button& loginButton() { return *login_; }

 private:
  Gtk::Image picture_;
  Gtk::Button* login_ = nullptr;
};

toolkit::Page makeIntroScreen();

}  // namespace pennalo
