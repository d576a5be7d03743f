/*
 * Builds the substitution-plan screen and keeps it in step with two holders: the plan holder and
 * the user holder. The constructor lays out the app bar, the "Stand" strip and a StateView whose
 * body buildBody rebuilds for each plan state. Two reactions then update the filter switch, the
 * strip and the focus for each plan state, and the switch for each user state. A press on the
 * filter switch or on retry records in refocus_ where the focus should go, and onPlanState hands
 * it on once a state other than downloading arrives. days_ and planScroller_ point into the
 * current body only while a plan is shown; switchDay and the key handler scroll that scroller.
 */
#include "ui/screens/vertretungsplan/vertretungsplan_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/viewport.h>

#include <algorithm>
#include <cmath>

#include "async/task.h"
#include "data/errors/unknown_error.h"
#include "data/state/user/user_cubit.h"
#include "data/state/vertretungsplan/vertretungsplan_cubit.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/drawn_icon.h"
#include "toolkit/error_boundary.h"
#include "toolkit/root_view.h"
#include "ui/screens/vertretungsplan/vertretungsplan_day_widget.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {

namespace {

constexpr int kIconSize = 24;
// Side margin of the plan column and of the error widget.
constexpr int kPadding = 16;

// The filter mark: a funnel, struck through while the filter is on (the
// press then shows every entry). Drawn in the widget's style colour.
class FilterIcon : public toolkit::DrawnIcon {
 public:
  FilterIcon(int size, bool crossedOut) : DrawnIcon(size), crossedOut_(crossedOut) {}

 protected:
  // The funnel is one closed outline, stroked and not filled: a top edge from x 4 to 20 that
  // narrows to a stem between x 10 and 14, ending at y 19 on the right and y 21 on the left.
  void drawIcon(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->move_to(4, 5);
    cr->line_to(20, 5);
    cr->line_to(14, 12.5);
    cr->line_to(14, 19);
    cr->line_to(10, 21);
    cr->line_to(10, 12.5);
    cr->close_path();
    cr->stroke();
    // The strike runs diagonally across the whole mark, from (3, 3) to (21, 21).
    if (crossedOut_) {
      cr->move_to(3, 3);
      cr->line_to(21, 21);
      cr->stroke();
    }
  }

 private:
  bool crossedOut_;
};

// Moves the plan with the keyboard while its scroller has the focus.
bool scrollByKey(Gtk::ScrolledWindow& scroller, GdkEventKey* event) {
  auto adjustment = scroller.get_vadjustment();
  const double lower = adjustment->get_lower();
  // The highest value the scroll position can take: the content height minus the visible height.
  const double upper = adjustment->get_upper() - adjustment->get_page_size();
  double step = adjustment->get_step_increment();
  double page = adjustment->get_page_increment();
  // Fallbacks for an adjustment that reports no increments: a step of 40, and a page of 90% of the
  // visible height but at least one step (a page size of 500 gives 450).
  if (step <= 0) step = 40;
  if (page <= 0) page = std::max(step, adjustment->get_page_size() * 0.9);
  double value = adjustment->get_value();
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      value -= step;
      break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      value += step;
      break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      value -= page;
      break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
    // Space scrolls down by a page, the same as Page Down.
    case GDK_KEY_space:
      value += page;
      break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      value = lower;
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      value = upper;
      break;
    default:
      // Other keys return false, so that they go on to the other handlers.
      return false;
  }
  // The upper bound is raised to `lower` when the content is shorter than the view, which would
  // otherwise make `upper` fall below `lower`. Example: lower 0, content 1000, page 400 gives
  // upper 600, so End sets 600.
  adjustment->set_value(std::clamp(value, lower, std::max(lower, upper)));
  return true;
}

bool isYearGroupSignedIn(const UserCubit& userCubit) {
  const auto& state = userCubit.state();
  // Only a signed-in user can qualify; the class must be set and be a year group.
  if (!state->is<UserLoggedIn>()) return false;
  const auto& klasse = state->as<UserLoggedIn>().user.klasse;
  return klasse && klasse->isJahrgangsstufe();
}

}  // namespace

