#include "data/state/stundenplan/stundenplan_cubit.h"

#include <exception>
#include <memory>

#include "async/loop.h"
#include "data/errors/unknown_credentials_error.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/state/user/user_cubit.h"
#include "data/storage/storage.h"

namespace pennalo {

StundenplanCubit::StundenplanCubit(PennaloApiV3& api, UserCubit& userCubit, Storage& storage)
    : Cubit(std::make_shared<StundenplanInitial>()), untisApi_(api), storage_(storage) {
  _userStream = userCubit.listen([this](const UserCubit::StatePtr& state) {
    if (!state->is<UserLoggedIn>()) return;
    const auto& loggedIn = state->as<UserLoggedIn>();
    user_ = loggedIn.user;
    if (user_->untisRequired) {
      emit(std::make_shared<StundenplanUntisLoginRequired>());
      return;
    }
    async::startWithoutWaiting(download(loggedIn.offline));
  });
}

async::Task<void> StundenplanCubit::download(bool useCache) {
  emit(std::make_shared<StundenplanDownloading>());
  // The account this download is for, even if another signs in meanwhile.
  PennaloUser user = user_.value_or(PennaloUser{});

  if (useCache) {
    std::optional<StundenplanResult> cached;
    try {
      cached = co_await storage_.getCachedStundenplan(user);
    } catch (...) {
      // An unreadable copy is no copy: the server is asked instead.
      async::reportUnhandled(std::current_exception());
    }
    if (cached) {
      emit(std::make_shared<StundenplanDownloaded>(cached->stundenplan));
      co_return;
    }
  }

  std::optional<PennaloResult<StundenplanResult>> result;
  try {
    result.emplace(co_await untisApi_.getStundenplan(user.token));
  } catch (...) {
    // A 200 reply that is not a timetable: the download must end in a state
    // the screen can show; crash reporting learns about the reply.
    async::reportUnhandled(std::current_exception());
  }
  if (!result) {
    emit(
        std::make_shared<StundenplanDownloadError>(std::make_shared<UnknownServerResponseError>()));
    co_return;
  }
  if (!result->success()) {
    if (result->error()->is<UnknownCredentialsError>())
      emit(std::make_shared<StundenplanUntisLoginRequired>());
    else
      emit(std::make_shared<StundenplanDownloadError>(result->error()));
    co_return;
  }
  try {
    co_await storage_.cacheStundenplan(user, result->result());
  } catch (...) {
    // The downloaded timetable is shown even when it cannot be kept.
    async::reportUnhandled(std::current_exception());
  }
  emit(std::make_shared<StundenplanDownloaded>(result->result().stundenplan));
}

void StundenplanCubit::close() {
  _userStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
