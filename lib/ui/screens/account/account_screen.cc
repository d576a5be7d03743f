/*
 * Builds the account list screen and its rows. AccountScreen hands a builder to a StateView on
 * UserAccountsCubit, and the builder is called with each state. For a loaded state it packs one
 * UserWidget per stored account. Each row decides once, when it is built, whether it is the
 * signed-in account by comparing tokens with UserCubit's state. A row acts only through the
 * holders it was given: switching pops to the first page, starts the start flow's login and
 * replaces the page with the dashboard. Removing opens a dialog whose "Ja" action calls
 * UserAccountsCubit::removeUser with copied values. rows() reads the current rows back out of the
 * StateView's content.
 */
#include "ui/screens/account/account_screen.h"

#include <gtkmm/label.h>

#include <algorithm>

#include "async/task.h"
#include "data/router/route_names.h"
#include "data/state/start/start_cubit.h"
#include "data/state/user/user_cubit.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/drawn_icon.h"
#include "toolkit/error_boundary.h"
#include "toolkit/fixed_square.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/widgets/dashboard/dashboard_avatar_icon.h"

namespace pennalo {

namespace {

constexpr int kIconSize = 40;
constexpr int kActionIconSize = 24;

// The log-in mark (an arrow into an open frame), drawn with Cairo because
// the icon theme has only the log-out shape. Its colour is the widget's
// style colour.
class LogInIcon : public toolkit::DrawnIcon {
 public:
  using DrawnIcon::DrawnIcon;

 protected:
  // The points lie between 3.5 and 20.5, inside the 24-pixel size the row gives the icon. Each
  // stroke() ends its path, so the frame, the arrow's shaft and its head are drawn as three
  // separate open lines that do not join.
  void drawIcon(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->set_line_width(2.2);
    // The frame, open to the left.
    cr->move_to(13, 3.5);
    cr->line_to(19.5, 3.5);
    cr->line_to(19.5, 20.5);
    cr->line_to(13, 20.5);
    cr->stroke();
    // The arrow going in.
    cr->move_to(3.5, 12);
    cr->line_to(14.5, 12);
    cr->stroke();
    cr->move_to(10.5, 8);
    cr->line_to(14.5, 12);
    cr->line_to(10.5, 16);
    cr->stroke();
  }
};

// A flat icon button whose icon is `icon` (a managed widget).
Gtk::Button* iconWidgetButton(Gtk::Widget* icon, const std::string& accessibleName,
                              std::function<void()> onPressed) {
  // The tooltip and the accessible name use the same text. The click handler is wrapped in
  // toolkit::guarded before it is connected.
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->add(*icon);
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("icon-button");
  button->set_tooltip_text(accessibleName);
  toolkit::setAccessibleName(*button, accessibleName);
  button->signal_clicked().connect(toolkit::guarded(std::move(onPressed)));
  return button;
}

// Left-aligned and ellipsized at the end, so a long user or class name is cut with "…" instead of
// widening the row.
Gtk::Label* rowText(const std::string& text, const char* style) {
  auto* label = toolkit::label(text, {style});
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

// True only when UserCubit holds UserLoggedIn and its token equals this account's token. In any
// other state no row counts as signed in, so every row gets a log-in button.
bool isSignedIn(const PennaloUser& user, const UserCubit& userCubit) {
  const auto& state = userCubit.state();
  return state->is<UserLoggedIn>() && state->as<UserLoggedIn>().user.token == user.token;
}

}  // namespace

// ------------------------------------------------------------------ UserWidget

UserWidget::UserWidget(PennaloUser user, UserAccountsCubit& userAccountsCubit, UserCubit& userCubit,
                       StartCubit& startCubit)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16),
      user_(std::move(user)),
      userAccountsCubit_(userAccountsCubit),
      startCubit_(startCubit),
      signedIn_(isSignedIn(user_, userCubit)) {
  // signedIn_ in the initializer list reads user_, not the parameter, which has already been moved
  // from by then. This works only because user_ is declared before signedIn_.
  get_style_context()->add_class("account-row");
  set_margin_start(16);
  set_margin_end(12);
  set_margin_top(8);
  set_margin_bottom(8);

  // A ring of radius 22 around the icon's circle of radius 20.
  auto* ring = Gtk::make_managed<Gtk::Box>();
  ring->get_style_context()->add_class(signedIn_ ? "ring-tertiary" : "ring-transparent");
  ring->set_valign(Gtk::ALIGN_CENTER);
  auto* icon =
      Gtk::make_managed<DashboardAvatarIcon>(DashboardAvatarIcon::Kind::accountCircle, kIconSize);
  ring->pack_start(*icon, Gtk::PACK_SHRINK);
  // Kept for ring(), so the ring's style class can be read later.
  ring_ = ring;
  pack_start(*ring, Gtk::PACK_SHRINK);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*rowText(user_.username, "label-medium"), Gtk::PACK_SHRINK);
  texts->pack_start(*rowText(user_.klasse ? user_.klasse->name : "-", "label-small"),
                    Gtk::PACK_SHRINK);
  pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

