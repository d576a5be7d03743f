// MoodleCredentialsCubit: the form that stores the student's Moodle password
// on the Pennalo server. The Moodle user name is the account's own; the
// password is kept only in memory.
//
// Follows UserCubit: every UserLoggedIn keeps the account and its user name
// (MoodleCredentialsSetUsername). A successful submission starts a fresh
// course download of `moodleCoursesCubit`.
//
// Created by the composition root; the client and both holders must outlive
// it.
#pragma once

#include <optional>
#include <string>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/moodle_api.h"
#include "data/api/pennalo_api_v3.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/moodle_credentials/moodle_credentials_state.h"

namespace pennalo {

class MoodleCoursesCubit;
class UserCubit;

class MoodleCredentialsCubit : public async::Cubit<MoodleCredentialsState> {
 public:
  MoodleCredentialsCubit(PennaloApiV3& api, UserCubit& userCubit,
                         MoodleCoursesCubit& moodleCoursesCubit);

  // Stores the password and emits MoodleCredentialsSubmittableChanged (true
  // when user name and password are both non-empty).
  void setPassword(std::string password);

  // Emits MoodleCredentialsSubmitting and sends the credentials. Success
  // starts MoodleCoursesCubit::download() (not awaited) and emits
  // MoodleCredentialsSubmitSuccess; a failure emits
  // MoodleCredentialsSubmitFailed with the mapped error. Before the first
  // sign-in there is no account to send them for: the submission fails with
  // UnauthenticatedError.
  async::Task<void> submit();

  const std::string& username() const { return username_; }

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

 private:
  UserCubit& userCubit;
  async::Subscription _userStream;
  MoodleApi _api;
  MoodleCoursesCubit& moodleCoursesCubit;
  std::optional<PennaloUser> _user;
  std::string username_;
  std::string password_;
};

}  // namespace pennalo
