/*
 * Builds the form that registers a further account. Both fields report every edit to
 * AddAccountLoginCubit, which keeps the texts that einloggen checks. The button area is a
 * StateView on the same holder and shows the loading mascot instead of the button while a
 * registration is submitted. A StateReaction sends each state to react, which handles failure and
 * success. The constructor registers the screen as a navigator observer when a root view exists.
 * didPop then clears the holder's texts when this page closes, and the destructor undoes the
 * observer, the reaction and the field connections.
 */
#include "ui/screens/account/adde_account_screen.h"

#include <glibmm/ustring.h>
#include <gtkmm/image.h>

#include <chrono>
#include <optional>
#include <string>

#include "async/task.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/focus.h"
#include "toolkit/form_page.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "toolkit/snack_bar.h"
#include "ui/screens/hidden_video/hidden_video_screens.h"
#include "ui/widgets/dashboard/dashboard_avatar_icon.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {

namespace {

// Used for the local check messages. Failure messages in react use showSnackBar's own duration.
constexpr std::chrono::seconds kSnackBarDuration{4};
// The window's width before the screen has one of its own.
constexpr int kDefaultScreenWidth = 450;

// The mascot in its loading form, as wide as it is given and one quarter of
// the screen's (window's) width high.
class LoadingMascot : public PennaloIconWidget {
 public:
  LoadingMascot() : PennaloIconWidget(nullptr, true) {}

 protected:
  // The height is a quarter of the window width: an 800-pixel window gives 200. Without a real
  // toplevel, or before it has a width above 1, it falls back to 450 / 4 = 112 (integer division).
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    int width = kDefaultScreenWidth;
    // get_toplevel returns the widget itself when it is not inside a window, so get_is_toplevel is
    // checked too.
    const Gtk::Widget* top = get_toplevel();
    if (top && top->get_is_toplevel() && top->get_allocated_width() > 1)
      width = top->get_allocated_width();
    minimum = natural = width / 4;
  }
};

constexpr int kFieldIconSize = 24;

// A field with its icon beside it (outside the field, in the text colour).
Gtk::Widget* fieldRow(Gtk::Entry& field, const char* hint, Gtk::Widget* icon) {
  // The hint doubles as the accessible name, since the field has no visible label.
  field.set_placeholder_text(hint);
  field.set_hexpand(true);
  toolkit::setAccessibleName(field, hint);
  icon->get_style_context()->add_class("text-white");
  icon->set_valign(Gtk::ALIGN_CENTER);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  row->pack_start(field, Gtk::PACK_EXPAND_WIDGET);
  return row;
}

Gtk::Widget* lockIcon() {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("system-lock-screen-symbolic", Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(kFieldIconSize);
  return image;
}

// Uses Glib::ustring so that letters beyond ASCII are lowercased too, not only A–Z.
std::string lowerCased(const std::string& text) { return Glib::ustring(text).lowercase(); }

}  // namespace

