// StartScreen, the route "/": shows the start flow of StartCubit — the
// mascot, and below it what the flow is doing (loading, the account choice,
// the sign-in, the error box with retry and, when the server cannot be
// reached, the offline button) — and moves on to "/intro", "/dashboard" or
// "/legacy_migration" as the states say.
//
// The reactions run once at set-up for the holder's current state and then
// for every new state. Navigation that a state scheduled (the intro after
// 500 ms) is dropped when a newer state arrives first, and once the screen
// has replaced itself it reacts to nothing more. The screen owns its mascot
// controller; StartCubit is read from the root view's registry.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <optional>

#include "data/state/start/start_cubit.h"
#include "toolkit/animated_size.h"
#include "toolkit/app_bar.h"
#include "toolkit/route.h"
#include "toolkit/state_view.h"
#include "ui/widgets/pennalo_icon_widget.h"
#include "ui/widgets/pennalo_icon_widget_controller.h"

namespace pennalo {

class StartScreen : public Gtk::Box {
 public:
  static constexpr int kMaxWidth = 300;
  static constexpr int kIntroDelayMs = 500;
  static constexpr int kDashboardDelayMs = 250;
  static constexpr int kResizeMs = 500;

  explicit StartScreen(StartCubit& startCubit);
  ~StartScreen() override;

  PennaloIconWidgetController& mascotController() { return controller_; }
  PennaloIconWidget& mascot() { return mascot_; }
  // The state-dependent part below the mascot.
  toolkit::StateView<StartState>& body() { return *body_; }

 private:
  void react(const StartCubit::StatePtr& state);
  Gtk::Widget* build(const StartCubit::StatePtr& state);
  Gtk::Widget* buildAccountList(const StartUsersFound& state);
  Gtk::Widget* buildLoginFailed(const StartLoginFailed& state);
  // Replaces this page after `delayMs` (0: at once), unless a newer state
  // cancels it first.
  void scheduleReplacement(const char* route, int delayMs);
  void moveOn(const char* route);

  StartCubit& startCubit_;
  PennaloIconWidgetController controller_;
  toolkit::AppBar appBar_;
  Gtk::Box column_;
  PennaloIconWidget mascot_;
  toolkit::StateView<StartState>* body_ = nullptr;
  sigc::connection pendingIntro_;
  sigc::connection pendingDashboard_;
  bool leaving_ = false;
  std::unique_ptr<toolkit::StateReaction<StartState>> reaction_;
};

// The page of the route "/" (reads StartCubit from the root view).
toolkit::Page makeStartScreen();

}  // namespace pennalo
