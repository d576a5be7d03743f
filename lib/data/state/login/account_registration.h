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
  // When the server registered the account but it could not be stored (a
  // StorageError): the account with its token, to be stored by the next
  // attempt instead of registering again (which would leave this token
  // unused at the server).
  std::optional<PennaloUser> unsaved;
};

// Sends the texts unchanged. On success the account (name "", the user
// name, the token and untisRequired from the reply, nothing else) is saved —
// nothing is stored when an account of that user name exists — and
// returned. A 200 reply that does not parse goes to crash reporting and
// fails with UnknownServerResponseError. A storage failure fails with the
// StorageError and hands the account back as `unsaved`.
//
// With `registered` (the `unsaved` account of an earlier attempt) of the
// same user name, the server is not asked again: only the storing is
// retried.
async::Task<AccountRegistration> registerAndStoreAccount(
    UserApi& userApi, Storage& storage, std::string username, std::string password,
    std::optional<PennaloUser> registered = std::nullopt);

}  // namespace pennalo
