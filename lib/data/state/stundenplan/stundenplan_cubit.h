// StundenplanCubit: the signed-in account's week timetable, from the server
// or, in offline mode, from the account's cached copy.
//
// Created by the composition root with the shared client, the UserCubit it
// follows and the Storage; all three must outlive it.
#pragma once

#include <optional>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/untis_api.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/stundenplan/stundenplan_state.h"

namespace pennalo {

class Storage;
class UserCubit;

class StundenplanCubit : public async::Cubit<StundenplanState> {
 public:
  // Starts in StundenplanInitial and subscribes to `userCubit`: every
  // UserLoggedIn remembers the account and then emits
  // StundenplanUntisLoginRequired (the account's untisRequired is set) or
  // starts download(offline).
  StundenplanCubit(PennaloApiV3& api, UserCubit& userCubit, Storage& storage);

  // Emits StundenplanDownloading, then StundenplanDownloaded (with the
  // cached copy when `useCache` and there is one, else from the server,
  // stored in the cache before it is emitted), StundenplanUntisLoginRequired
  // (the server no longer accepts the stored Untis password) or
  // StundenplanDownloadError. A failed download leaves the cache as it was.
  //
  // A 200 reply of the wrong shape ends in StundenplanDownloadError with
  // UnknownServerResponseError (the parse error goes to crash reporting), so
  // the screen offers a retry. A cache that cannot be read counts as no
  // cache; a timetable that cannot be cached is still shown.
  async::Task<void> download(bool useCache = false);

  // The account of the last UserLoggedIn (none before the first).
  const std::optional<PennaloUser>& user() const { return user_; }

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

 private:
  UntisApi untisApi_;
  Storage& storage_;
  async::Subscription _userStream;
  std::optional<PennaloUser> user_;
};

}  // namespace pennalo
