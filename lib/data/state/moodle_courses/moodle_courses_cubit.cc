/*
 * Loads the signed-in account's Moodle course list, either from the account's cache or from the
 * server. Each UserLoggedIn stores the account and starts download(), which uses the cache when
 * the sign-in was offline. A successful server reply is written back to the cache by a detached
 * task. Failures become MoodleCoursesMissingCredentials or MoodleCoursesDownloadError. The picture
 * fetches bypass the state and go straight through the shared client.
 */
#include "data/state/moodle_courses/moodle_courses_cubit.h"

#include <exception>
#include <memory>

#include "async/loop.h"
#include "constants/build_config.h"
#include "data/errors/missing_moodle_credentials_error.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/state/user/user_cubit.h"
#include "data/storage/storage.h"

namespace pennalo {
namespace {

// The cache write runs on its own; a failure of it is not reported.
async::Task<void> writeCache(Storage& storage, PennaloUser user, CoursesResult result) {
  // Runs detached, so it takes the user and the result by value and swallows any exception;
  // nothing waits for it.
  try {
    co_await storage.cacheMoodleCourses(std::move(user), std::move(result));
  } catch (...) {
  }
}

}  // namespace

MoodleCoursesCubit::MoodleCoursesCubit(PennaloApiV3& api, UserCubit& userCubit, Storage& storage)
    : Cubit(std::make_shared<MoodleCoursesInitial>()),
      client_(api),
      userCubit(userCubit),
      _api(api),
      _storage(storage) {
  _userStream = userCubit.listen([this](const UserCubit::StatePtr& state) {
    if (!state->is<UserLoggedIn>()) return;
    const auto& loggedIn = state->as<UserLoggedIn>();
    _user = loggedIn.user;
    // The offline flag of the sign-in decides whether the cache is tried first.
    async::startWithoutWaiting(download(loggedIn.offline));
  });
}

async::Task<void> MoodleCoursesCubit::download(bool useCache) {
  if (!_user) co_return;
  // A copy, so a sign-in during the awaits below cannot change which account this download
  // requests and caches for.
  PennaloUser user = *_user;
  emit(std::make_shared<MoodleCoursesDownloading>());
  if (useCache) {
    std::optional<CoursesResult> cached = co_await _storage.getCachedMoodleCourses(user);
    // On a cache miss, control falls through to the network request.
    if (cached) {
      emit(std::make_shared<MoodleCoursesDownloaded>(cached->moodleCourses()));
      co_return;
    }
  }
  std::optional<PennaloResult<CoursesResult>> result;
  try {
    result.emplace(co_await _api.getCourses(user.token));
  } catch (...) {
    async::reportUnhandled(std::current_exception());
  }
  // Empty only when the request threw; the exception has already been reported above.
  if (!result) {
    emit(std::make_shared<MoodleCoursesDownloadError>(
        std::make_shared<UnknownServerResponseError>()));
  } else if (result->success()) {
    // Started before the emit and not awaited, so listeners see the list without waiting for the
    // cache write.
    async::startWithoutWaiting(writeCache(_storage, user, result->result()));
    emit(std::make_shared<MoodleCoursesDownloaded>(result->result().moodleCourses()));
  } else if (result->error()->is<MissingMoodleCredentiasError>()) {
    emit(std::make_shared<MoodleCoursesMissingCredentials>());
  } else {
    emit(std::make_shared<MoodleCoursesDownloadError>(result->error()));
  }
}

async::Task<http::Response> MoodleCoursesCubit::fetchThumbnail(std::int64_t id,
                                                               http::Progress progress) {
  // Uses client_ directly rather than _api.
  return client_.fetchMoodleCourseThumbnail(id, std::move(progress));
}

async::Task<http::Response> MoodleCoursesCubit::fetchMoodlePicture(http::Progress progress) {
  return client_.fetchPicture(build_config::kMoodlePictureUrl, std::move(progress));
}

void MoodleCoursesCubit::close() {
  _userStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
