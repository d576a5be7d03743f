// The states of LegacyMigratorCubit. LegacyMigrating compares by its
// percent; the others compare by identity.
#pragma once

#include <utility>

#include "async/state.h"
#include "data/errors/pennalo_error.h"

namespace pennalo {

class LegacyMigratorState : public async::State {};

class LegacyMigratorInitial : public LegacyMigratorState {};

// Exchanging the token at this position; `progress` in whole percent
// (0 for the first token; 100 is never shown).
class LegacyMigrating : public LegacyMigratorState {
 public:
  explicit LegacyMigrating(int progress) : progress(progress) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const LegacyMigrating*>(&other);
    return o && o->progress == progress;
  }
  const int progress;
};

// An exchange failed; the migration stopped (accounts exchanged before it
// are stored).
class LegacyMigrationError : public LegacyMigratorState {
 public:
  explicit LegacyMigrationError(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

// Every token was handled.
class LegacyMigrationFinished : public LegacyMigratorState {};

}  // namespace pennalo
