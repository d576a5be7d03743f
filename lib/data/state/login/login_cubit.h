// LoginCubit: the form of the first sign-in. It keeps what the student has
// entered (user name, password, the two acceptances, which field has the
// focus), reports every change as a state for the screen and the mascot,
// and registers the account at the server.
//
// Lives as long as the root object, so its fields keep the last entered
// values across openings of the login screen. The client and the storage
// must outlive it.
#pragma once

#include <optional>
#include <string>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/user_api.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/login/login_state.h"

namespace pennalo {

class Storage;

class LoginCubit : public async::Cubit<LoginState> {
 public:
  // Starts in LoginInitial.
  LoginCubit(PennaloApiV3& api, Storage& storage);

  // Each of these is synchronous and emits, in order: the changed form state,
  // then (for the texts) LoginFocusChanged for the field typed in, then
  // LoginSubmittableChanged where the form's completeness may have changed.
  void changeUsername(std::string text);
  void changePassword(std::string text);
  void usernameFocus(bool hasFocus);
  void passwordFocus(bool hasFocus);
  void acceptDatenschutz(bool value);
  void acceptNutzungs(bool value);

  // Emits LoginSubmitting and registers the entered texts unchanged. On
  // success it stores the account (nothing when the user name is stored
  // already) and emits LoginSuccess; on failure LoginFailed. A 200 reply
  // that does not parse goes to crash reporting and ends in LoginFailed with
  // UnknownServerResponseError. When the account cannot be stored it ends
  // in LoginFailed with the StorageError and keeps the registered account,
  // so the next submit of that user name only retries the storing.
  // Once the registration has ended, either way, the password is
  // overwritten and forgotten: the student types it again for a new try.
  async::Task<void> submit();

  // Whether submit() has what it needs: a user name, both acceptances and a
  // password (or a registered account of this user name waiting to be stored).
  bool canSubmit() const;

  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  bool privacyAccepted() const { return privacyAccepted_; }
  bool termsAccepted() const { return termsAccepted_; }

  // The length of a UTF-8 text in UTF-16 code units (what the mascot counts).
  static int utf16Length(const std::string& text);

 private:
  void checkIfItCanBeSubmitted();
  void forgetPassword();

  Storage& storage_;
  UserApi userApi_;
  std::string username_;
  std::string password_;
  bool privacyAccepted_ = false;
  bool termsAccepted_ = false;
  bool usernameFocused_ = false;
  bool passwordFocused_ = false;
  std::optional<PennaloUser> unsaved_;  // registered, but not yet stored
};

}  // namespace pennalo
