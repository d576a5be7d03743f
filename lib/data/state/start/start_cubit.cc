#include "data/state/start/start_cubit.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "async/loop.h"
#include "data/errors/unauthenticated_error.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/state/user/user_cubit.h"
#include "data/storage/storage.h"
#include "data/storage/storage_failure.h"

namespace pennalo {
namespace {

// The StorageError for a failure of the storage; anything else is not ours
// to handle and goes on to the caller.
PennaloErrorPtr storageFailure(std::exception_ptr error) {
  auto failure = storageErrorFor(error);
  if (!failure) std::rethrow_exception(error);
  return failure;
}

}  // namespace

StartCubit::StartCubit(Storage& storage, UserCubit& userCubit, PennaloApiV3& api)
    : Cubit(std::make_shared<StartInitial>()),
      storage_(storage),
      userCubit_(userCubit),
      userApi_(api) {
  userStream_ = userCubit_.listen([this](const UserCubit::StatePtr& state) {
    if (state->is<UserLogInRequested>())
      async::startWithoutWaiting(login(state->as<UserLogInRequested>().user.username));
  });
  // The start flow begins while the rest of the root object is still being
  // built; StartLoading is the first state any screen can see.
  async::startWithoutWaiting(load());
}

async::Task<void> StartCubit::load() {
  emit(std::make_shared<StartLoading>());
  std::vector<std::string> usernames;
  PennaloErrorPtr failure;
  try {
    usernames = co_await storage_.getSavedUsernames();
  } catch (...) {
    // A storage failure is shown with what is wrong, never as "Lade..." for good.
    failure = storageFailure(std::current_exception());
  }
  if (failure) {
    emit(std::make_shared<StartLoadFailed>(std::move(failure)));
    co_return;
  }
  if (usernames.empty()) {
    std::vector<std::string> tokens;
    bool legacyReadable = true;
    try {
      tokens = co_await storage_.getLegacyUser();
    } catch (const std::exception&) {
      // Legacy boxes we cannot read hold nothing we could migrate; treating
      // them as absent lets the student sign in afresh instead of waiting
      // on the start screen forever.
      async::reportUnhandled(std::current_exception());
      legacyReadable = false;
    }
    if (!legacyReadable || tokens.empty()) {
      emit(std::make_shared<StartNoUsersFound>());
    } else {
      emit(std::make_shared<StartLegacyUsersFound>(std::move(tokens)));
    }
    co_return;
  }
  if (usernames.size() == 1) {
    username_ = usernames.front();
    async::startWithoutWaiting(login(usernames.front()));
    co_return;
  }
  emit(std::make_shared<StartUsersFound>(std::move(usernames)));
}

async::Task<void> StartCubit::login(std::string username) {
  emit(std::make_shared<StartLogin>());
  username_ = username;

  // The account may have gone since the name was handed out (removed from
  // the account list, or a retry after a rejected token). Looking again
  // always leads somewhere: another account, the choice, or the intro.
  std::optional<PennaloUser> account = co_await storedAccount(username);
  if (!account) co_return;

  PennaloErrorPtr failure;
  std::optional<PennaloResult<PennaloUser>> result;
  try {
    result.emplace(co_await userApi_.login(account->token));
  } catch (const std::exception&) {
    // A 200 reply of the wrong shape. Crash reporting learns about it; the
    // student gets the error box with a retry instead of an endless "Login...".
    async::reportUnhandled(std::current_exception());
  }
  if (!result) {
    emit(std::make_shared<StartLoginFailed>(std::make_shared<UnknownServerResponseError>()));
    co_return;
  }

  if (result->success()) {
    const PennaloUser& user = result->result();
    async::startWithoutWaiting(userCubit_.login(user));
    try {
      co_await storage_.updateUserCache(user);
    } catch (...) {
      // The stored account stays as it was; the student learns why the
      // sign-in does not go on and may try again.
      failure = storageFailure(std::current_exception());
    }
    if (failure) {
      emit(std::make_shared<StartLoginFailed>(std::move(failure)));
      co_return;
    }
    emit(std::make_shared<StartLoginSuccess>());
    co_return;
  }
  if (result->error()->is<UnauthenticatedError>()) {
    // The server no longer knows this token: forget the account silently
    // (its settings and caches stay) and look again.
    try {
      co_await storage_.removeUser(username);
    } catch (...) {
      failure = storageFailure(std::current_exception());
    }
    if (failure) {
      emit(std::make_shared<StartLoginFailed>(std::move(failure)));
      co_return;
    }
    username_.clear();
    async::startWithoutWaiting(load());
    co_return;
  }
  emit(std::make_shared<StartLoginFailed>(result->error()));
}

async::Task<std::optional<PennaloUser>> StartCubit::storedAccount(std::string username) {
  std::optional<PennaloUser> account;
  PennaloErrorPtr failure;
  try {
    account = co_await storage_.getUser(username);
  } catch (const std::out_of_range&) {
    // Not stored: none.
  } catch (...) {
    failure = storageFailure(std::current_exception());
  }
  if (failure) {
    emit(std::make_shared<StartLoginFailed>(std::move(failure)));
    co_return std::nullopt;
  }
  if (!account) {
    username_.clear();
    async::startWithoutWaiting(load());
  }
  co_return account;
}

void StartCubit::retryLogin() { async::startWithoutWaiting(login(username_)); }

async::Task<void> StartCubit::joinOfflineMode() {
  if (username_.empty()) {
    async::startWithoutWaiting(load());
    co_return;
  }
  // Removed meanwhile: there is nothing to enter with.
  std::optional<PennaloUser> account = co_await storedAccount(username_);
  if (!account) co_return;
  async::startWithoutWaiting(userCubit_.login(*account, true));
  emit(std::make_shared<StartLoginSuccess>());
}

void StartCubit::close() {
  userStream_.cancel();
  Cubit::close();
}

}  // namespace pennalo
