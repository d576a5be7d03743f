/*
 * Sends the student's Moodle password to the Pennalo server under the account's own user name.
 * Each UserLoggedIn stores the account and emits its user name. setPassword keeps the password in
 * memory and updates whether the form may be sent. A successful submit() starts a fresh course
 * download on moodleCoursesCubit, so the course list reflects the new credentials.
 */
#include "data/state/moodle_credentials/moodle_credentials_cubit.h"

#include <memory>

#include "async/loop.h"
#include "data/errors/unauthenticated_error.h"
#include "data/state/moodle_courses/moodle_courses_cubit.h"
#include "data/state/user/user_cubit.h"

namespace pennalo {

MoodleCredentialsCubit::MoodleCredentialsCubit(PennaloApiV3& api, UserCubit& userCubit,
                                               MoodleCoursesCubit& moodleCoursesCubit)
    : Cubit(std::make_shared<MoodleCredentialsInitial>()),
      userCubit(userCubit),
      _api(api),
      moodleCoursesCubit(moodleCoursesCubit) {
  _userStream = userCubit.listen([this](const UserCubit::StatePtr& state) {
    if (!state->is<UserLoggedIn>()) return;
    _user = state->as<UserLoggedIn>().user;
    // The Moodle user name is always the account's; no setter changes it.
    username_ = _user->username;
    emit(std::make_shared<MoodleCredentialsSetUsername>(username_));
  });
}

void MoodleCredentialsCubit::setPassword(std::string password) {
  password_ = std::move(password);
  // Both texts must be non-empty; for example, an empty password gives false even after a sign-in.
  emit(std::make_shared<MoodleCredentialsSubmittableChanged>(!username_.empty() &&
                                                             !password_.empty()));
}

async::Task<void> MoodleCredentialsCubit::submit() {
  emit(std::make_shared<MoodleCredentialsSubmitting>());
  // Without a signed-in account there is no token to send with the credentials.
  if (!_user) {
    emit(std::make_shared<MoodleCredentialsSubmitFailed>(std::make_shared<UnauthenticatedError>()));
    co_return;
  }
  PennaloResult<NoResult> result = co_await _api.login(_user->token, username_, password_);
  if (result.success()) {
    // The course download is started before success is emitted and is not awaited.
    async::startWithoutWaiting(moodleCoursesCubit.download());
    emit(std::make_shared<MoodleCredentialsSubmitSuccess>());
  } else {
    emit(std::make_shared<MoodleCredentialsSubmitFailed>(result.error()));
  }
}

void MoodleCredentialsCubit::close() {
  // Stops following UserCubit before the holder closes.
  _userStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
