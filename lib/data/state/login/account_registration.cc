#include "data/state/login/account_registration.h"

#include <exception>
#include <memory>

#include "async/loop.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/storage/storage.h"

namespace pennalo {

async::Task<AccountRegistration> registerAndStoreAccount(UserApi& userApi, Storage& storage,
                                                         std::string username,
                                                         std::string password) {
  std::optional<PennaloResult<RegisterResult>> result;
  try {
    result.emplace(co_await userApi.register_(username, password));
  } catch (const std::exception&) {
    // A 200 reply of the wrong shape: reported, and the form is usable again.
    async::reportUnhandled(std::current_exception());
  }
  if (!result)
    co_return AccountRegistration{std::nullopt, std::make_shared<UnknownServerResponseError>()};
  if (!result->success()) co_return AccountRegistration{std::nullopt, result->error()};

  PennaloUser account;
  account.name = "";
  account.username = username;
  account.token = result->result().token;
  account.untisRequired = result->result().untisRequired;
  co_await storage.saveAccount(account);
  co_return AccountRegistration{std::move(account), nullptr};
}

}  // namespace pennalo
