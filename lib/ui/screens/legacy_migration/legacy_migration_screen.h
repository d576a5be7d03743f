// LegacyMigrationScreen, the route "/legacy_migration": shown while
// LegacyMigratorCubit exchanges the previous generation's accounts — a
// title, why this happens, "Server V2 → Server V3", and the mascot with the
// progress (or the error box with a retry). It refuses the back action
// (the old accounts' tokens are gone by then: leaving would lose them); it
// closes itself (pops its page) when the migration has finished, and the
// start flow then looks for accounts again.
#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "data/state/legacy_migrator/legacy_migrator_cubit.h"
#include "toolkit/form_page.h"
#include "toolkit/navigator.h"
#include "toolkit/route.h"
#include "toolkit/state_view.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {

class LegacyMigrationScreen : public toolkit::FormPage, public toolkit::BackActionScope {
 public:
  explicit LegacyMigrationScreen(LegacyMigratorCubit& migratorCubit);
  ~LegacyMigrationScreen() override;

  bool allowsBackAction() const override { return false; }

  toolkit::StateView<LegacyMigratorState>& progress() { return *progress_; }

 private:
  void close();

  LegacyMigratorCubit& migratorCubit_;
  PennaloIconWidget mascot_;
  toolkit::StateView<LegacyMigratorState>* progress_ = nullptr;
  bool closing_ = false;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<toolkit::StateReaction<LegacyMigratorState>> reaction_;
};

// The page of the route "/legacy_migration" (reads LegacyMigratorCubit from
// the root view).
toolkit::Page makeLegacyMigrationScreen();

}  // namespace pennalo
