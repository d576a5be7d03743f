// AddeAccountScreen, the route "/account/add": registers a further account
// with its intranet user name and password and stores it on this device
// (AddAccountLoginCubit); it does not sign it in.
//
// The fields report every change to the holder; "Einloggen" runs its checks
// on the texts the holder keeps (not on the fields): both filled, not
// stored here already (same case), the two hidden pairs, and only then the
// registration. While it runs, the mascot's loading form stands in for the
// button. A failure shows its message in a snack bar; a success closes the
// screen back to the account list.
//
// Every opening builds a new screen with empty fields. What "Einloggen"
// sends must be what the fields show, so when the screen closes (its page
// is popped or replaced) the holder forgets the texts. The holders are the
// root object's and outlive the screen.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/state/add_account_login/add_account_login_cubit.h"
#include "data/state/user_accounts/user_accounts_cubit.h"
#include "toolkit/form_page.h"
#include "toolkit/navigator.h"
#include "toolkit/route.h"
#include "toolkit/state_view.h"

namespace pennalo {

// "Adde" is the intended spelling of this screen's name.
class AddeAccountScreen : public Gtk::Box, private toolkit::NavigatorObserver {
 public:
  AddeAccountScreen(AddAccountLoginCubit& addAccountLoginCubit,
                    UserAccountsCubit& userAccountsCubit);
  ~AddeAccountScreen() override;

  Gtk::Entry& usernameField() { return username_; }
  Gtk::Entry& passwordField() { return password_; }
  // The button, or the mascot while a registration runs.
  toolkit::StateView<AddAccountLoginState>& buttonArea() { return *buttonArea_; }

  // What "Einloggen" does: the checks in order, the first that applies ends
  // the action, and the registration when none does.
  void einloggen();

 private:
  void react(const AddAccountLoginCubit::StatePtr& state);
  void didPush(Gtk::Widget&, const std::optional<std::string>&) override {}
  void didPop(Gtk::Widget& page, const std::optional<std::string>&) override;

  AddAccountLoginCubit& addAccountLoginCubit_;
  UserAccountsCubit& userAccountsCubit_;
  toolkit::FormPage form_;
  Gtk::Entry username_;
  Gtk::Entry password_;
  toolkit::StateView<AddAccountLoginState>* buttonArea_ = nullptr;
  std::vector<sigc::connection> connections_;
  std::unique_ptr<toolkit::StateReaction<AddAccountLoginState>> reaction_;
  toolkit::Navigator* navigator_ = nullptr;
};

// The page of the route "/account/add" (reads the holders from the root
// view).
toolkit::Page makeAddeAccountScreen();

}  // namespace pennalo
