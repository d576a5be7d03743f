#include "ui/screens/untis/untis_login_screen.h"

#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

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

// Whether "Speichern" can be pressed in `state`.
bool canSubmit(const UntisCubit::StatePtr& state) {
  return state->is<UntisSubmitFailed>() ||
         (state->is<UntisSubmittableChanged>() && state->as<UntisSubmittableChanged>().submittable);
}

}  // namespace

UntisLoginScreen::UntisLoginScreen(UntisCubit& untisCubit, UserCubit& userCubit,
                                   StartCubit& startCubit, DashboardDrawerCubit& drawerCubit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      untisCubit_(untisCubit),
      userCubit_(userCubit),
      startCubit_(startCubit),
      drawerCubit_(drawerCubit),
      form_({kMaxWidth, 14, 24, 24}) {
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

  username_.set_placeholder_text("Username");
  username_.set_icon_from_icon_name("avatar-default-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  username_.set_editable(false);
  username_.set_can_focus(false);
  toolkit::setAccessibleName(username_, "Username");
  const auto& current = untisCubit_.state();
  if (current->is<UntisSetUsername>()) username_.set_text(current->as<UntisSetUsername>().username);
  form_.column().pack_start(username_, Gtk::PACK_SHRINK);

  password_.set_placeholder_text("Passwort");
  password_.set_icon_from_icon_name("system-lock-screen-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  password_.set_visibility(false);
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  toolkit::setAccessibleName(password_, "Passwort");
  connections_.push_back(password_.signal_changed().connect(
      toolkit::guarded([this] { untisCubit_.setPassword(password_.get_text()); })));
  form_.column().pack_start(password_, Gtk::PACK_SHRINK);

  errorLine_ = Gtk::make_managed<toolkit::StateView<UntisState>>(
      untisCubit_, [](const UntisCubit::StatePtr& state) -> Gtk::Widget* {
        if (!state->is<UntisSubmitFailed>()) return nullptr;
        const auto& error = state->as<UntisSubmitFailed>().error;
        auto* line = text(error ? error->toClientMessage() : "", "text-error", false);
        line->set_xalign(0);
        return line;
      });
  form_.column().pack_start(*errorLine_, Gtk::PACK_SHRINK);

  form_.column().pack_start(
      *text("Achtung! Wenn du dein Passwort zu oft falsch eingibst, könnte Untis "
            "deinen Account sperren!",
            "label-small", true),
      Gtk::PACK_SHRINK);

  UntisCubit* cubit = &untisCubit_;
  buttonArea_ = Gtk::make_managed<toolkit::StateView<UntisState>>(
      untisCubit_, [cubit](const UntisCubit::StatePtr& state) -> Gtk::Widget* {
        if (state->is<UntisSubmitting>()) {
          auto* spinner = Gtk::make_managed<Gtk::Spinner>();
          spinner->set_size_request(32, 32);
          spinner->set_halign(Gtk::ALIGN_CENTER);
          spinner->start();
          toolkit::setAccessibleName(*spinner, "Wird gespeichert");
          return spinner;
        }
        auto* button = toolkit::raisedButton(
            "Speichern", [cubit] { async::startWithoutWaiting(cubit->submit()); });
        button->set_hexpand(true);
        button->set_sensitive(canSubmit(state));
        return button;
      });
  form_.column().pack_start(*buttonArea_, Gtk::PACK_SHRINK);
  // Enter in the password sends the form when "Speichern" could be pressed.
  toolkit::submitOnEnter({&password_}, [cubit] {
    if (canSubmit(cubit->state())) async::startWithoutWaiting(cubit->submit());
  });

  pack_start(form_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();

  reaction_ = std::make_unique<toolkit::StateReaction<UntisState>>(
      untisCubit_, [this](const UntisCubit::StatePtr& state) { react(state); });
}

UntisLoginScreen::~UntisLoginScreen() {
  reaction_.reset();
  for (auto& connection : connections_) connection.disconnect();
}

void UntisLoginScreen::react(const UntisCubit::StatePtr& state) {
  if (state->is<UntisSetUsername>()) {
    username_.set_text(state->as<UntisSetUsername>().username);
  } else if (state->is<UntisSubmitSuccess>()) {
    onSuccess();
  }
}

void UntisLoginScreen::onSuccess() {
  // Leaving is done once, even if another success arrives while this page
  // is still sliding out.
  if (leaving_) return;
  leaving_ = true;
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
