/*
 * Keeps the signed-in account's Moodle picture up to date. A UserLoggedIn stores the account and
 * starts a download. Every MoodleCredentialsCubit state also starts one, for whatever account was
 * stored last. Each download runs without being awaited.
 */
#include "data/state/moodle_avatar/moodle_avatar_cubit.h"

#include <exception>
#include <memory>

#include "async/loop.h"
#include "data/state/moodle_credentials/moodle_credentials_cubit.h"
#include "data/state/user/user_cubit.h"

namespace pennalo {

MoodleAvatarCubit::MoodleAvatarCubit(PennaloApiV3& api, UserCubit& userCubit,
                                     MoodleCredentialsCubit& moodleCredentialsCubit)
    : Cubit(std::make_shared<MoodleAvatarInitial>()),
      _api(api),
      userCubit(userCubit),
      moodleCredentialsCubit(moodleCredentialsCubit) {
  _userStream = userCubit.listen([this](const UserCubit::StatePtr& state) {
    // Other user states are ignored; _user keeps the last signed-in account.
    if (!state->is<UserLoggedIn>()) return;
    _user = state->as<UserLoggedIn>().user;
    async::startWithoutWaiting(download());
  });
  // The state's content plays no part; any change of the credentials holder triggers a new fetch.
  _moodleCredentialsStream = moodleCredentialsCubit.listen(
      [this](const auto&) { async::startWithoutWaiting(download()); });
}

async::Task<void> MoodleAvatarCubit::download() {
  if (!_user) co_return;
  emit(std::make_shared<MoodleAvatarDownloading>());
  std::optional<PennaloResult<std::vector<std::uint8_t>>> result;
  try {
    result.emplace(co_await _api.fetchUserAvatar(_user->token));
  } catch (...) {
    async::reportUnhandled(std::current_exception());
  }
  if (result && result->success()) {
    emit(std::make_shared<MoodleAvatarDownloaded>(result->result()));
  } else {
    emit(std::make_shared<MoodleAvatarDownloadFailed>());
  }
}

void MoodleAvatarCubit::close() {
  // The Part leaves the credentials subscription running; cancelling it too
  // keeps a closed holder from starting requests it can no longer report.
  _userStream.cancel();
  // Cancelled before Cubit::close() so no callback can start a download on a closed holder.
  _moodleCredentialsStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
