// Registering an intranet account at the server and storing it on this
// device, without signing it in: the shared step of the first sign-in and of
// adding a further account.
#pragma once

#include <optional>
#include <string>

#include "async/task.h"
#include "data/api/user_api.h"
#include "data/errors/pennalo_error.h"
#include "data/pennalomodels/pennalo_user.h"

namespace pennalo {

class Storage;

// Either the stored account or why the registration failed.
struct AccountRegistration {
  std::optional<PennaloUser> account;
  PennaloErrorPtr error;
};

// Sends the texts unchanged. On success the account (name "", the user
// name, the token and untisRequired from the reply, nothing else) is saved —
// nothing is stored when an account of that user name exists — and
// returned. A 200 reply that does not parse goes to crash reporting and
// fails with UnknownServerResponseError.
async::Task<AccountRegistration> registerAndStoreAccount(UserApi& userApi, Storage& storage,
                                                         std::string username,
                                                         std::string password);

}  // namespace pennalo
