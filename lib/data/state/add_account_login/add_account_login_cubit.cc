/*
 * Keeps the add-account form's texts and runs its registration through registerAndStoreAccount.
 * submit() passes the previous attempt's unsaved account back in, so a failed store is retried
 * without registering again.
 */
#include "data/state/add_account_login/add_account_login_cubit.h"

#include <memory>

#include "data/state/login/account_registration.h"
#include "data/state/user_accounts/user_accounts_cubit.h"
#include "utils/secret_text.h"

namespace pennalo {

AddAccountLoginCubit::AddAccountLoginCubit(PennaloApiV3& api, Storage& storage,
                                           UserAccountsCubit& userAccountsCubit)
    : Cubit(std::make_shared<AddAccountLoginInitial>()),
      userApi_(api),
      storage_(storage),
      userAccountsCubit_(userAccountsCubit) {}

void AddAccountLoginCubit::usernameChanged(std::string text) {
  username_ = std::move(text);
  emit(std::make_shared<AddAccountLoginUsernameChangedState>(username_));
}

void AddAccountLoginCubit::passwortChanged(std::string text) {
  // The old password is wiped before it is replaced, so its text does not linger.
  wipeSecret(password_);
  password_ = std::move(text);
  emit(std::make_shared<AddAccountLoginPasswordChangedState>(password_));
}

async::Task<void> AddAccountLoginCubit::submit() {
  emit(std::make_shared<AddAccountLoginSubmittedState>());
  auto registration =
      co_await registerAndStoreAccount(userApi_, storage_, username_, password_, unsaved_);
  // The password is not kept once the registration has ended.
  wipeSecret(password_);
  // Replaced on every outcome; only a storage failure leaves an account here for the next submit.
  unsaved_ = std::move(registration.unsaved);
  if (!registration.account) {
    emit(std::make_shared<AddAccountLoginFailedState>(registration.error));
    co_return;
  }
  // The account list reloads in the background; success is emitted without waiting for it.
  async::startWithoutWaiting(userAccountsCubit_.load());
  emit(std::make_shared<AddAccountLoginSuccessState>());
}

}  // namespace pennalo
