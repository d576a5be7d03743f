/*
 * Builds the start page, which picks the account and hands on to the next route. A StateView
 * rebuilds the body from StartCubit inside an animated-size box under the mascot. A separate
 * StateReaction (react) drives the mascot's loading animation and navigation. Moving on goes
 * through scheduleReplacement's one-shot timers, one per route, and then moveOn. leaving_ ensures
 * the replacement happens at most once. The destructor cancels the reaction, both timers and the
 * mascot callback so none of them runs on a destroyed screen.
 */
#include "ui/screens/start/start_screen.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "async/task.h"
#include "data/errors/network_connection_error.h"
#include "data/errors/storage_error.h"
#include "data/router/route_names.h"
#include "toolkit/controls.h"
#include "toolkit/curves.h"
#include "toolkit/error_boundary.h"
#include "toolkit/max_size_container.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/resources/theme_manager.h"
#include "ui/widgets/pennalo_error_widget.h"

namespace pennalo {

namespace {

Gtk::Label* bodyText(const std::string& text) {
  // Wraps toolkit::label with centred justification for the short status lines.
  auto* label = toolkit::label(text, {"body-medium"});
  label->set_justify(Gtk::JUSTIFY_CENTER);
  return label;
}

// The offline button: the raised-button look on the theme's primary colour
// with a rounded outline (radius 6) in the tertiary colour.
Gtk::Button* offlineButton(std::function<void()> onPressed) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("network-wireless-offline-symbolic", Gtk::ICON_SIZE_BUTTON);
  auto* text = Gtk::make_managed<Gtk::Label>("Offline-Modus");
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  row->pack_start(*text, Gtk::PACK_SHRINK);
  row->set_halign(Gtk::ALIGN_CENTER);
  button->add(*row);
  button->get_style_context()->add_class("raised-button");
  button->get_style_context()->add_class("offline-button");

  // The theme is generated on each call. The outline uses the tertiary colour, or the secondary
  // one when the scheme has no tertiary colour.
  const ThemeData theme = ThemeManager::generateTheme();
  const Color outline = theme.colorScheme.tertiary.value_or(theme.colorScheme.secondary);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("button.raised-button.offline-button { background-color: " +
                      theme.colorScheme.primary.toHex() + "; border: 1px solid " + outline.toHex() +
                      "; border-radius: 6px; }");
  // A priority above the application level makes this per-button CSS override the theme's
  // raised-button style.
  button->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

  toolkit::setAccessibleName(*button, "Offline-Modus");
  button->signal_clicked().connect(toolkit::guarded(std::move(onPressed)));
  return button;
}

// Damaged data stays damaged however often the student tries again.
bool retryCanHelp(const PennaloErrorPtr& error) {
  // Only a StorageError can veto a retry. Any other error, including a null pointer (dynamic_cast
  // of null gives null), counts as retryable.
  const auto* storage = dynamic_cast<const StorageError*>(error.get());
  return storage == nullptr || storage->retryCanHelp();
}

toolkit::AppBarOptions centredTitle() {
  toolkit::AppBarOptions options;
  options.centerTitle = true;
  return options;
}

}  // namespace

