/*
 * Builds the page where the Untis password is entered and keeps its credentials form in step with
 * UntisCubit. The constructor lays out the texts and the form, fills the form once from the
 * cubit's current state, and only then subscribes so that every later state goes through react.
 * react updates the form's status and username, and on a success state hands over to onSuccess.
 * onSuccess leaves the page at most once, resets navigation to the start route and triggers a new
 * sign-in through UserCubit or StartCubit.
 */
#include "ui/screens/untis/untis_login_screen.h"

#include <gtkmm/label.h>

#include <chrono>

#include "async/task.h"
#include "data/router/route_names.h"
#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"
#include "data/state/start/start_cubit.h"
#include "data/state/user/user_cubit.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/focus.h"
#include "toolkit/form_page.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "toolkit/snack_bar.h"

namespace pennalo {

namespace {

Gtk::Label* text(const std::string& content, const char* style, bool centred) {
  auto* label = toolkit::paragraph(content, {style}, 40);
  if (!centred) label->set_justify(Gtk::JUSTIFY_LEFT);
  return label;
}

// Reduces any UntisCubit state to the form's status using the three state types that mean
// submitting, failed and submittable.
CredentialsFormStatus status(const UntisCubit::StatePtr& state) {
  return credentialsFormStatus<UntisSubmitting, UntisSubmitFailed, UntisSubmittableChanged>(state);
}

}  // namespace

UntisLoginScreen::UntisLoginScreen(UntisCubit& untisCubit, UserCubit& userCubit,
                                   StartCubit& startCubit, DashboardDrawerCubit& drawerCubit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      untisCubit_(untisCubit),
      userCubit_(userCubit),
      startCubit_(startCubit),
      drawerCubit_(drawerCubit),
      form_({kMaxWidth, 14, 24, 24}),
      credentials_({
          .onPasswordChanged = [this](const std::string& p) { untisCubit_.setPassword(p); },
          .onSubmit = [this] { async::startWithoutWaiting(untisCubit_.submit()); },
          .canSubmit = [this] { return status(untisCubit_.state()).submittable; },
          .note = "Achtung! Wenn du dein Passwort zu oft falsch eingibst, könnte Untis "
                  "deinen Account sperren!",
          .accent = {},
      }) {
  // An app bar with a back button is added only when this page sits above another one in the
  // navigator. The first page of the stack gets none.
  if (toolkit::hasRootView() && toolkit::navigator().buildingIndex() > 0) {
    toolkit::AppBarOptions options;
    options.back = toolkit::AppBarOptions::Back::always;
    auto* bar = Gtk::make_managed<toolkit::AppBar>("", options);
    pack_start(*bar, Gtk::PACK_SHRINK);
  }

  form_.column().pack_start(*text("Gleich geschafft! \U0001F604", "headline-medium", true),
                            Gtk::PACK_SHRINK);
  form_.column().pack_start(
      *text("Damit Pennalo auf deinen Stundenplan und weitere Informationen "
            "zugreifen kann, musst du dich mit deinen Untis-Anmeldedaten anmelden.",
            "body-medium", true),
      Gtk::PACK_SHRINK);
  auto* title = text("WebUntis-Anmeldung", "label-large", false);
  title->set_margin_top(12);
  form_.column().pack_start(*title, Gtk::PACK_SHRINK);

  // Fills the form from the state already present, since the subscription below reports only the
  // states that come after it.
  const auto& current = untisCubit_.state();
  if (current->is<UntisSetUsername>())
    credentials_.setUsername(current->as<UntisSetUsername>().username);
  credentials_.show(status(current));
  form_.column().pack_start(credentials_, Gtk::PACK_SHRINK);

  pack_start(form_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();

  reaction_ = std::make_unique<toolkit::StateReaction<UntisState>>(
      untisCubit_, [this](const UntisCubit::StatePtr& state) { react(state); });
}

// Drops the subscription in the destructor body, before any member is destroyed, so no late state
// reaches a form that is being torn down.
UntisLoginScreen::~UntisLoginScreen() { reaction_.reset(); }

void UntisLoginScreen::react(const UntisCubit::StatePtr& state) {
  // The status is refreshed on every state; the username or success handling below comes on top of
  // it.
  credentials_.show(status(state));
  if (state->is<UntisSetUsername>()) {
    credentials_.setUsername(state->as<UntisSetUsername>().username);
  } else if (state->is<UntisSubmitSuccess>()) {
    onSuccess();
  }
}

void UntisLoginScreen::onSuccess() {
  // Leaving is done once, even if another success arrives while this page
  // is still sliding out.
  if (leaving_) return;
  leaving_ = true;
  // Copied to locals because the navigation below can remove this screen. After it, only these
  // locals and free functions are used, never members.
  UserCubit& userCubit = userCubit_;
  StartCubit& startCubit = startCubit_;

  drawerCubit_.closeDrawer();
  toolkit::Navigator& navigator = toolkit::navigator();
  navigator.popUntilFirst();
  navigator.pushReplacement(routes::kStart);
  if (userCubit.user()) {
    // Opened from the timetable: the signed-in account's data (its
    // untisRequired too) is fetched anew.
    userCubit.reLogin();
  } else {
    // The first sign-in: the start flow finds the stored account.
    async::startWithoutWaiting(startCubit.load());
  }
  toolkit::showSnackBar("Untis-Login erfolgreich!", std::chrono::seconds(4));
}

toolkit::Page makeUntisLoginScreen() {
  return toolkit::makePage<UntisLoginScreen>(
      toolkit::read<UntisCubit>(), toolkit::read<UserCubit>(), toolkit::read<StartCubit>(),
      toolkit::read<DashboardDrawerCubit>());
}

}  // namespace pennalo
