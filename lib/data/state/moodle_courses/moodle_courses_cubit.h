// MoodleCoursesCubit: the signed-in account's Moodle courses, downloaded from
// the Pennalo server and kept per account in the "courses" box.
//
// Follows UserCubit: every UserLoggedIn keeps the account and downloads,
// taking the cached list first when the account was entered offline. The
// credentials holder downloads again after the Moodle password was saved.
//
// Created by the composition root with the shared client, the UserCubit and
// the Storage; all three must outlive it.
#pragma once

#include <optional>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/moodle_api.h"
#include "data/api/pennalo_api_v3.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/moodle_courses/moodle_courses_state.h"

namespace pennalo {

class Storage;
class UserCubit;

class MoodleCoursesCubit : public async::Cubit<MoodleCoursesState> {
 public:
  // Starts in MoodleCoursesInitial and subscribes to `userCubit`.
  MoodleCoursesCubit(PennaloApiV3& api, UserCubit& userCubit, Storage& storage);

  // Emits MoodleCoursesDownloading. With `useCache`, a cached list of the
  // account is emitted as MoodleCoursesDownloaded and nothing is requested.
  // Otherwise the list is requested: success starts writing the cache (not
  // awaited) and emits MoodleCoursesDownloaded; the missing-credentials
  // error emits MoodleCoursesMissingCredentials; any other error
  // MoodleCoursesDownloadError. A failed download never falls back to the
  // cache. A 200 reply that does not parse goes to crash reporting and ends
  // in MoodleCoursesDownloadError(UnknownServerResponseError), so the screen
  // does not wait for ever. Before the first sign-in it does nothing.
  async::Task<void> download(bool useCache = false);

  // The course pictures for the views, through the shared client: a
  // course's thumbnail (the pinned session, no token or headers) and the
  // fixed Moodle picture of the credentials card (a build setting).
  async::Task<http::Response> fetchThumbnail(std::int64_t id, http::Progress progress);
  async::Task<http::Response> fetchMoodlePicture(http::Progress progress);

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

 private:
  PennaloApiV3& client_;
  UserCubit& userCubit;
  async::Subscription _userStream;
  MoodleApi _api;
  Storage& _storage;
  std::optional<PennaloUser> _user;
};

}  // namespace pennalo
