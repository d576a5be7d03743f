// MoodleAvatarCubit: the student's Moodle profile picture for the dashboard.
//
// Follows UserCubit (every UserLoggedIn keeps the account and downloads) and
// MoodleCredentialsCubit (every state downloads again, so the picture
// appears once the credentials were saved). The credentials holder is
// created before this one, so on a sign-in it has taken the account before
// this holder's own sign-in handling runs.
//
// Created by the composition root; the client and both holders must outlive
// it.
#pragma once

#include <optional>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/moodle_api.h"
#include "data/api/pennalo_api_v3.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/moodle_avatar/moodle_avatar_state.h"

namespace pennalo {

class MoodleCredentialsCubit;
class UserCubit;

class MoodleAvatarCubit : public async::Cubit<MoodleAvatarState> {
 public:
  MoodleAvatarCubit(PennaloApiV3& api, UserCubit& userCubit,
                    MoodleCredentialsCubit& moodleCredentialsCubit);

  // Emits MoodleAvatarDownloading, fetches the picture and emits
  // MoodleAvatarDownloaded with its bytes or MoodleAvatarDownloadFailed
  // (also for a reply that does not parse, which goes to crash reporting).
  // Before the first sign-in: nothing.
  async::Task<void> download();

  // Cancels both subscriptions, then closes the holder.
  void close() override;

 private:
  MoodleApi _api;
  UserCubit& userCubit;
  async::Subscription _userStream;
  MoodleCredentialsCubit& moodleCredentialsCubit;
  async::Subscription _moodleCredentialsStream;
  std::optional<PennaloUser> _user;
};

}  // namespace pennalo