VertretungsplanScreen::VertretungsplanScreen(VertretungsplanCubit& vertretungsplanCubit,
                                             UserCubit& userCubit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      vertretungsplanCubit_(vertretungsplanCubit),
      userCubit_(userCubit),
      filterSlot_(Gtk::ORIENTATION_HORIZONTAL),
      standStrip_(Gtk::ORIENTATION_HORIZONTAL) {
  get_style_context()->add_class("vertretungsplan-screen");

  refresh_ = toolkit::iconButton("view-refresh-symbolic", kRefreshName, [this] {
    async::startWithoutWaiting(vertretungsplanCubit_.download());
  });
  toolkit::AppBarOptions options;
  // The switch lives in filterSlot_, so it can be swapped without rebuilding the app bar.
  options.actions = {&filterSlot_, refresh_};
  pack_start(*Gtk::make_managed<toolkit::AppBar>("Vertretungsplan", options), Gtk::PACK_SHRINK);

  // The fixed height keeps the strip in place while its text is empty.
  standStrip_.set_size_request(-1, kStandHeight);
  stand_.get_style_context()->add_class("label-small");
  stand_.set_ellipsize(Pango::ELLIPSIZE_END);
  standStrip_.set_center_widget(stand_);
  pack_start(standStrip_, Gtk::PACK_SHRINK);

  body_ = Gtk::make_managed<toolkit::StateView<VertretungsplanState>>(
      vertretungsplanCubit_,
      [this](const toolkit::StatePtr<VertretungsplanState>& state) { return buildBody(state); });
  body_->set_vexpand(true);
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);

  // Subscribed after the body, so the body is rebuilt when these run.
  planReaction_ = std::make_unique<toolkit::StateReaction<VertretungsplanState>>(
      vertretungsplanCubit_,
      [this](const toolkit::StatePtr<VertretungsplanState>& state) { onPlanState(state); });
  userReaction_ = std::make_unique<toolkit::StateReaction<UserState>>(
      userCubit_, [this](const toolkit::StatePtr<UserState>&) { updateFilterSwitch(); });
  // Fills the switch and the strip from the holders' current states.
  updateFilterSwitch();
  updateStand();
  show_all_children();
}

VertretungsplanScreen::~VertretungsplanScreen() {
  // The reactions go first, so that no state change reaches this screen's handlers while its
  // members are being torn down.
  planReaction_.reset();
  userReaction_.reset();
  // The slot lives in the managed app bar; take it out before that goes.
  if (auto* parent = filterSlot_.get_parent()) parent->remove(filterSlot_);
}

std::string VertretungsplanScreen::standText() const { return stand_.get_text(); }

std::vector<VertretungsplanDayWidget*> VertretungsplanScreen::days() const { return days_; }

Gtk::Widget* VertretungsplanScreen::buildBody(
    const toolkit::StatePtr<VertretungsplanState>& state) {
  // The previous body's widgets are gone; only buildPlan sets these again.
  days_.clear();
  planScroller_ = nullptr;
  if (state->is<VertretungsplanDownloading>()) {
    auto* mascot = Gtk::make_managed<PennaloIconWidget>(nullptr, true);
    mascot->set_halign(Gtk::ALIGN_CENTER);
    mascot->set_valign(Gtk::ALIGN_CENTER);
    toolkit::setAccessibleName(*mascot, "Vertretungsplan wird geladen");
    return mascot;
  }
  if (state->is<VertretungsplanDownloaded>())
    return buildPlan(state->as<VertretungsplanDownloaded>());

  // Every state that is neither downloading nor downloaded, the initial one included, shows an
  // error: its own error, or the generic unknown one.
  PennaloErrorPtr error = state->is<VertretungsplanDownloadingError>()
                              ? state->as<VertretungsplanDownloadingError>().error
                              : std::make_shared<UnknownError>(UnknownError::kGenericMessage);
  auto* box = Gtk::make_managed<PennaloErrorWidget>(error, [this] { retry(); });
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_margin_start(kPadding);
  box->set_margin_end(kPadding);
  return box;
}

Gtk::Widget* VertretungsplanScreen::buildPlan(const VertretungsplanDownloaded& state) {
  // The filter flag only picks which result is shown; both results are held in the state.
  const VertretungsplanResult& plan = state.showFiltered ? state.filteredResult : state.result;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 24);
  column->set_margin_start(kPadding);
  column->set_margin_end(kPadding);
  column->set_margin_top(8);
  column->set_margin_bottom(kPadding);
  // Three days are always shown, in the order tag1, tag2, tag3.
  for (const VertretungsTagModel* tag : {&plan.tag1, &plan.tag2, &plan.tag3}) {
    auto* day = Gtk::make_managed<VertretungsplanDayWidget>(*tag);
    days_.push_back(day);
    column->pack_start(*day, Gtk::PACK_SHRINK);
  }
  auto* disclaimer = toolkit::label("Daten ohne Gewähr", {"text-grey"});
  disclaimer->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*disclaimer, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*column);
  // Adding the column wraps it in a viewport; its frame is switched off.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller->get_child()))
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
  // The plan holds no controls; it takes the focus itself so that the
  // keyboard can scroll it, and shows a focus frame while it has it.
  scroller->set_can_focus(true);
  toolkit::setAccessibleName(*scroller, kPlanName);
  scroller->signal_key_press_event().connect(
      [scroller](GdkEventKey* event) { return scrollByKey(*scroller, event); }, false);
  // Runs after the default drawing, so the focus frame is painted over the content, inset by one
  // pixel. Returning false lets the other draw handlers still run.
  scroller->signal_draw().connect(
      [scroller](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (scroller->has_visible_focus()) {
          scroller->get_style_context()->render_focus(cr, 1, 1, scroller->get_allocated_width() - 2,
                                                      scroller->get_allocated_height() - 2);
        }
        return false;
      },
      true);
  planScroller_ = scroller;
  return scroller;
}

