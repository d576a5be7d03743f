#include "data/state/legacy_migrator/legacy_migrator_cubit.h"

#include <cmath>
#include <exception>
#include <memory>
#include <optional>

#include "async/loop.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/state/start/start_cubit.h"
#include "data/storage/storage.h"

namespace pennalo {

LegacyMigratorCubit::LegacyMigratorCubit(PennaloApiV3& api, StartCubit& startCubit,
                                         Storage& storage)
    : Cubit(std::make_shared<LegacyMigratorInitial>()),
      userApi_(api),
      startCubit_(startCubit),
      storage_(storage) {
  startStream_ = startCubit_.listen([this](const StartCubit::StatePtr& state) {
    if (!state->is<StartLegacyUsersFound>()) return;
    targetTokens_ = state->as<StartLegacyUsersFound>().tokens;
    async::startWithoutWaiting(migrate());
  });
}

int LegacyMigratorCubit::progressFor(std::size_t index, std::size_t count) {
  return static_cast<int>(std::lround(static_cast<double>(index) / count * 100.0));
}

async::Task<void> LegacyMigratorCubit::migrate() {
  if (targetTokens_.empty()) co_return;
  // A copy: a new set of tokens arriving meanwhile starts its own run.
  const std::vector<std::string> tokens = targetTokens_;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    emit(std::make_shared<LegacyMigrating>(progressFor(i, tokens.size())));
    std::optional<PennaloResult<std::optional<MigrationResult>>> result;
    try {
      result.emplace(co_await userApi_.migrateToken(tokens[i]));
    } catch (const std::exception&) {
      // A 200 reply of the wrong shape. The screen refuses the back action,
      // so the migration must end in a state with a way on (the retry).
      async::reportUnhandled(std::current_exception());
    }
    if (!result) {
      emit(std::make_shared<LegacyMigrationError>(std::make_shared<UnknownServerResponseError>()));
      co_return;
    }
    if (!result->success()) {
      emit(std::make_shared<LegacyMigrationError>(result->error()));
      co_return;
    }
    const auto& migrated = result->result();
    if (!migrated) continue;  // the server no longer knows this token
    PennaloUser account;
    account.name = "";
    account.username = migrated->username;
    account.token = migrated->token;
    account.untisRequired = false;
    co_await storage_.saveAccount(account);
  }
  emit(std::make_shared<LegacyMigrationFinished>());
}

void LegacyMigratorCubit::close() {
  startStream_.cancel();
  Cubit::close();
}

}  // namespace pennalo
