// UntisLoginScreen, the route "/untis": the student enters the Untis
// password for the account's own user name (shown read-only) over
// UntisCubit. On success it closes the dashboard drawer, returns to a fresh
// "/" as the only page, has the account signed in again (UserCubit.reLogin
// when one is signed in, otherwise StartCubit.load for the first sign-in)
// and shows the snack bar "Untis-Login erfolgreich!".
//
// Opened as the first page (after the login screen) it has no app bar; when
// pushed above another page (from the timetable) it gets an app bar with a
// back button, as the desktop has no system back action.
#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "data/state/untis/untis_cubit.h"
#include "toolkit/form_page.h"
#include "toolkit/route.h"
#include "toolkit/state_view.h"
#include "ui/widgets/credentials_form.h"

namespace pennalo {

class DashboardDrawerCubit;
class StartCubit;
class UserCubit;

class UntisLoginScreen : public Gtk::Box {
 public:
  static constexpr int kMaxWidth = 400;

  UntisLoginScreen(UntisCubit& untisCubit, UserCubit& userCubit, StartCubit& startCubit,
                   DashboardDrawerCubit& drawerCubit);
  ~UntisLoginScreen() override;

  Gtk::Entry& usernameField() { return credentials_.usernameField(); }
  Gtk::Entry& passwordField() { return credentials_.passwordField(); }
  // The button "Speichern", or a progress indicator while submitting.
  Gtk::Widget& buttonArea() { return credentials_.buttonArea(); }
  Gtk::Widget& errorLine() { return credentials_.errorLine(); }

 private:
  void react(const UntisCubit::StatePtr& state);
  void onSuccess();

  UntisCubit& untisCubit_;
  UserCubit& userCubit_;
  StartCubit& startCubit_;
  DashboardDrawerCubit& drawerCubit_;
  toolkit::FormPage form_;
  CredentialsForm credentials_;
  bool leaving_ = false;
  std::unique_ptr<toolkit::StateReaction<UntisState>> reaction_;
};

// The page of the route "/untis" (reads its holders from the root view).
toolkit::Page makeUntisLoginScreen();

}  // namespace pennalo