StartScreen::StartScreen(StartCubit& startCubit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      startCubit_(startCubit),
      appBar_("Pennalo", centredTitle()),
      column_(Gtk::ORIENTATION_VERTICAL, 16),
      mascot_(&controller_, true) {
  // The app bar, column and mascot are members, so they live exactly as long as the screen.
  pack_start(appBar_, Gtk::PACK_SHRINK);

  mascot_.set_halign(Gtk::ALIGN_CENTER);
  column_.pack_start(mascot_, Gtk::PACK_SHRINK);

  body_ = Gtk::make_managed<toolkit::StateView<StartState>>(
      startCubit_, [this](const StartCubit::StatePtr& state) { return build(state); });
  // Size changes of the body between states animate over kResizeMs instead of jumping.
  auto* resizing = Gtk::make_managed<toolkit::AnimatedSize>(std::chrono::milliseconds(kResizeMs),
                                                            toolkit::curves::easeInOutCubic, body_);
  column_.pack_start(*resizing, Gtk::PACK_SHRINK);
  column_.set_valign(Gtk::ALIGN_CENTER);

  auto* centred = Gtk::make_managed<toolkit::MaxSizeContainer>(kMaxWidth, &column_);
  centred->set_vexpand(true);
  pack_start(*centred, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();

  reaction_ = std::make_unique<toolkit::StateReaction<StartState>>(
      startCubit_, [this](const StartCubit::StatePtr& state) { react(state); },
      toolkit::StateReaction<StartState>::Condition{}, true);
}

StartScreen::~StartScreen() {
  // The reaction goes first so no state can arrive mid-teardown. Disconnecting both timers keeps a
  // pending moveOn from running on a destroyed screen.
  reaction_.reset();
  pendingIntro_.disconnect();
  pendingDashboard_.disconnect();
  // The mascot may still hold our next step.
  controller_.waitUntilLoadingStopped({});
}

void StartScreen::react(const StartCubit::StatePtr& state) {
  // Once leaving_ is set the screen has already replaced itself, so later states are ignored.
  if (leaving_) return;
  // A later state supersedes the intro that an earlier "no accounts"
  // scheduled (for example when the login screen has just stored an
  // account and asked the flow to look again).
  pendingIntro_.disconnect();

  if (state->is<StartNoUsersFound>()) {
    controller_.setLoading(false);
    // The body keeps showing "Lade..." for this state until the timer fires and replaces the page
    // with the intro.
    scheduleReplacement(routes::kIntro, kIntroDelayMs);
  } else if (state->is<StartUsersFound>()) {
    controller_.setLoading(false);
  } else if (state->is<StartLegacyUsersFound>()) {
    StartCubit* cubit = &startCubit_;
    // The migration route is pushed over this page; when it returns, whatever its result, the
    // cubit loads the accounts again.
    toolkit::navigator().push(routes::kLegacyMigration, {}, [cubit](const std::any&) {
      async::startWithoutWaiting(cubit->load());
    });
  } else if (state->is<StartLoginSuccess>()) {
    auto next = [this] { scheduleReplacement(routes::kDashboard, kDashboardDelayMs); };
    // artboard is null when the mascot has no animation to finish.
    if (!mascot_.artboard()) {
      // Without a running animation there is no rest to wait for.
      controller_.setLoading(false);
      next();
      return;
    }
    // The callback is registered before loading is switched off, so the rest that follows
    // setLoading(false) is the one that triggers it.
    controller_.waitUntilLoadingStopped(next);
    controller_.setLoading(false);
  } else if (state->is<StartLoginFailed>() || state->is<StartLoadFailed>()) {
    controller_.setLoading(false);
  } else if (state->is<StartLogin>()) {
    controller_.setLoading(true);
  }
}

void StartScreen::scheduleReplacement(const char* route, int delayMs) {
  sigc::connection& pending =
      std::string(route) == routes::kIntro ? pendingIntro_ : pendingDashboard_;
  // The mascot reports every rest; one way on is enough.
  if (pending.connected()) return;
  // The timer runs once, since returning false disconnects it. With a delay of d ms the move
  // happens d ms after the first request.
  pending = Glib::signal_timeout().connect(
      [this, route] {
        moveOn(route);
        return false;
      },
      delayMs);
}

void StartScreen::moveOn(const char* route) {
  // Someone else may have covered or replaced this page meanwhile; then
  // the way on is theirs.
  toolkit::Navigator& navigator = toolkit::navigator();
  // Nothing happens if the screen is already leaving or another page is on top.
  if (leaving_ || navigator.currentPage() != this) return;
  leaving_ = true;
  // Clears the mascot's pending callback before navigating, so it cannot schedule another move.
  controller_.waitUntilLoadingStopped({});
  navigator.pushReplacement(route);
}

Gtk::Widget* StartScreen::build(const StartCubit::StatePtr& state) {
  // NoUsersFound shows the loading text because the page is about to move to the intro.
  if (state->is<StartLoading>() || state->is<StartNoUsersFound>()) return bodyText("Lade...");
  if (state->is<StartLegacyUsersFound>()) return bodyText("Warte auf Update...");
  if (state->is<StartUsersFound>()) return buildAccountList(state->as<StartUsersFound>());
  if (state->is<StartLoginFailed>()) return buildLoginFailed(state->as<StartLoginFailed>());
  if (state->is<StartLoadFailed>()) {
    // The stored accounts could not be read: say why, and look again on retry.
    StartCubit* cubit = &startCubit_;
    const auto& error = state->as<StartLoadFailed>().error;
    std::function<void()> retry;
    // retry is left empty when retryCanHelp is false, so damaged stored data gets no retry
    // callback.
    if (retryCanHelp(error)) retry = [cubit] { async::startWithoutWaiting(cubit->load()); };
    return Gtk::make_managed<PennaloErrorWidget>(error, std::move(retry));
  }
  // An empty box is returned on success, so the body collapses while the dashboard move is
  // pending.
  if (state->is<StartLoginSuccess>()) return Gtk::make_managed<Gtk::Box>();
  if (state->is<StartLogin>()) return bodyText("Login...");
  return bodyText("Unbekannter Fehler");
}

Gtk::Widget* StartScreen::buildAccountList(const StartUsersFound& state) {
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  // One button per stored username, in list order; an empty list gives an empty box.
  for (const auto& username : state.usernames) {
    auto* entry = Gtk::make_managed<Gtk::Button>();
    entry->set_relief(Gtk::RELIEF_NONE);
    entry->get_style_context()->add_class("account-entry");
    entry->get_style_context()->add_class("bg-secondary");
    entry->get_style_context()->add_class("radius-12");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("avatar-default-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
    icon->set_pixel_size(24);
    auto* name = Gtk::make_managed<Gtk::Label>(username);
    name->get_style_context()->add_class("label-medium");
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    name->set_xalign(0);
    row->pack_start(*icon, Gtk::PACK_SHRINK);
    row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    row->set_margin_start(8);
    row->set_margin_end(8);
    row->set_margin_top(8);
    row->set_margin_bottom(8);
    entry->add(*row);
    toolkit::setAccessibleName(*entry, username);
    StartCubit* cubit = &startCubit_;
    entry->signal_clicked().connect(toolkit::guarded(
        [cubit, username] { async::startWithoutWaiting(cubit->login(username)); }));
    list->pack_start(*entry, Gtk::PACK_SHRINK);
  }
  return list;
}

Gtk::Widget* StartScreen::buildLoginFailed(const StartLoginFailed& state) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  StartCubit* cubit = &startCubit_;
  std::function<void()> retry;
  // Login retry goes through retryLogin directly, not load, and follows the same retryCanHelp rule
  // as the load error.
  if (retryCanHelp(state.error)) retry = [cubit] { cubit->retryLogin(); };
  column->pack_start(*Gtk::make_managed<PennaloErrorWidget>(state.error, std::move(retry)),
                     Gtk::PACK_SHRINK);
  // The offline button is added only for a non-null NetworkConnectionError.
  if (state.error && state.error->is<NetworkConnectionError>()) {
    column->pack_start(
        *offlineButton([cubit] { async::startWithoutWaiting(cubit->joinOfflineMode()); }),
        Gtk::PACK_SHRINK);
  }
  // The error box would ask for the width of 40 characters; the body is at
  // most kMaxWidth wide, and the size animation follows what is asked.
  return Gtk::make_managed<toolkit::MaxSizeContainer>(kMaxWidth, column);
}

toolkit::Page makeStartScreen() {
  // The StartCubit is read from the root view when the page is made.
  return toolkit::makePage<StartScreen>(toolkit::read<StartCubit>());
}

}  // namespace pennalo
