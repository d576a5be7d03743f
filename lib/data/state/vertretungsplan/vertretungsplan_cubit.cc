#include "data/state/vertretungsplan/vertretungsplan_cubit.h"

#include <exception>
#include <memory>
#include <utility>

#include "async/loop.h"
#include "data/errors/unknown_error.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/state/user/user_cubit.h"
#include "data/storage/storage.h"

namespace pennalo {

VertretungsplanCubit::VertretungsplanCubit(PennaloApiV3& api, UserCubit& userCubit,
                                           Storage& storage)
    : Cubit(std::make_shared<VertretungsplanInitial>()),
      userCubit_(userCubit),
      vertretungsplanApi_(api),
      storage_(storage) {
  _userStream = userCubit_.listen([this](const UserCubit::StatePtr& state) {
    if (!state->is<UserLoggedIn>()) return;
    const auto& loggedIn = state->as<UserLoggedIn>();
    user_ = loggedIn.user;
    showFiltered_ = user_->klasse && user_->klasse->isJahrgangsstufe();
    async::startWithoutWaiting(download(loggedIn.offline));
  });
}

async::Task<void> VertretungsplanCubit::download(bool useCache) {
  emit(std::make_shared<VertretungsplanDownloading>());
  if (!user_) {
    emit(std::make_shared<VertretungsplanDownloadingError>(
        std::make_shared<UnknownError>(UnknownError::kGenericMessage)));
    co_return;
  }
  // The account this download belongs to, even if another signs in meanwhile.
  PennaloUser user = *user_;

  if (useCache) {
    std::optional<VertretungsplanResult> cached;
    try {
      cached = co_await storage_.getCachedVertretungsplan(user);
    } catch (const std::exception&) {
      // A cache box that cannot be opened (a stored plan that no longer
      // parses, a box held by the background run) counts as no cache: the
      // file stays as it is and the server is asked instead.
      async::reportUnhandled(std::current_exception());
    }
    if (cached) {
      plan_ = *cached;
      emitDownloaded(user, std::move(*cached));
      co_return;
    }
  }

  std::optional<PennaloResult<VertretungsplanResult>> result;
  try {
    result.emplace(co_await vertretungsplanApi_.getVertretungsplan(user.token));
  } catch (const std::exception&) {
    // A 200 reply that is not a plan. Crash reporting learns about it; the
    // student gets an error with a retry instead of a mascot that never
    // stops. Plan and cache stay as they were.
    async::reportUnhandled(std::current_exception());
  }
  if (!result) {
    emit(std::make_shared<VertretungsplanDownloadingError>(
        std::make_shared<UnknownServerResponseError>()));
    co_return;
  }
  if (!result->success()) {
    emit(std::make_shared<VertretungsplanDownloadingError>(result->error()));
    co_return;
  }
  VertretungsplanResult plan = std::move(result->result());
  // The screen does not wait for the write; a failed write ends in crash
  // reporting and leaves the previous copy.
  async::startWithoutWaiting(storage_.cacheVertretungsplan(user, plan));
  emitDownloaded(user, plan);
  plan_ = std::move(plan);
}

void VertretungsplanCubit::toggleShowFiltered() {
  if (!plan_ || !user_) return;
  showFiltered_ = !showFiltered_;
  emit(std::make_shared<VertretungsplanDownloading>());
  emitDownloaded(*user_, *plan_);
}

void VertretungsplanCubit::emitDownloaded(const PennaloUser& user, VertretungsplanResult plan) {
  VertretungsplanResult filtered = plan.filterBySubjects(user.personalSubjects);
  emit(std::make_shared<VertretungsplanDownloaded>(std::move(plan), std::move(filtered),
                                                   showFiltered_));
}

void VertretungsplanCubit::close() {
  _userStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
