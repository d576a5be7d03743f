// AccountScreen, the route "/account": every account stored on this device,
// in stored order, with the signed-in one marked; from here the student
// switches to another account, removes one from the device, or opens the
// add-account screen ("/account/add", the plus in the app bar).
//
// The list follows UserAccountsCubit (shown only while it is loaded). The
// signed-in account is the one whose token equals the token of UserCubit's
// current UserLoggedIn; the list is rebuilt at every load, and every
// sign-in leads to a load, so the mark follows a switch.
//
// The holders are the root object's and outlive the screen.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <string>
#include <vector>

#include "data/pennalomodels/pennalo_user.h"
#include "data/state/user_accounts/user_accounts_cubit.h"
#include "toolkit/dialogs.h"
#include "toolkit/route.h"
#include "toolkit/state_view.h"

namespace pennalo {

class StartCubit;
class UserCubit;

// One row of the account list: the account-circle icon inside a ring (in
// the tertiary colour for the signed-in account, transparent otherwise), the
// user name over the class name ("-" without a class), then a log-in icon
// (every account but the signed-in one) that switches to the account, and a
// delete icon that asks whether to remove it.
class UserWidget : public Gtk::Box {
 public:
  UserWidget(PennaloUser user, UserAccountsCubit& userAccountsCubit, UserCubit& userCubit,
             StartCubit& startCubit);

  const PennaloUser& user() const { return user_; }
  // Whether this row is the signed-in account (decided when it was built).
  bool signedIn() const { return signedIn_; }
  // The ring around the icon (style class ring-tertiary or ring-transparent).
  Gtk::Widget& ring() { return *ring_; }
  // Null for the signed-in account.
  Gtk::Button* switchButton() { return switch_; }
  Gtk::Button& removeButton() { return *remove_; }
  // The removal dialog opened last from this row (null before the first).
  const std::shared_ptr<toolkit::DialogHandle>& removalDialog() const { return removalDialog_; }

  // The removal question for `user`: the user name and, when the account
  // has a class, a blank and the class name between the quotation marks.
  static std::string removalText(const PennaloUser& user);
  // The accessible names of the two row icons.
  static std::string switchName(const std::string& username);
  static std::string removeName(const std::string& username);

 private:
  // Pops back to the first page, signs the account in through the start
  // flow (not waited for) and shows the dashboard, which shows the previous
  // account until UserCubit announces this one.
  void switchToAccount();
  void askForRemoval();

  PennaloUser user_;
  UserAccountsCubit& userAccountsCubit_;
  StartCubit& startCubit_;
  bool signedIn_ = false;
  Gtk::Widget* ring_ = nullptr;
  Gtk::Button* switch_ = nullptr;
  Gtk::Button* remove_ = nullptr;
  std::shared_ptr<toolkit::DialogHandle> removalDialog_;
};

class AccountScreen : public Gtk::Box {
 public:
  AccountScreen(UserAccountsCubit& userAccountsCubit, UserCubit& userCubit, StartCubit& startCubit);

  // The plus in the app bar.
  Gtk::Button& addButton() { return *add_; }
  // The list part (empty while the accounts are not loaded).
  toolkit::StateView<UserAccountsState>& list() { return *list_; }
  // The rows shown now, in order.
  std::vector<UserWidget*> rows() const;

 private:
  Gtk::Widget* build(const UserAccountsCubit::StatePtr& state);

  UserAccountsCubit& userAccountsCubit_;
  UserCubit& userCubit_;
  StartCubit& startCubit_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Button* add_ = nullptr;
  toolkit::StateView<UserAccountsState>* list_ = nullptr;
};

// The page of the route "/account" (reads the holders from the root view).
toolkit::Page makeAccountScreen();

}  // namespace pennalo
