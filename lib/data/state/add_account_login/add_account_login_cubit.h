// AddAccountLoginCubit: the form that adds a further account to this
// device. It keeps the typed user name and password, registers the account
// at the server and stores it without signing it in (the student signs it
// in by switching to it in the account list).
//
// Lives as long as the root object, so the texts and the last state stay
// when the add-account screen is closed. The client, the storage and the
// UserAccountsCubit must outlive it.
#pragma once

#include <optional>
#include <string>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/user_api.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/add_account_login/add_account_login_state.h"

namespace pennalo {

class Storage;
class UserAccountsCubit;

class AddAccountLoginCubit : public async::Cubit<AddAccountLoginState> {
 public:
  // Starts in AddAccountLoginInitial with empty texts.
  AddAccountLoginCubit(PennaloApiV3& api, Storage& storage, UserAccountsCubit& userAccountsCubit);

  // Keep the text and emit the matching changed state (synchronous).
  void usernameChanged(std::string text);
  void passwortChanged(std::string text);

  // Emits AddAccountLoginSubmittedState and registers the kept texts
  // unchanged. On success it stores the account (name "", the user name,
  // the token and untisRequired of the reply; nothing is stored when the
  // user name is stored already), starts UserAccountsCubit::load() without
  // waiting and emits AddAccountLoginSuccessState. On failure it emits
  // AddAccountLoginFailedState with the error. A 200 reply that does not
  // parse goes to crash reporting and ends in AddAccountLoginFailedState
  // with UnknownServerResponseError. An account that cannot be stored ends
  // in AddAccountLoginFailedState with the StorageError; the registered
  // account is kept, so the next submit of that user name only retries the
  // storing. Once the registration has ended the password is overwritten
  // and forgotten.
  async::Task<void> submit();

  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }

 private:
  UserApi userApi_;
  Storage& storage_;
  UserAccountsCubit& userAccountsCubit_;
  std::string username_;
  std::string password_;
  std::optional<PennaloUser> unsaved_;  // registered, but not yet stored
};

}  // namespace pennalo
