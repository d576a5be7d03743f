// LegacyMigratorCubit: exchanges the tokens of the previous app generation's
// accounts at the server for new accounts and stores them. It follows
// StartCubit: StartLegacyUsersFound hands it the tokens and starts
// migrate().
//
// Created by the composition root with the shared client, the StartCubit and
// the storage, which must outlive it.
#pragma once

#include <string>
#include <vector>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/user_api.h"
#include "data/state/legacy_migrator/legacy_migrator_state.h"

namespace pennalo {

class StartCubit;
class Storage;

class LegacyMigratorCubit : public async::Cubit<LegacyMigratorState> {
 public:
  // Starts in LegacyMigratorInitial and subscribes to `startCubit`.
  LegacyMigratorCubit(PennaloApiV3& api, StartCubit& startCubit, Storage& storage);

  // Exchanges every kept token in order, from the first (also the retry):
  // LegacyMigrating(i / n × 100, rounded) before each exchange; a token the
  // server no longer knows is skipped; a new account is stored (once per
  // user name); the first error stops with LegacyMigrationError. Emits
  // LegacyMigrationFinished at the end. Without tokens it does nothing. A
  // 200 reply that does not parse goes to crash reporting and stops with
  // UnknownServerResponseError.
  async::Task<void> migrate();

  const std::vector<std::string>& targetTokens() const { return targetTokens_; }

  // Cancels the subscription to StartCubit, then closes the holder.
  void close() override;

  // The percent shown before exchanging the token at `index` of `count`:
  // index / count × 100, rounded half away from zero.
  static int progressFor(std::size_t index, std::size_t count);

 private:
  UserApi userApi_;
  StartCubit& startCubit_;
  Storage& storage_;
  async::Subscription startStream_;
  std::vector<std::string> targetTokens_;
};

}  // namespace pennalo