  // The signed-in row gets no switch button, so switch_ stays null for it, as switchButton()
  // documents.
  if (!signedIn_) {
    auto* logIn = Gtk::make_managed<LogInIcon>(kActionIconSize);
    logIn->get_style_context()->add_class("text-tertiary");
    switch_ = iconWidgetButton(logIn, switchName(user_.username), [this] { switchToAccount(); });
    switch_->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*switch_, Gtk::PACK_SHRINK);
  }

  // Every row gets a remove button, including the signed-in account's row.
  remove_ = toolkit::iconButton("user-trash-symbolic", removeName(user_.username),
                                [this] { askForRemoval(); });
  // The icon itself carries the colour: the icon button's own rule sets the
  // button's text colour.
  remove_->get_child()->get_style_context()->add_class("text-error");
  remove_->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*remove_, Gtk::PACK_SHRINK);
}

std::string UserWidget::removalText(const PennaloUser& user) {
  std::string named = user.username;
  if (user.klasse) named += " " + user.klasse->name;
  return "Bist du dir sicher, dass du den Account \"" + named +
         "\" von diesem Gerät entfernen willst?";
}

std::string UserWidget::switchName(const std::string& username) {
  return "Zu " + username + " wechseln";
}

std::string UserWidget::removeName(const std::string& username) { return username + " löschen"; }

void UserWidget::switchToAccount() {
  // Popping removes this row's page; only copies are used from here on.
  StartCubit& startCubit = startCubit_;
  std::string username = user_.username;
  toolkit::Navigator& navigator = toolkit::navigator();
  navigator.popUntilFirst();
  // The login is not awaited. The dashboard is pushed at once and shows the previous account until
  // UserCubit announces the new one.
  async::startWithoutWaiting(startCubit.login(username));
  navigator.pushReplacement(routes::kDashboard);
}

void UserWidget::askForRemoval() {
  // The "Ja" action captures a holder pointer and a copy of the user, not this. Removing reloads
  // the list, which rebuilds the rows, so this row may already be gone when the action runs.
  UserAccountsCubit* cubit = &userAccountsCubit_;
  PennaloUser user = user_;
  removalDialog_ = toolkit::showAlert(
      "Account löschen", removalText(user_),
      {toolkit::DialogAction{"Ja",
                             [cubit, user](toolkit::DialogHandle& dialog) {
                               // The removal is started without waiting and the dialog closes at
                               // once; the list changes when the holder emits its new state.
                               async::startWithoutWaiting(cubit->removeUser(user));
                               dialog.close();
                             }},
       toolkit::DialogAction{"Abbrechen", [](toolkit::DialogHandle& dialog) { dialog.close(); }}});
}

// --------------------------------------------------------------- AccountScreen

AccountScreen::AccountScreen(UserAccountsCubit& userAccountsCubit, UserCubit& userCubit,
                             StartCubit& startCubit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      userAccountsCubit_(userAccountsCubit),
      userCubit_(userCubit),
      startCubit_(startCubit) {
  // The add button only navigates; the new account appears here once UserAccountsCubit emits a new
  // loaded state.
  add_ = toolkit::iconButton("list-add-symbolic", "Account hinzufügen",
                             [] { toolkit::navigator().push(routes::kAccountAdd); });
  toolkit::AppBarOptions options;
  options.actions.push_back(add_);
  pack_start(*Gtk::make_managed<toolkit::AppBar>("Account", options), Gtk::PACK_SHRINK);

  // The StateView calls build for each state of UserAccountsCubit, so the whole column is replaced
  // at every load.
  list_ = Gtk::make_managed<toolkit::StateView<UserAccountsState>>(
      userAccountsCubit_,
      [this](const UserAccountsCubit::StatePtr& state) { return build(state); });
  // ALIGN_START keeps a short list at the top instead of spreading it over the height. The
  // scroller scrolls only vertically.
  list_->set_valign(Gtk::ALIGN_START);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

// Returns null for any state other than UserAccountsLoaded. With three stored users it returns a
// column of three rows, in stored order.
Gtk::Widget* AccountScreen::build(const UserAccountsCubit::StatePtr& state) {
  if (!state->is<UserAccountsLoaded>()) return nullptr;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (const auto& user : state->as<UserAccountsLoaded>().users) {
    column->pack_start(
        *Gtk::make_managed<UserWidget>(user, userAccountsCubit_, userCubit_, startCubit_),
        Gtk::PACK_SHRINK);
  }
  return column;
}

// Returns an empty vector when the content is missing or is not a Box, and skips any child that is
// not a UserWidget.
std::vector<UserWidget*> AccountScreen::rows() const {
  std::vector<UserWidget*> rows;
  auto* column = dynamic_cast<Gtk::Box*>(list_->content());
  if (!column) return rows;
  for (auto* child : column->get_children())
    if (auto* row = dynamic_cast<UserWidget*>(child)) rows.push_back(row);
  return rows;
}

// Reads the three holders from the root view at page creation and passes them by reference to the
// screen.
toolkit::Page makeAccountScreen() {
  return toolkit::makePage<AccountScreen>(toolkit::read<UserAccountsCubit>(),
                                          toolkit::read<UserCubit>(), toolkit::read<StartCubit>());
}

}  // namespace pennalo
