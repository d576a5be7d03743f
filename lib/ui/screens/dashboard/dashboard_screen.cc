/*
 * Builds the dashboard: a vertically scrolling column whose layout depends on the width reported
 * through setWindowWidth. build clears the column and packs it again, either wide (greeter in the
 * header, cards side by side) or narrow (menu icon in the header, greeter below, cards stacked).
 * Two member boxes, headerEnd_ and dayDisplaySlot_, are reused across builds and moved into each
 * new managed row. Every other row is rebuilt, so the pointers to the old ones are reset. The
 * header's end holds three StateViews on UserCubit, and DashboardSlots plugs optional views into
 * named slots.
 */
#include "ui/screens/dashboard/dashboard_screen.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"
#include "data/state/user/user_cubit.h"
#include "helper/helper.h"
#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/fixed_square.h"
#include "toolkit/root_view.h"
#include "toolkit/single_child_container.h"
#include "toolkit/state_view.h"
#include "ui/widgets/dashboard/dashboard_avatar_icon.h"
#include "ui/widgets/dashboard/dashboard_day_display_widget.h"
#include "ui/widgets/dashboard/dashboard_greeter_widget.h"
#include "ui/widgets/dashboard/dashboard_hausaufgaben_widget.h"
#include "ui/widgets/dashboard/dashboard_menu_icon_widget.h"

namespace pennalo {

namespace {

// Used for the column's four margins.
constexpr int kPadding = 16;
constexpr int kSpacing = 12;

// A circle of a fixed size that clips its content (the avatar).
class CircleClip : public toolkit::FixedSquare<toolkit::SingleChildContainer> {
 public:
  // FixedSquare holds the clip at size × size; the style class gives it its look.
  explicit CircleClip(int size) : FixedSquare(size) {
    get_style_context()->add_class("avatar-circle");
  }

 protected:
  // The clip is a circle centred in the allocation, with a radius of half the shorter side. A
  // 40×40 allocation gives centre (20, 20) and radius 20. save and restore keep the clip from
  // reaching anything the parent draws afterwards.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    cr->save();
    cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
    cr->clip();
    bool handled = SingleChildContainer::on_draw(cr);
    cr->restore();
    return handled;
  }
};

// set_pixel_size overrides the size from ICON_SIZE_DIALOG, so the given size is the one drawn.
Gtk::Image* icon(const char* name, int size, const char* colourClass) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_DIALOG);
  image->set_pixel_size(size);
  image->get_style_context()->add_class(colourClass);
  return image;
}

}  // namespace

// Reads UserCubit and DashboardDrawerCubit from the root view and passes them on to the second
// constructor.
DashboardScreen::DashboardScreen(DashboardSlots slots, const Clock& clock)
    : DashboardScreen(toolkit::read<UserCubit>(), toolkit::read<DashboardDrawerCubit>(),
                      std::move(slots), clock) {}

