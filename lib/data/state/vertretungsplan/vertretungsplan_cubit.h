// VertretungsplanCubit: the signed-in account's substitution plan. It
// downloads the plan at every sign-in, stores every downloaded copy in the
// account's cache box (without making the screen wait for the write),
// serves the cached copy when the account was entered offline, and offers
// the subject filter for upper-school year groups.
//
// The plan it keeps is always the unfiltered one; each
// VertretungsplanDownloaded carries both forms and the filter flag.
//
// Created by the composition root with the shared client, the UserCubit
// (which it follows) and the storage; all three must outlive it.
#pragma once

#include <optional>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/models/vertretungsplan_result.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/vertretungsplan_api.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/vertretungsplan/vertretungsplan_state.h"

namespace pennalo {

class Storage;
class UserCubit;

class VertretungsplanCubit : public async::Cubit<VertretungsplanState> {
 public:
  // Starts in VertretungsplanInitial and subscribes to `userCubit`. Every
  // UserLoggedIn remembers the account, switches the filter on exactly when
  // the account's class is a year group (KlasseModel::isJahrgangsstufe), and
  // starts download(offline) without waiting. Other user states are
  // ignored; the last plan stays.
  VertretungsplanCubit(PennaloApiV3& api, UserCubit& userCubit, Storage& storage);

  // Emits VertretungsplanDownloading, then loads the plan of the account
  // signed in when the call began:
  //  - with `useCache`, the account's cached plan, when there is one (no
  //    request is made); a cache that is missing or cannot be read leads to
  //    a download, as without `useCache`;
  //  - otherwise from the server. A plan starts its cache write without
  //    waiting and is emitted as VertretungsplanDownloaded; a failure is
  //    emitted as VertretungsplanDownloadingError, leaving the current plan
  //    and the cache as they were. A 200 reply that is not a plan goes to
  //    crash reporting and ends in VertretungsplanDownloadingError with
  //    UnknownServerResponseError, so the screen offers a retry.
  // Before the first sign-in there is no account: the download ends in
  // VertretungsplanDownloadingError with the generic UnknownError.
  // Overlapping downloads each emit their states; the last to finish wins.
  async::Task<void> download(bool useCache = false);

  // Without a plan, nothing. Otherwise inverts the filter flag and emits
  // VertretungsplanDownloading, then VertretungsplanDownloaded with the
  // current plan, its freshly filtered form and the new flag.
  void toggleShowFiltered();

  bool showFiltered() const { return showFiltered_; }
  // The account of the last sign-in; none before the first.
  const std::optional<PennaloUser>& user() const { return user_; }
  // The last plan loaded (unfiltered); none before the first.
  const std::optional<VertretungsplanResult>& plan() const { return plan_; }

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

 private:
  void emitDownloaded(const PennaloUser& user, VertretungsplanResult plan);

  UserCubit& userCubit_;
  async::Subscription _userStream;
  VertretungsplanApi vertretungsplanApi_;
  Storage& storage_;
  std::optional<PennaloUser> user_;
  std::optional<VertretungsplanResult> plan_;
  bool showFiltered_ = false;
};

}  // namespace pennalo
