#include "ui/screens/legacy_migration/legacy_migration_screen.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <string>

#include "async/loop.h"
#include "async/task.h"
#include "toolkit/error_boundary.h"
#include "toolkit/max_size_container.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/widgets/info_widget.h"
#include "ui/widgets/pennalo_error_widget.h"

namespace pennalo {

namespace {

Gtk::Label* text(const std::string& content, const char* style) {
  auto* label = Gtk::make_managed<Gtk::Label>(content);
  label->get_style_context()->add_class(style);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  return label;
}

}  // namespace

LegacyMigrationScreen::LegacyMigrationScreen(LegacyMigratorCubit& migratorCubit)
    : migratorCubit_(migratorCubit),
      column_(Gtk::ORIENTATION_VERTICAL, 20),
      mascot_(nullptr, true),
      alive_(std::make_shared<bool>(true)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);

  column_.pack_start(*text("Accounts werden geupdated...", "headline-medium"), Gtk::PACK_SHRINK);
  column_.pack_start(*Gtk::make_managed<InfoWidget>(
                         "Der alte Pennalo Server geht in Rente. Damit du dich nicht neu anmelden "
                         "musst, übernimmt Pennalo alles für dich.",
                         64, 24),
                     Gtk::PACK_SHRINK);

  auto* servers = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 24);
  servers->set_halign(Gtk::ALIGN_CENTER);
  servers->pack_start(*text("Server\nV2", "label-large"), Gtk::PACK_SHRINK);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_DND);
  arrow->set_pixel_size(32);
  servers->pack_start(*arrow, Gtk::PACK_SHRINK);
  servers->pack_start(*text("Server\nV3", "label-large"), Gtk::PACK_SHRINK);
  column_.pack_start(*servers, Gtk::PACK_SHRINK);

  auto* progressRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  progressRow->pack_start(mascot_, Gtk::PACK_SHRINK);
  LegacyMigratorCubit* cubit = &migratorCubit_;
  progress_ = Gtk::make_managed<toolkit::StateView<LegacyMigratorState>>(
      migratorCubit_, [cubit](const LegacyMigratorCubit::StatePtr& state) -> Gtk::Widget* {
        if (state->is<LegacyMigrating>())
          return text("Update " + std::to_string(state->as<LegacyMigrating>().progress) + "%...",
                      "label-medium");
        if (state->is<LegacyMigrationError>())
          return Gtk::make_managed<PennaloErrorWidget>(
              state->as<LegacyMigrationError>().error,
              [cubit] { async::startWithoutWaiting(cubit->migrate()); });
        return text("Ein Moment bitte...", "label-medium");
      });
  progress_->set_valign(Gtk::ALIGN_CENTER);
  progressRow->pack_start(*progress_, Gtk::PACK_EXPAND_WIDGET);
  column_.pack_start(*progressRow, Gtk::PACK_SHRINK);

  column_.set_margin_start(16);
  column_.set_margin_end(16);
  column_.set_margin_top(24);
  column_.set_margin_bottom(24);
  column_.set_valign(Gtk::ALIGN_CENTER);
  add(*Gtk::make_managed<toolkit::MaxSizeContainer>(std::nullopt, &column_));
  show_all_children();

  reaction_ = std::make_unique<toolkit::StateReaction<LegacyMigratorState>>(
      migratorCubit_, [this](const LegacyMigratorCubit::StatePtr& state) {
        if (state->is<LegacyMigrationFinished>()) close();
      });
  // A migration that ended before this page was built must not leave the
  // student on a page without a way back.
  if (migratorCubit_.state()->is<LegacyMigrationFinished>()) {
    async::post([alive = std::weak_ptr<bool>(alive_), this] {
      if (alive.lock()) toolkit::guard([this] { close(); });
    });
  }
}

LegacyMigrationScreen::~LegacyMigrationScreen() {
  *alive_ = false;
  reaction_.reset();
}

void LegacyMigrationScreen::close() {
  if (closing_) return;
  closing_ = true;
  toolkit::navigator().pop();
}

toolkit::Page makeLegacyMigrationScreen() {
  return toolkit::makePage<LegacyMigrationScreen>(toolkit::read<LegacyMigratorCubit>());
}

}  // namespace pennalo
