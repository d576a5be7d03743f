/*
 * Builds the migration page over LegacyMigratorCubit: a title, an explanation, a "Server V2 →
 * Server V3" row, and a row with the mascot beside a StateView showing the progress, an error box
 * or a waiting text. A StateReaction pops the page once the cubit reports LegacyMigrationFinished,
 * and close() lets only the first request pop. If the migration has already finished when the page
 * is built, the pop is posted to the loop instead, and the alive_ flag keeps that posted call from
 * touching a page destroyed in the meantime.
 */
#include "ui/screens/legacy_migration/legacy_migration_screen.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <string>

#include "async/loop.h"
#include "async/task.h"
#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/form_page.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/widgets/info_widget.h"
#include "ui/widgets/pennalo_error_widget.h"

namespace pennalo {

LegacyMigrationScreen::LegacyMigrationScreen(LegacyMigratorCubit& migratorCubit)
    : toolkit::FormPage({std::nullopt, 20, 16, 24}),
      migratorCubit_(migratorCubit),
      mascot_(nullptr, true),
      alive_(std::make_shared<bool>(true)) {
  column().pack_start(*toolkit::paragraph("Accounts werden geupdated...", {"headline-medium"}),
                      Gtk::PACK_SHRINK);
  column().pack_start(*Gtk::make_managed<InfoWidget>(
                          "Der alte Pennalo Server geht in Rente. Damit du dich nicht neu anmelden "
                          "musst, übernimmt Pennalo alles für dich.",
                          64, 24),
                      Gtk::PACK_SHRINK);

  auto* servers = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 24);
  servers->set_halign(Gtk::ALIGN_CENTER);
  servers->pack_start(*toolkit::paragraph("Server\nV2", {"label-large"}), Gtk::PACK_SHRINK);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_DND);
  arrow->set_pixel_size(32);
  servers->pack_start(*arrow, Gtk::PACK_SHRINK);
  servers->pack_start(*toolkit::paragraph("Server\nV3", {"label-large"}), Gtk::PACK_SHRINK);
  column().pack_start(*servers, Gtk::PACK_SHRINK);

  auto* progressRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  progressRow->pack_start(mascot_, Gtk::PACK_SHRINK);
  LegacyMigratorCubit* cubit = &migratorCubit_;
  progress_ = Gtk::make_managed<toolkit::StateView<LegacyMigratorState>>(
      migratorCubit_, [cubit](const LegacyMigratorCubit::StatePtr& state) -> Gtk::Widget* {
        // A state with progress 42 shows "Update 42%...".
        if (state->is<LegacyMigrating>())
          return toolkit::paragraph(
              "Update " + std::to_string(state->as<LegacyMigrating>().progress) + "%...",
              {"label-medium"});
        if (state->is<LegacyMigrationError>())
          return Gtk::make_managed<PennaloErrorWidget>(
              state->as<LegacyMigrationError>().error,
              [cubit] { async::startWithoutWaiting(cubit->migrate()); });
        // Every other state, including LegacyMigrationFinished, shows the waiting text.
        return toolkit::paragraph("Ein Moment bitte...", {"label-medium"});
      });
  progress_->set_valign(Gtk::ALIGN_CENTER);
  progressRow->pack_start(*progress_, Gtk::PACK_EXPAND_WIDGET);
  column().pack_start(*progressRow, Gtk::PACK_SHRINK);

  show_all_children();

  reaction_ = std::make_unique<toolkit::StateReaction<LegacyMigratorState>>(
      migratorCubit_, [this](const LegacyMigratorCubit::StatePtr& state) {
        if (state->is<LegacyMigrationFinished>()) close();
      });
  // A migration that ended before this page was built must not leave the
  // student on a page without a way back.
  if (migratorCubit_.state()->is<LegacyMigrationFinished>()) {
    // Only weak copies of alive_ are made, so lock() fails once the page, its only owner, is
    // destroyed, and the posted call then does nothing.
    async::post([alive = std::weak_ptr<bool>(alive_), this] {
      if (alive.lock()) toolkit::guard([this] { close(); });
    });
  }
}

LegacyMigrationScreen::~LegacyMigrationScreen() {
  *alive_ = false;
  // Dropping the reaction here, before members and bases are torn down, keeps a late
  // LegacyMigrationFinished from calling close() on a page being destroyed.
  reaction_.reset();
}

void LegacyMigrationScreen::close() {
  // The reaction and the posted call can both ask to close; without this flag the second pop would
  // remove the page beneath.
  if (closing_) return;
  closing_ = true;
  toolkit::navigator().pop();
}

toolkit::Page makeLegacyMigrationScreen() {
  // The cubit is passed by reference, so it must outlive the page.
  return toolkit::makePage<LegacyMigrationScreen>(toolkit::read<LegacyMigratorCubit>());
}

}  // namespace pennalo
