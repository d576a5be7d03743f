#include "data/state/add_account_login/add_account_login_cubit.h"

#include <exception>
#include <memory>
#include <optional>

#include "async/loop.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/state/user_accounts/user_accounts_cubit.h"
#include "data/storage/storage.h"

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
  password_ = std::move(text);
  emit(std::make_shared<AddAccountLoginPasswordChangedState>(password_));
}

async::Task<void> AddAccountLoginCubit::submit() {
  emit(std::make_shared<AddAccountLoginSubmittedState>());
  // The texts sent are the ones stored with the account, even if the form
  // changes while the request runs.
  std::string username = username_;
  std::string password = password_;
  std::optional<PennaloResult<RegisterResult>> result;
  try {
    result.emplace(co_await userApi_.register_(username, password));
  } catch (const std::exception&) {
    // A 200 reply of the wrong shape: reported, and the form is usable again.
    async::reportUnhandled(std::current_exception());
  }
  if (!result) {
    emit(std::make_shared<AddAccountLoginFailedState>(
        std::make_shared<UnknownServerResponseError>()));
    co_return;
  }
  if (!result->success()) {
    emit(std::make_shared<AddAccountLoginFailedState>(result->error()));
    co_return;
  }
  PennaloUser account;
  account.name = "";
  account.username = username;
  account.token = result->result().token;
  account.untisRequired = result->result().untisRequired;
  co_await storage_.saveAccount(account);
  async::startWithoutWaiting(userAccountsCubit_.load());
  emit(std::make_shared<AddAccountLoginSuccessState>());
}

}  // namespace pennalo
