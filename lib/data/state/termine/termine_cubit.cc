/*
 * Keeps the school calendar of the latest signed-in account. Each UserLoggedIn records the account
 * and starts download(), which either serves the cached copy or asks the server. A generation
 * counter lets only the newest download publish its outcome. TermineDownloaded splits the entries
 * into holidays and class tests once, when it is built.
 */
#include "data/state/termine/termine_cubit.h"

#include <exception>
#include <memory>
#include <utility>

#include "async/loop.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/state/user/user_cubit.h"
#include "data/storage/storage.h"

namespace pennalo {

namespace {

// Keeps the input order, so a sorted list yields sorted subsets; an empty input or no match gives
// an empty vector.
std::vector<TerminModel> ofType(const std::vector<TerminModel>& entries, TerminTyp typ) {
  std::vector<TerminModel> kept;
  for (const auto& entry : entries)
    if (entry.typ == typ) kept.push_back(entry);
  return kept;
}

}  // namespace

TermineDownloaded::TermineDownloaded(std::vector<TerminModel> entries)
    : termine(std::move(entries)),
      ferien(ofType(termine, TerminTyp::terminblocker)),
      klassenarbeiten(ofType(termine, TerminTyp::klassenarbeit)) {}

TermineCubit::TermineCubit(PennaloApiV3& api, UserCubit& userCubit, Storage& storage)
    : Cubit(std::make_shared<TermineInitial>()),
      userCubit_(userCubit),
      terminApi_(api),
      storage_(storage) {
  _userStream = userCubit_.listen([this](const UserCubit::StatePtr& state) {
    if (!state->is<UserLoggedIn>()) return;
    const auto& loggedIn = state->as<UserLoggedIn>();
    user_ = loggedIn.user;
    async::startWithoutWaiting(download(loggedIn.offline));
  });
}

async::Task<void> TermineCubit::download(bool useCache) {
  if (!user_) co_return;
  PennaloUser user = *user_;
  // Example: an offline sign-in starts download 1 and an account switch then starts download 2.
  // When download 1's cache read returns, generation_ is 2, so download 1 stops without emitting.
  const std::uint64_t generation = ++generation_;
  auto current = [this, generation] { return generation == generation_; };

  emit(std::make_shared<TermineDownloading>());
  if (useCache) {
    auto cached = co_await storage_.getCachedTermine(user);
    if (!current()) co_return;
    if (cached) {
      emit(std::make_shared<TermineDownloaded>(std::move(cached->data)));
      co_return;
    }
  }

  std::optional<PennaloResult<TermineResult>> result;
  try {
    result.emplace(co_await terminApi_.getTermine(user.token));
  } catch (const std::exception&) {
    // A 200 reply of the wrong shape: crash reporting learns about it, and
    // the screens leave their loading view.
    async::reportUnhandled(std::current_exception());
  }
  if (!current()) co_return;
  if (!result) {
    emit(std::make_shared<TermineDownloadError>(std::make_shared<UnknownServerResponseError>()));
  } else if (!result->success()) {
    emit(std::make_shared<TermineDownloadError>(result->error()));
  } else {
    async::startWithoutWaiting(storage_.cacheTermine(user, result->result()));
    emit(std::make_shared<TermineDownloaded>(result->result().data));
  }
}

void TermineCubit::close() {
  _userStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
