/*
 * Builds the first sign-in form over LoginCubit and keeps both sides in step. Field edits, focus
 * changes and checkbox toggles reach the cubit through guarded signal handlers. A StateReaction
 * hands each new state to react(), which sets the button's sensitivity, the checkboxes and the
 * mascot controller, and navigates after success. A StateView shows the error line only in
 * LoginFailed. The signal connections are kept so react() can block them while it writes into the
 * widgets, and the destructor disconnects them before teardown.
 */
#include "ui/screens/login/login_screen.h"

#include <gtkmm/label.h>

#include "async/task.h"
#include "constants/build_config.h"
#include "data/router/route_names.h"
#include "data/state/start/start_cubit.h"
#include "data/state/untis/untis_cubit.h"
#include "platform/urls/url_launcher.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/error_boundary.h"
#include "toolkit/focus.h"
#include "toolkit/form_page.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"

namespace pennalo {

namespace {

// The launch is started without waiting, so its result is not checked here.
void openUrl(const std::string& url) {
  async::startWithoutWaiting(toolkit::service<platform::UrlLauncher>().launchUrl(url));
}

// The hint serves as both the placeholder and the accessible name.
void setUpField(Gtk::Entry& field, const char* hint, const char* icon) {
  field.set_placeholder_text(hint);
  field.set_icon_from_icon_name(icon, Gtk::ENTRY_ICON_PRIMARY);
  field.set_hexpand(true);
  toolkit::setAccessibleName(field, hint);
}

}  // namespace

std::string LoginScreen::privacyUrl() {
  return std::string(build_config::kSiteUrl) + "/pennalo/datenschutz.html";
}

std::string LoginScreen::termsUrl() {
  return std::string(build_config::kSiteUrl) + "/pennalo/nutzungsbedingungen.html";
}

LoginScreen::LoginScreen(LoginCubit& loginCubit)
    : toolkit::FormPage({kMaxWidth, 12, 24, 16}), loginCubit_(loginCubit), mascot_(&controller_) {
  mascot_.set_halign(Gtk::ALIGN_CENTER);
  column().pack_start(mascot_, Gtk::PACK_SHRINK);

  auto* title = Gtk::make_managed<Gtk::Label>("Login");
  title->get_style_context()->add_class("headline-large");
  column().pack_start(*title, Gtk::PACK_SHRINK);

  setUpField(username_, "Username", "avatar-default-symbolic");
  // Stored in connections_ so react() can mute it while it clears the password field.
  connections_.push_back(username_.signal_changed().connect(
      toolkit::guarded([this] { loginCubit_.changeUsername(username_.get_text()); })));
  // For example, with &LoginCubit::usernameFocus each focus change of the user-name field calls
  // loginCubit_.usernameFocus(has_focus).
  reportFocus(username_, &LoginCubit::usernameFocus);
  column().pack_start(username_, Gtk::PACK_SHRINK);

  setUpField(password_, "Passwort", "system-lock-screen-symbolic");
  password_.set_visibility(false);
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  connections_.push_back(password_.signal_changed().connect(
      toolkit::guarded([this] { loginCubit_.changePassword(password_.get_text()); })));
  reportFocus(password_, &LoginCubit::passwordFocus);
  column().pack_start(password_, Gtk::PACK_SHRINK);

  auto* help = toolkit::linkButton("Hilfe", [this] { showHelp(); });
  help->set_halign(Gtk::ALIGN_END);
  column().pack_start(*help, Gtk::PACK_SHRINK);

  errorLine_ = Gtk::make_managed<toolkit::StateView<LoginState>>(
      loginCubit_, [](const LoginCubit::StatePtr& state) -> Gtk::Widget* {
        // For every state but LoginFailed the builder returns nothing, so the line stays empty; a
        // failure without an error object gets an empty label.
        if (!state->is<LoginFailed>()) return nullptr;
        const auto& error = state->as<LoginFailed>().error;
        auto* line = Gtk::make_managed<Gtk::Label>(error ? error->toClientMessage() : "");
        line->get_style_context()->add_class("text-error");
        line->set_line_wrap(true);
        line->set_max_width_chars(40);
        line->set_xalign(0);
        return line;
      });
  column().pack_start(*errorLine_, Gtk::PACK_SHRINK);

  column().pack_start(*acceptLine(privacy_, "Datenschutzerklärung", privacyUrl()),
                      Gtk::PACK_SHRINK);
  column().pack_start(*acceptLine(terms_, "Nutzungsbedingungen", termsUrl()), Gtk::PACK_SHRINK);
  // The toggle connections are kept apart from connections_ so react() can block them alone when
  // it sets the boxes.
  privacyToggled_ = privacy_.signal_toggled().connect(
      toolkit::guarded([this] { loginCubit_.acceptDatenschutz(privacy_.get_active()); }));
  termsToggled_ = terms_.signal_toggled().connect(
      toolkit::guarded([this] { loginCubit_.acceptNutzungs(terms_.get_active()); }));

  login_ = toolkit::raisedButton("Login", [this] { onLoginPressed(); });
  login_->set_hexpand(true);
  column().pack_start(*login_, Gtk::PACK_SHRINK);
  // The starting sensitivity comes from the state the cubit holds now.
  updateButton(loginCubit_.state());
  // Enter in the user name goes on to the password; Enter in the password
  // sends the form when the button could be pressed.
  toolkit::submitOnEnter({&username_, &password_}, [this] {
    // Enter submits only when the button is sensitive, so a disabled form is never sent this way.
    if (login_->is_sensitive()) login_->clicked();
  });

  show_all_children();

  reaction_ = std::make_unique<toolkit::StateReaction<LoginState>>(
      loginCubit_, [this](const LoginCubit::StatePtr& state) { react(state); });
}

LoginScreen::~LoginScreen() {
  // The reaction goes first so no state is applied to widgets being torn down, and an open help
  // dialog is closed with the screen.
  reaction_.reset();
  if (helpDialog_) helpDialog_->close();
  // Tearing the window down moves the focus; the holder must not hear of it.
  for (auto& connection : connections_) connection.disconnect();
  privacyToggled_.disconnect();
  termsToggled_.disconnect();
}

void LoginScreen::reportFocus(Gtk::Entry& field, void (LoginCubit::*report)(bool hasFocus)) {
  connections_.push_back(field.property_has_focus().signal_changed().connect(
      toolkit::guarded([this, &field, report] { (loginCubit_.*report)(field.has_focus()); })));
}

Gtk::Widget* LoginScreen::acceptLine(Gtk::CheckButton& box, const std::string& linkText,
                                     const std::string& url) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  // The checkbox's accessible name carries the whole sentence, for example "Ich akzeptiere die
  // Nutzungsbedingungen".
  toolkit::setAccessibleName(box, "Ich akzeptiere die " + linkText);
  row->pack_start(box, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Label>("Ich akzeptiere die ");
  text->set_margin_start(4);
  row->pack_start(*text, Gtk::PACK_SHRINK);
  // The URL is captured by value, so the link keeps its own copy.
  row->pack_start(*toolkit::linkButton(linkText, [url] { openUrl(url); }), Gtk::PACK_SHRINK);
  return row;
}

void LoginScreen::showHelp() {
  // The navigator reaches an open dialog only through its handle, so the
  // screen keeps it for as long as the dialog may be open.
  helpDialog_ = toolkit::showAlert(
      "Login-Hilfe", "Du benötigst die Intranet-Anmeldedaten des Korvin-Gymnasiums.",
      {toolkit::DialogAction{"Ok", [](toolkit::DialogHandle& dialog) { dialog.close(); }}});
}

void LoginScreen::onLoginPressed() {
  // After a failed try the password was forgotten: the field waits for it.
  if (!loginCubit_.canSubmit()) {
    password_.grab_focus();
    return;
  }
  async::startWithoutWaiting(loginCubit_.submit());
}

void LoginScreen::updateButton(const LoginCubit::StatePtr& state) {
  // The button is enabled in LoginFailed, or in LoginSubmittableChanged with submittable true.
  // Every other state passed here, such as LoginSubmitting, disables it.
  bool enabled = state->is<LoginFailed>() || (state->is<LoginSubmittableChanged>() &&
                                              state->as<LoginSubmittableChanged>().submittable);
  login_->set_sensitive(enabled);
}

void LoginScreen::react(const LoginCubit::StatePtr& state) {
  // Only these three states change the button; all others leave it as it was.
  if (state->is<LoginFailed>() || state->is<LoginSubmitting>() ||
      state->is<LoginSubmittableChanged>())
    updateButton(state);

  if (state->is<LoginAcceptStatusChanged>()) {
    const auto& accept = state->as<LoginAcceptStatusChanged>();
    // Blocking keeps set_active from reporting the same values back to the cubit as new toggles.
    privacyToggled_.block();
    termsToggled_.block();
    privacy_.set_active(accept.privacyAccepted);
    terms_.set_active(accept.termsAccepted);
    privacyToggled_.unblock();
    termsToggled_.unblock();
    // An acceptance change touches nothing else, so the rest of react() is skipped.
    return;
  }

  if (state->is<LoginFailed>()) {
    controller_.setLoading(false);
    // The holder has forgotten the password; so does the field. The
    // change is not reported, so the error line stays until the student
    // types again.
    for (auto& connection : connections_) connection.block();
    password_.set_text("");
    for (auto& connection : connections_) connection.unblock();
  } else if (state->is<LoginSubmitting>()) {
    controller_.submit();
  } else if (state->is<LoginFocusChanged>()) {
    const auto& focus = state->as<LoginFocusChanged>();
    // When both focus flags are set, the user-name branch wins; when neither is set, the mascot is
    // left as it is.
    if (focus.usernameFocused) {
      controller_.focusUsername();
      controller_.writeUsernameChars(focus.usernameLength);
    } else if (focus.passwordFocused) {
      controller_.focusPassword();
      controller_.writePasswordChars(focus.passwordLength);
    }
  } else if (state->is<LoginSuccess>()) {
    controller_.setLoading(false);
    const auto& success = state->as<LoginSuccess>();
    if (success.untisRequired) {
      // The user name is handed to UntisCubit before the route changes.
      toolkit::read<UntisCubit>().setUsername(success.username);
      toolkit::navigator().pushReplacement(routes::kUntis);
    } else {
      toolkit::navigator().pushReplacement(routes::kStart);
      // The start cubit's load is started after the route change and not waited for.
      async::startWithoutWaiting(toolkit::read<StartCubit>().load());
    }
  }
}

toolkit::Page makeLoginScreen() {
  return toolkit::makePage<LoginScreen>(toolkit::read<LoginCubit>());
}

}  // namespace pennalo