// The switch is built anew for each call rather than updated, so its icon, tooltip and accessible
// name always match the state. As a result, a focused old switch loses the focus; refocus_ covers
// that case.
void VertretungsplanScreen::updateFilterSwitch() {
  const auto& state = vertretungsplanCubit_.state();
  const bool offered = isYearGroupSignedIn(userCubit_) && state->is<VertretungsplanDownloaded>();
  if (filter_) {
    // Any old switch is taken out, also when none is offered any more.
    filterSlot_.remove(*filter_);
    filter_ = nullptr;
  }
  if (!offered) return;

  const bool on = state->as<VertretungsplanDownloaded>().showFiltered;
  auto* button = Gtk::make_managed<Gtk::ToggleButton>();
  button->add(*Gtk::make_managed<FilterIcon>(kIconSize, on));
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("icon-button");
  // Set before the toggled handler is connected, so setting it does not toggle the filter.
  button->set_active(on);
  button->set_tooltip_text(on ? "Alle Vertretungen zeigen" : "Nur meine Fächer zeigen");
  toolkit::setAccessibleName(
      *button, kFilterName,
      on ? "Nur deine Fächer werden gezeigt" : "Alle Vertretungen werden gezeigt");
  button->signal_toggled().connect(toolkit::guarded([this] {
    // Recorded before the toggle, so the state the toggle leads to finds it in onPlanState.
    refocus_ = Refocus::filter;
    vertretungsplanCubit_.toggleShowFiltered();
  }));
  filter_ = button;
  filterSlot_.pack_start(*button, Gtk::PACK_SHRINK);
  button->show_all();
}

void VertretungsplanScreen::updateStand() {
  const auto& state = vertretungsplanCubit_.state();
  stand_.set_text(state->is<VertretungsplanDownloaded>()
                      ? "Stand: " + state->as<VertretungsplanDownloaded>().result.stand
                      : "");
}

void VertretungsplanScreen::retry() {
  refocus_ = Refocus::body;
  async::startWithoutWaiting(vertretungsplanCubit_.download());
}

void VertretungsplanScreen::onPlanState(const toolkit::StatePtr<VertretungsplanState>& state) {
  updateFilterSwitch();
  updateStand();
  // A downloading state leaves refocus_ pending. Example: retry, then downloading (skipped), then
  // an error or a plan, which receives the focus.
  if (state->is<VertretungsplanDownloading>() || refocus_ == Refocus::none) return;
  // The press that led here destroyed the focused control; its successor
  // takes the focus.
  Gtk::Widget* target = nullptr;
  if (refocus_ == Refocus::filter) {
    target = filter_;
  } else if (auto* error = dynamic_cast<PennaloErrorWidget*>(body())) {
    target = error->retryButton();
  } else {
    target = planScroller_;
  }
  refocus_ = Refocus::none;
  // The target can be null, for example when the filter is no longer offered.
  if (target) target->grab_focus();
}

bool VertretungsplanScreen::refresh() {
  async::startWithoutWaiting(vertretungsplanCubit_.download());
  // True marks the shortcut as handled.
  return true;
}

bool VertretungsplanScreen::switchDay(int step) {
  // Without a shown plan, the shortcut is not handled.
  if (planScroller_ == nullptr || days_.empty()) return false;
  // The scroller's child is the viewport, and the viewport's child is the column.
  auto* viewport = dynamic_cast<Gtk::Bin*>(planScroller_->get_child());
  Gtk::Widget* content = viewport ? viewport->get_child() : nullptr;
  if (content == nullptr) return false;
  // A day's top in the scrolled content (not moved by scrolling).
  auto topOf = [content](Gtk::Widget& day) {
    int x = 0, y = 0;
    day.translate_coordinates(*content, 0, 0, x, y);
    return y;
  };
  auto adjustment = planScroller_->get_vadjustment();
  // The day shown at the top now: the last one that starts at or above it.
  int current = 0;
  // The extra pixel absorbs rounding. Example: with day tops 0, 300 and 700 and the view at 300,
  // current is 1; a step of +1 picks day 2, and 700 is then clamped to the largest position the
  // view allows.
  for (std::size_t i = 0; i < days_.size(); ++i)
    if (topOf(*days_[i]) <= adjustment->get_value() + 1) current = int(i);
  // Steps beyond the first or the last day stay on that day.
  int next = std::clamp(current + step, 0, int(days_.size()) - 1);
  const double upper = adjustment->get_upper() - adjustment->get_page_size();
  adjustment->set_value(std::clamp(double(topOf(*days_[std::size_t(next)])),
                                   adjustment->get_lower(),
                                   std::max(adjustment->get_lower(), upper)));
  return true;
}

toolkit::Page makeVertretungsplanScreen() {
  return toolkit::makePage<VertretungsplanScreen>(toolkit::read<VertretungsplanCubit>(),
                                                  toolkit::read<UserCubit>());
}

}  // namespace pennalo
