// LoginScreen, the route "/login": the form of the first sign-in (intranet
// user name and password, the two acceptances) over LoginCubit, with the
// mascot following the focus and the typed lengths.
//
// Every opening builds a new screen with its own mascot controller; the
// fields start empty while LoginCubit still holds what was entered before.
// On LoginSuccess it moves on to "/untis" (the account still needs Untis)
// or back to "/", where the start flow signs the new account in.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>

#include <memory>
#include <string>
#include <vector>

#include "data/state/login/login_cubit.h"
#include "toolkit/dialogs.h"
#include "toolkit/form_page.h"
#include "toolkit/route.h"
#include "toolkit/state_view.h"
#include "ui/widgets/pennalo_icon_widget.h"
#include "ui/widgets/pennalo_icon_widget_controller.h"

namespace pennalo {

class LoginScreen : public toolkit::FormPage {
 public:
  static constexpr int kMaxWidth = 400;

  explicit LoginScreen(LoginCubit& loginCubit);
  ~LoginScreen() override;

  // The maker's pages behind the two links.
  static std::string privacyUrl();
  static std::string termsUrl();

  PennaloIconWidgetController& mascotController() { return controller_; }
  Gtk::Entry& usernameField() { return username_; }
  Gtk::Entry& passwordField() { return password_; }
  Gtk::CheckButton& privacyBox() { return privacy_; }
  Gtk::CheckButton& termsBox() { return terms_; }
  Gtk::Button& loginButton() { return *login_; }
  // The error line (empty content while there is no failure).
  toolkit::StateView<LoginState>& errorLine() { return *errorLine_; }

 private:
  void react(const LoginCubit::StatePtr& state);
  void showHelp();
  void updateButton(const LoginCubit::StatePtr& state);
  // Tells the holder of every gain and loss of the field's focus.
  void reportFocus(Gtk::Entry& field, void (LoginCubit::*report)(bool hasFocus));
  // Submits, or, when the form lacks the (forgotten) password, moves the
  // focus to the password field.
  void onLoginPressed();
  Gtk::Widget* acceptLine(Gtk::CheckButton& box, const std::string& linkText,
                          const std::string& url);

  LoginCubit& loginCubit_;
  PennaloIconWidgetController controller_;
  PennaloIconWidget mascot_;
  Gtk::Entry username_;
  Gtk::Entry password_;
  Gtk::CheckButton privacy_;
  Gtk::CheckButton terms_;
  std::vector<sigc::connection> connections_;
  sigc::connection privacyToggled_;
  sigc::connection termsToggled_;
  Gtk::Button* login_ = nullptr;
  toolkit::StateView<LoginState>* errorLine_ = nullptr;
  std::shared_ptr<toolkit::DialogHandle> helpDialog_;
  std::unique_ptr<toolkit::StateReaction<LoginState>> reaction_;
};

// The page of the route "/login" (reads LoginCubit from the root view).
toolkit::Page makeLoginScreen();

}  // namespace pennalo
