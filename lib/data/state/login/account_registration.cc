/*
 * Registers an account at the server and stores it. The result holds either the stored account, an
 * error, or an account that was registered but could not be stored. registerAndStoreAccount either
 * reuses an earlier unsaved registration or calls UserApi::register_. Both paths end in
 * storeAccount, which turns a recognised storage failure into an error and rethrows any other
 * exception.
 */
#include "data/state/login/account_registration.h"

#include <exception>
#include <memory>

#include "async/loop.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/storage/storage.h"
#include "data/storage/storage_failure.h"
#include "utils/secret_text.h"

namespace pennalo {
namespace {

async::Task<AccountRegistration> storeAccount(Storage& storage, PennaloUser account) {
  PennaloErrorPtr failure;
  try {
    co_await storage.saveAccount(account);
  } catch (...) {
    // The registration worked; the account waits in memory for the next
    // attempt, and the student learns what keeps it from being stored.
    failure = storageErrorFor(std::current_exception());
    // storageErrorFor gives null for a failure it does not recognise; such an exception is
    // rethrown instead of becoming a storage error.
    if (!failure) throw;
  }
  if (failure) co_return AccountRegistration{std::nullopt, std::move(failure), std::move(account)};
  co_return AccountRegistration{std::move(account), nullptr, std::nullopt};
}

}  // namespace

async::Task<AccountRegistration> registerAndStoreAccount(UserApi& userApi, Storage& storage,
                                                         std::string username, std::string password,
                                                         std::optional<PennaloUser> registered) {
  // Only an unsaved account of the same user name is reused; for any other name the server is
  // asked again.
  if (registered && registered->username == username) {
    wipeSecret(password);
    co_return co_await storeAccount(storage, std::move(*registered));
  }

  std::optional<PennaloResult<RegisterResult>> result;
  try {
    result.emplace(co_await userApi.register_(username, password));
    // The password is wiped on both paths, so it is cleared whether the call returns or throws.
    wipeSecret(password);
  } catch (const std::exception&) {
    wipeSecret(password);
    // A 200 reply of the wrong shape: reported, and the form is usable again.
    async::reportUnhandled(std::current_exception());
  }
  if (!result)
    co_return AccountRegistration{std::nullopt, std::make_shared<UnknownServerResponseError>(),
                                  std::nullopt};
  if (!result->success())
    co_return AccountRegistration{std::nullopt, result->error(), std::nullopt};

  PennaloUser account;
  account.name = "";
  account.username = username;
  account.token = result->result().token;
  account.untisRequired = result->result().untisRequired;
  co_return co_await storeAccount(storage, std::move(account));
}

}  // namespace pennalo
