// StartCubit: the start flow. Decides at every start (and whenever asked to
// look again) where the student goes: the intro without accounts, the
// migration when only legacy accounts exist, a choice of accounts, or the
// dashboard after signing the one stored account in with its token. It
// forgets an account whose token the server rejects and offers a retry and
// an offline entry when the sign-in fails.
//
// Created by the composition root after UserCubit; it subscribes to it
// (every UserLogInRequested starts login() for that user name) and then
// starts load() without waiting, which emits StartLoading before the
// constructor returns.
//
// The holder keeps references to the storage, the UserCubit and the client,
// which must outlive it (all live as long as the root object). Runs of
// load() and login() are neither cancelled nor serialised: each emits its
// own states, and username() is the user name of the run started last.
#pragma once

#include <optional>
#include <string>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/user_api.h"
#include "data/state/start/start_state.h"

namespace pennalo {

class Storage;
class UserCubit;

class StartCubit : public async::Cubit<StartState> {
 public:
  StartCubit(Storage& storage, UserCubit& userCubit, PennaloApiV3& api);

  // Emits StartLoading at once, then looks for accounts: none → the legacy
  // accounts (StartLegacyUsersFound) or StartNoUsersFound; exactly one →
  // login() with it, started without waiting; several → StartUsersFound.
  // An unreadable legacy store counts as no legacy accounts (the failure
  // goes to crash reporting). Stored accounts that cannot be read (a
  // failure of the box store) end in StartLoadFailed with the StorageError.
  async::Task<void> load();

  // Emits StartLogin and signs the stored account `username` in with its
  // token. Success: UserCubit.login (not waited for), the stored account
  // updated, StartLoginSuccess. A rejected token (UnauthenticatedError): the
  // account is removed, username() cleared and load() started again, with
  // no failure state. Any other error: StartLoginFailed. A 200 reply that
  // does not parse goes to crash reporting and ends in StartLoginFailed with
  // UnknownServerResponseError. A user name that is no longer stored
  // clears username() and starts load() again. A failure of the storage
  // (reading the account, or storing the server's account) ends in
  // StartLoginFailed with the StorageError; nothing stored is changed.
  async::Task<void> login(std::string username);

  // login(username()) without waiting.
  void retryLogin();

  // Enters the app with the remembered account without asking the server:
  // UserCubit.login(account, offline = true) without waiting, then
  // StartLoginSuccess. Without a remembered (or still stored) account it
  // starts load() instead; an account that cannot be read ends in
  // StartLoginFailed with the StorageError.
  async::Task<void> joinOfflineMode();

  // The user name of the last sign-in attempt; "" after a rejected token.
  const std::string& username() const { return username_; }

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

 private:
  // The stored account `username`. Not stored (any more): username()
  // cleared, load() started again and none returned; a failure of the
  // storage: StartLoginFailed with the StorageError and none returned.
  async::Task<std::optional<PennaloUser>> storedAccount(std::string username);

  Storage& storage_;
  UserCubit& userCubit_;
  UserApi userApi_;
  async::Subscription userStream_;
  std::string username_;
};

}  // namespace pennalo