DashboardScreen::DashboardScreen(UserCubit& userCubit, DashboardDrawerCubit& drawer,
                                 DashboardSlots slots, const Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      userCubit_(userCubit),
      drawer_(drawer),
      slots_(std::move(slots)),
      clock_(clock),
      column_(Gtk::ORIENTATION_VERTICAL, kSpacing),
      headerEnd_(Gtk::ORIENTATION_HORIZONTAL),
      dayDisplaySlot_(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("dashboard-screen");
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  column_.set_valign(Gtk::ALIGN_START);
  column_.set_margin_start(kPadding);
  column_.set_margin_end(kPadding);
  column_.set_margin_top(kPadding);
  column_.set_margin_bottom(kPadding);
  scroller_.add(column_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  // The header's end: three parts that each follow the user's state.
  headerEnd_.set_halign(Gtk::ALIGN_END);
  headerEnd_.set_valign(Gtk::ALIGN_CENTER);
  headerEnd_.pack_start(*buildStudentColumn(), Gtk::PACK_SHRINK);
  headerEnd_.pack_start(*buildBadge(), Gtk::PACK_SHRINK);
  headerEnd_.pack_start(*buildAvatar(), Gtk::PACK_SHRINK);

  // The day display is filled before build, so the slot build packs already has its content.
  refreshDayDisplay();
  build();
  show_all_children();
}

DashboardScreen::~DashboardScreen() {
  // The member boxes live in managed rows; take them out before those go.
  if (auto* parent = headerEnd_.get_parent()) parent->remove(headerEnd_);
  if (auto* parent = dayDisplaySlot_.get_parent()) parent->remove(dayDisplaySlot_);
}

// Rebuilds only on the first call before any build, or when the width moves across the wide/narrow
// boundary. A change that stays on the same side keeps the current widgets.
void DashboardScreen::setWindowWidth(int width) {
  windowWidth_ = width;
  if (built_ && builtWide_ == isWide()) return;
  build();
}

void DashboardScreen::refreshDayDisplay() {
  // The old display is removed from its slot before a new one is built from clock_ and packed.
  if (dayDisplay_) dayDisplaySlot_.remove(*dayDisplay_);
  dayDisplay_ = Gtk::make_managed<DashboardDayDisplayWidget>(clock_);
  dayDisplaySlot_.pack_start(*dayDisplay_, Gtk::PACK_SHRINK);
  // show is needed here because show_all_children runs only in the constructor.
  dayDisplay_->show();
}

Gtk::Widget* DashboardScreen::buildSlot(const DashboardSlots::Builder& builder, const char* name) {
  // An insertion point for a later feature's view: an empty box when
  // nothing is plugged in, so the order of the panel stays visible.
  auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // The name labels the slot even when it stays empty.
  slot->set_name(name);
  if (builder) {
    // buildGuarded may return null, and then the slot stays an empty box.
    if (Gtk::Widget* content = toolkit::buildGuarded(builder)) {
      slot->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
    }
  }
  return slot;
}

void DashboardScreen::build() {
  const bool wide = isWide();
  // The member boxes are taken out of the old managed rows first. Clearing the column below
  // discards those rows, and they must no longer hold these boxes.
  if (auto* parent = headerEnd_.get_parent()) parent->remove(headerEnd_);
  if (auto* parent = dayDisplaySlot_.get_parent()) parent->remove(dayDisplaySlot_);
  for (Gtk::Widget* child : column_.get_children()) column_.remove(*child);
  // These widgets went with the old rows; the pointers are set again only for the parts this
  // layout builds.
  menuIcon_ = nullptr;
  headerGreeter_ = fullWidthGreeter_ = nullptr;
  hausaufgaben_ = nullptr;
  cardsRow_ = nullptr;

  // The server-message slot always comes first, above the header.
  column_.pack_start(*buildSlot(slots_.serverMessageListener, "server-message-slot"),
                     Gtk::PACK_SHRINK);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kSpacing);
  // Wide layouts put the greeter in the header; narrow ones put the drawer's menu icon there and
  // the greeter in its own row below.
  if (wide) {
    headerGreeter_ = Gtk::make_managed<DashboardGreeterWidget>(userCubit_);
    headerGreeter_->set_valign(Gtk::ALIGN_CENTER);
    header->pack_start(*headerGreeter_, Gtk::PACK_EXPAND_WIDGET);
  } else {
    menuIcon_ = Gtk::make_managed<DashboardMenuIconWidget>(drawer_);
    header->pack_start(*menuIcon_, Gtk::PACK_SHRINK);
  }
  // pack_end keeps the student column, badge and avatar at the right end of the header.
  header->pack_end(headerEnd_, Gtk::PACK_SHRINK);
  column_.pack_start(*header, Gtk::PACK_SHRINK);

  if (!wide) {
    fullWidthGreeter_ = Gtk::make_managed<DashboardGreeterWidget>(userCubit_);
    column_.pack_start(*fullWidthGreeter_, Gtk::PACK_SHRINK);
  }

  column_.pack_start(dayDisplaySlot_, Gtk::PACK_SHRINK);

  // Wide: one horizontal row of equal-width cards. Narrow: cards stacked at their natural height.
  cardsRow_ = Gtk::make_managed<Gtk::Box>(
      wide ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL, kSpacing);
  cardsRow_->set_homogeneous(wide);
  cardsRow_->set_name("dashboard-cards");
  Gtk::Widget* vertretung = buildSlot(slots_.vertretungsplanCard, "vertretungsplan-slot");
  // A new homework card is built for every layout change, so it starts fresh each time.
  hausaufgaben_ = Gtk::make_managed<DashboardHausaufgabenWidget>();
  cardsRow_->pack_start(*vertretung, wide ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
  cardsRow_->pack_start(*hausaufgaben_, wide ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
  column_.pack_start(*cardsRow_, Gtk::PACK_SHRINK);

  column_.pack_start(*buildSlot(slots_.moodleCoursesCard, "moodle-courses-slot"), Gtk::PACK_SHRINK);

  // show_all is needed for the newly built widgets, which show_all_children in the constructor
  // never saw.
  column_.show_all();
  // built_ and builtWide_ are what setWindowWidth compares against.
  built_ = true;
  builtWide_ = wide;
}

// Shows nothing unless the user is logged in. Otherwise it shows the name in bold over "Klasse"
// and the class name, or "Keine Klasse" without a class, both right-aligned.
Gtk::Widget* DashboardScreen::buildStudentColumn() {
  return Gtk::make_managed<toolkit::StateView<UserState>>(
      userCubit_, [](const toolkit::StatePtr<UserState>& state) -> Gtk::Widget* {
        if (!state->is<UserLoggedIn>()) return nullptr;
        const PennaloUser& user = state->as<UserLoggedIn>().user;
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        column->set_valign(Gtk::ALIGN_CENTER);
        auto* name = toolkit::label(user.name, {"label-medium", "font-inter-bold"});
        auto* klasse = toolkit::label(user.klasse ? "Klasse " + user.klasse->name : "Keine Klasse",
                                      {"label-small"});
        for (Gtk::Label* label : {name, klasse}) {
          label->set_xalign(1);
          label->set_halign(Gtk::ALIGN_END);
          label->set_justify(Gtk::JUSTIFY_RIGHT);
          column->pack_start(*label, Gtk::PACK_SHRINK);
        }
        return column;
      });
}

Gtk::Widget* DashboardScreen::buildBadge() {
  return Gtk::make_managed<toolkit::StateView<UserState>>(
      userCubit_, [](const toolkit::StatePtr<UserState>& state) -> Gtk::Widget* {
        if (!state->is<UserLoggedIn>()) return nullptr;
        // The badge appears only when Helper::checkIfVonAnfangAnDabei accepts the logged-in user
        // name; otherwise this part is empty.
        if (!Helper::checkIfVonAnfangAnDabei(state->as<UserLoggedIn>().user.username))
          return nullptr;
        auto* badge = icon("emblem-ok-symbolic", 24, "text-tertiary");
        badge->set_margin_start(8);
        badge->set_valign(Gtk::ALIGN_CENTER);
        badge->set_tooltip_text("Von Anfang an dabei");
        toolkit::setAccessibleName(*badge, "Von Anfang an dabei");
        return badge;
      });
}

Gtk::Widget* DashboardScreen::buildAvatar() {
  auto* circle = Gtk::make_managed<CircleClip>(kAvatarSize);
  circle->set_margin_start(12);
  circle->set_valign(Gtk::ALIGN_CENTER);
  auto* view = Gtk::make_managed<toolkit::StateView<UserState>>(
      userCubit_, [this](const toolkit::StatePtr<UserState>& state) -> Gtk::Widget* {
        // The offline mark wins over everything else. The Moodle avatar slot is used next, and the
        // plain account icon only when that slot is empty.
        if (state->is<UserLoggedIn>() && state->as<UserLoggedIn>().offline) {
          auto* offline = Gtk::make_managed<DashboardAvatarIcon>(DashboardAvatarIcon::Kind::offline,
                                                                 kAvatarSize);
          offline->set_name("offline-mark");
          toolkit::setAccessibleName(*offline, "Offline");
          return offline;
        }
        // buildGuarded may return null, and then the circle stays empty.
        if (slots_.moodleAvatar) return toolkit::buildGuarded(slots_.moodleAvatar);
        auto* account = Gtk::make_managed<DashboardAvatarIcon>(
            DashboardAvatarIcon::Kind::accountCircle, kAvatarSize);
        account->set_name("account-icon");
        toolkit::setAccessibleName(*account, "Profilbild");
        return account;
      });
  // The StateView sits inside the circle, so whatever it shows is clipped round.
  circle->setChild(view);
  return circle;
}

}  // namespace pennalo