AddeAccountScreen::AddeAccountScreen(AddAccountLoginCubit& addAccountLoginCubit,
                                     UserAccountsCubit& userAccountsCubit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      addAccountLoginCubit_(addAccountLoginCubit),
      userAccountsCubit_(userAccountsCubit),
      form_({std::nullopt, 16, 24, 16}) {
  pack_start(*Gtk::make_managed<toolkit::AppBar>("Account hinzufügen"), Gtk::PACK_SHRINK);

  form_.column().pack_start(
      *fieldRow(username_, "Username",
                Gtk::make_managed<DashboardAvatarIcon>(DashboardAvatarIcon::Kind::accountCircle,
                                                       kFieldIconSize)),
      Gtk::PACK_SHRINK);
  // The connections are kept so the destructor can disconnect them.
  connections_.push_back(username_.signal_changed().connect(
      toolkit::guarded([this] { addAccountLoginCubit_.usernameChanged(username_.get_text()); })));

  form_.column().pack_start(*fieldRow(password_, "Passwort", lockIcon()), Gtk::PACK_SHRINK);
  password_.set_visibility(false);
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  connections_.push_back(password_.signal_changed().connect(
      toolkit::guarded([this] { addAccountLoginCubit_.passwortChanged(password_.get_text()); })));

  // Rebuilt for every state of the holder.
  buttonArea_ = Gtk::make_managed<toolkit::StateView<AddAccountLoginState>>(
      addAccountLoginCubit_, [this](const AddAccountLoginCubit::StatePtr& state) -> Gtk::Widget* {
        // Only the submitted state shows the mascot. Every other state, including failed and
        // success, shows the button again.
        if (state->is<AddAccountLoginSubmittedState>()) {
          auto* mascot = Gtk::make_managed<LoadingMascot>();
          mascot->set_hexpand(true);
          toolkit::setAccessibleName(*mascot, "Wird eingeloggt");
          return mascot;
        }
        auto* button = toolkit::raisedButton("Einloggen", [this] { einloggen(); });
        button->set_hexpand(true);
        return button;
      });
  form_.column().pack_start(*buttonArea_, Gtk::PACK_SHRINK);
  // Enter in the user name goes on to the password; Enter in the password
  // is "Einloggen", unless a registration is running.
  toolkit::submitOnEnter({&username_, &password_}, [this] {
    // While a registration runs the button is replaced by the mascot, but Enter still reaches the
    // fields. This check keeps Enter from starting a second submission.
    if (!addAccountLoginCubit_.state()->is<AddAccountLoginSubmittedState>()) einloggen();
  });

  pack_start(form_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();

  // Created after the fields exist, because react writes to password_.
  reaction_ = std::make_unique<toolkit::StateReaction<AddAccountLoginState>>(
      addAccountLoginCubit_, [this](const AddAccountLoginCubit::StatePtr& state) { react(state); });
  // Without a root view there is no navigator, so no observer is added and didPop never clears the
  // holder's texts.
  if (toolkit::hasRootView()) {
    navigator_ = &toolkit::navigator();
    navigator_->addObserver(*this);
  }
}

// The observer is removed first, so no didPop reaches a screen being destroyed. The reaction is
// dropped next, so no state reaches react, and then the field handlers are cut before the entries
// are destroyed.
AddeAccountScreen::~AddeAccountScreen() {
  if (navigator_) navigator_->removeObserver(*this);
  reaction_.reset();
  for (auto& connection : connections_) connection.disconnect();
}

void AddeAccountScreen::didPop(Gtk::Widget& page, const std::optional<std::string>&) {
  // The observer sees every pop in the navigator; only the pop of this page matters.
  if (&page != this) return;
  // The next opening starts with empty fields; "Einloggen" there must not
  // send what was typed here.
  if (!addAccountLoginCubit_.username().empty()) addAccountLoginCubit_.usernameChanged("");
  // Each text is reset only when it is non-empty, so an already-empty holder gets no change call.
  if (!addAccountLoginCubit_.password().empty()) addAccountLoginCubit_.passwortChanged("");
}

// The checks use the holder's copies of the texts, not the fields. Order: either text empty; then
// the user name already stored; then the two hidden pairs; then the registration.
void AddeAccountScreen::einloggen() {
  const std::string& username = addAccountLoginCubit_.username();
  const std::string& password = addAccountLoginCubit_.password();
  if (username.empty() || password.empty()) {
    toolkit::showSnackBar("Bitte beide Felder ausfüllen", kSnackBarDuration);
    return;
  }
  // When the accounts are not loaded the duplicate check is skipped and the registration goes
  // ahead.
  const auto& accounts = userAccountsCubit_.state();
  if (accounts->is<UserAccountsLoaded>()) {
    for (const auto& user : accounts->as<UserAccountsLoaded>().users) {
      // The comparison is exact, so "Ab" and "ab" count as different accounts, while the hidden
      // pairs below match in any case.
      if (user.username == username) {
        toolkit::showSnackBar("Der Account ist hier schon eingeloggt.", kSnackBarDuration);
        return;
      }
    }
  }
  const std::string lowerUsername = lowerCased(username);
  const std::string lowerPassword = lowerCased(password);
  if (lowerUsername == "anselm" && lowerPassword == "korvin") {
    // Opens a page with no route name on top of this screen.
    toolkit::navigator().pushPage(toolkit::PageRoute{std::nullopt, makeAnselmKorvinEingeloggt});
    return;
  }
  if (lowerUsername == "quark" && lowerPassword == "quark") {
    toolkit::navigator().pushPage(toolkit::PageRoute{std::nullopt, makeQuarkQuarkEingeloggt});
    return;
  }
  // Not awaited; the submitted state swaps in the mascot and the outcome arrives through react.
  async::startWithoutWaiting(addAccountLoginCubit_.submit());
}

void AddeAccountScreen::react(const AddAccountLoginCubit::StatePtr& state) {
  if (state->is<AddAccountLoginFailedState>()) {
    const auto& error = state->as<AddAccountLoginFailedState>().error;
    // The error is optional; without one only the password field is cleared.
    if (error) toolkit::showSnackBar(error->toClientMessage());
    // The holder has forgotten the password; the field follows it.
    password_.set_text("");
  } else if (state->is<AddAccountLoginSuccessState>()) {
    // Back to the account list, unless the student has left this page or
    // opened another one above it meanwhile.
    toolkit::Navigator& navigator = toolkit::navigator();
    // Pops only when this page is on top and no dialog is open; otherwise the screen stays where
    // it is.
    if (navigator.currentPage() == this && navigator.openDialogCount() == 0) navigator.pop();
  }
}

// Reads both holders from the root view when the page is created.
toolkit::Page makeAddeAccountScreen() {
  return toolkit::makePage<AddeAccountScreen>(toolkit::read<AddAccountLoginCubit>(),
                                              toolkit::read<UserAccountsCubit>());
}

}  // namespace pennalo
