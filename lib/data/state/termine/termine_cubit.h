// TermineCubit: the school calendar (events, class tests, holidays) of the
// signed-in account. It downloads the list at every sign-in, keeps a copy in
// the account's cache box and serves that copy when the account was entered
// offline. The three calendar screens read the same state.
//
// Created by the composition root with the shared client, the UserCubit
// (which it follows) and the Storage; all three must outlive it.
#pragma once

#include <cstdint>
#include <optional>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/termin_api.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/termine/termine_state.h"

namespace pennalo {

class Storage;
class UserCubit;

class TermineCubit : public async::Cubit<TermineState> {
 public:
  // Starts in TermineInitial and subscribes to `userCubit`: every
  // UserLoggedIn remembers its account and starts download(offline) without
  // waiting; other user states are ignored.
  TermineCubit(PennaloApiV3& api, UserCubit& userCubit, Storage& storage);

  // Emits TermineDownloading, then TermineDownloaded or TermineDownloadError.
  // With `useCache` the account's cached copy is used when there is one (no
  // request); otherwise, and without a copy, the list is requested with the
  // account's token, and a downloaded list is written to the cache in the
  // background (a failed write is not reported). A request error is shown
  // as it is; the cache is not consulted then.
  //
  // A reply of status 200 that does not parse goes to crash reporting and
  // ends in TermineDownloadError with UnknownServerResponseError, so the
  // screens do not wait for ever. A download that is overtaken by a newer
  // one (an account switch meanwhile) emits nothing when it ends. Without
  // a signed-in account nothing happens.
  async::Task<void> download(bool useCache = false);

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

 private:
  UserCubit& userCubit_;
  async::Subscription _userStream;
  TerminApi terminApi_;
  Storage& storage_;
  std::optional<PennaloUser> user_;
  // Counts downloads; only the latest one may emit its outcome.
  std::uint64_t generation_ = 0;
};

}  // namespace pennalo
