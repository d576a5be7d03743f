/*
 * Shows the timetable as two StateViews on StundenplanCubit. One builds the app bar, which has the
 * PDF button and a radio-button tab bar only when the timetable is downloaded. The other builds
 * the body: the loading mascot, a Gtk::Stack of five day pages, the Untis prompt or the error box.
 * currentTab_ is shared by both and is the only state that outlives a rebuild. Each build resets
 * the widget pointers, and only the downloaded state refills them. selectTab keeps the tab bar and
 * the stack in step, and the arrow keys arrive through a handler on the top-level window.
 */
#include "ui/screens/stundenplan/stundenplan_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "async/task.h"
#include "data/errors/unknown_error.h"
#include "data/router/route_names.h"
#include "data/state/stundenplan_pdf/stundenplan_pdf_cubit.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/screens/stundenplan/stundenplan_pdf_dialog.h"
#include "ui/screens/stundenplan/stundenplan_stunde_widget.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {

namespace {

Gtk::Widget* centred(Gtk::Widget* child) {
  child->set_halign(Gtk::ALIGN_CENTER);
  child->set_valign(Gtk::ALIGN_CENTER);
  child->set_vexpand(true);
  return child;
}

// The day's lessons of a week, Monday = 0.
const std::vector<SchulstundeModel>& dayOf(const StundenplanModel& week, int index) {
  switch (index) {
    case 0:
      return week.montag;
    case 1:
      return week.dienstag;
    case 2:
      return week.mittwoch;
    case 3:
      return week.donnerstag;
    default:
      return week.freitag;
  }
}

}  // namespace

StundenplanScreen::StundenplanScreen(StundenplanCubit& stundenplanCubit,
                                     StundenplanPdfCubit& pdfCubit, DateTime now)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      stundenplanCubit_(stundenplanCubit),
      pdfCubit_(pdfCubit),
      currentTab_(chooseCurrentDay(now)) {
  // Both views are given the same cubit and build from its states: the bar view is packed above
  // the body view.
  bar_ = Gtk::make_managed<toolkit::StateView<StundenplanState>>(
      stundenplanCubit_, [this](const StundenplanCubit::StatePtr& s) { return buildAppBar(s); });
  pack_start(*bar_, Gtk::PACK_SHRINK);
  body_ = Gtk::make_managed<toolkit::StateView<StundenplanState>>(
      stundenplanCubit_, [this](const StundenplanCubit::StatePtr& s) { return buildBody(s); });
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

StundenplanScreen::~StundenplanScreen() { dayKeys_.disconnect(); }

void StundenplanScreen::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Box::on_hierarchy_changed(previousToplevel);
  // The old connection is cut first, so that moving to another window, or leaving one, leaves no
  // handler behind. The false argument connects the handler before the window's default handler,
  // so the arrows are seen before the focused control gets them.
  dayKeys_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == nullptr) return;
  dayKeys_ = window->signal_key_press_event().connect(
      sigc::mem_fun(*this, &StundenplanScreen::on_key), false);
}

int StundenplanScreen::chooseCurrentDay(const DateTime& now) {
  int weekday = now.weekday();  // 1 = Monday … 7 = Sunday
  // At the weekend the answer is Monday whatever the hour. Examples: Wednesday 09:00 gives 2;
  // Thursday 17:00 gives 4 (Friday); Friday 18:30 gives (4 + 1) % 5 = 0, Monday.
  if (weekday > 5) return 0;
  int index = weekday - 1;
  if (now.hour() >= 17) index = (index + 1) % 5;
  return index;
}

Gtk::Widget* StundenplanScreen::buildAppBar(const StundenplanCubit::StatePtr& state) {
  // Each rebuild starts with no PDF button and no tabs. Outside StundenplanDownloaded, pdfButton()
  // is null and on_key ignores every key.
  pdfButton_ = nullptr;
  tabs_.clear();
  toolkit::AppBarOptions options;
  if (state->is<StundenplanDownloaded>()) {
    pdfButton_ = toolkit::iconButton("x-office-document-symbolic", "Stundenplan als PDF",
                                     [this] { _openPDFDownloadDialog(); });
    options.actions.push_back(pdfButton_);

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    bar->get_style_context()->add_class("tab-bar");
    Gtk::RadioButton::Group group;
    for (int i = 0; i < int(kTabs.size()); ++i) {
      auto* tab = Gtk::make_managed<Gtk::RadioButton>(group, kTabs[std::size_t(i)]);
      tab->set_mode(false);  // drawn as a tab, not as a radio indicator
      tab->set_relief(Gtk::RELIEF_NONE);
      // Only the current tab is made active. Its handler is connected afterwards, so building the
      // bar never calls selectTab.
      tab->set_active(i == currentTab_);
      toolkit::setAccessibleName(*tab, kTabs[std::size_t(i)]);
      if (auto accessible = tab->get_accessible()) accessible->set_role(Atk::ROLE_PAGE_TAB);
      tab->signal_toggled().connect(toolkit::guarded([this, tab, i] {
        // A switch toggles two tabs, the one turning off and the one turning on, and only the one
        // turning on acts. selecting_ stops selectTab's own set_active(true) from calling
        // selectTab again.
        if (tab->get_active() && !selecting_) selectTab(i);
      }));
      bar->pack_start(*tab, Gtk::PACK_EXPAND_WIDGET);
      tabs_.push_back(tab);
    }
    // The bar scrolls sideways when the window is narrower than the tabs.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
    // Without asking for the bar's natural width, the scroller can be narrower than the tabs and
    // scroll instead.
    scroller->set_propagate_natural_width(false);
    scroller->get_style_context()->add_class("tab-bar");
    scroller->add(*bar);
    options.bottom = scroller;
  }
  return Gtk::make_managed<toolkit::AppBar>("Stundenplan", options);
}

Gtk::Widget* StundenplanScreen::buildBody(const StundenplanCubit::StatePtr& state) {
  // With the pointers cleared, rows() and selectTab find no pages in any state but
  // StundenplanDownloaded.
  days_ = nullptr;
  dayPages_.fill(nullptr);
  if (state->is<StundenplanDownloading>()) {
    auto* mascot = Gtk::make_managed<PennaloIconWidget>(nullptr, true);
    toolkit::setAccessibleName(*mascot, "Stundenplan wird geladen");
    return centred(mascot);
  }
  if (state->is<StundenplanDownloaded>()) {
    const StundenplanModel& week = state->as<StundenplanDownloaded>().stundenplan;
    days_ = Gtk::make_managed<Gtk::Stack>();
    days_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
    days_->set_transition_duration(250);
    for (int i = 0; i < int(kTabs.size()); ++i) {
      dayPages_[std::size_t(i)] = buildDay(dayOf(week, i));
      days_->add(*dayPages_[std::size_t(i)], kTabs[std::size_t(i)]);
    }
    // A Gtk::Stack in GTK 3 only makes a shown child visible, so the pages are shown first.
    // currentTab_ keeps the chosen day across a new download.
    days_->show_all();
    days_->set_visible_child(*dayPages_[std::size_t(currentTab_)]);
    return days_;
  }
  if (state->is<StundenplanUntisLoginRequired>()) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    column->set_margin_start(24);
    column->set_margin_end(24);
    column->pack_start(*toolkit::paragraph(kUntisRequired, {"label-medium"}, 40), Gtk::PACK_SHRINK);
    auto* login = toolkit::raisedButton("Login", [] { toolkit::navigator().push(routes::kUntis); });
    login->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*login, Gtk::PACK_SHRINK);
    return centred(column);
  }
  auto retry = [this] { async::startWithoutWaiting(stundenplanCubit_.download()); };
  // The three states above and StundenplanDownloadError each have their own content; any other
  // state shows a generic UnknownError. In both error cases the retry starts a new download.
  PennaloErrorPtr error = state->is<StundenplanDownloadError>()
                              ? state->as<StundenplanDownloadError>().error
                              : std::make_shared<UnknownError>(UnknownError::kGenericMessage);
  auto* box = Gtk::make_managed<PennaloErrorWidget>(error, retry);
  box->set_margin_start(24);
  box->set_margin_end(24);
  return centred(box);
}

Gtk::Widget* StundenplanScreen::buildDay(const std::vector<SchulstundeModel>& lessons) {
  // A day without lessons gets a label instead of a list, so rows() returns nothing for it.
  if (lessons.empty()) {
    auto* empty = toolkit::paragraph(kEmptyDay, {"label-medium"}, 40);
    empty->set_margin_start(24);
    empty->set_margin_end(24);
    return centred(empty);
  }
  auto* list = Gtk::make_managed<Gtk::ListBox>();
  list->set_selection_mode(Gtk::SELECTION_NONE);
  list->get_style_context()->add_class("bg-primary");
  for (const SchulstundeModel& lesson : lessons)
    list->append(*Gtk::make_managed<StundenplanStundeWidget>(lesson));
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // A ListBox does not scroll by itself, so the scroller wraps it in a viewport. rows() walks
  // exactly this chain of scroller, viewport and list.
  scroller->add(*list);
  return scroller;
}

void StundenplanScreen::selectTab(int index) {
  // Out-of-range indexes are ignored. With no tabs or pages built, currentTab_ still changes, so
  // the next downloaded state opens that day.
  if (index < 0 || index >= int(kTabs.size())) return;
  currentTab_ = index;
  selecting_ = true;
  if (std::size_t(index) < tabs_.size()) tabs_[std::size_t(index)]->set_active(true);
  selecting_ = false;
  if (days_ && dayPages_[std::size_t(index)])
    days_->set_visible_child(*dayPages_[std::size_t(index)]);
}

bool StundenplanScreen::on_key(GdkEventKey* event) {
  // Returning false leaves the key to the focused control. That happens when there are no tabs or
  // no root view, when another page is on top, or when a dialog is open.
  if (tabs_.empty() || !toolkit::hasRootView()) return false;
  toolkit::Navigator& navigator = toolkit::navigator();
  if (navigator.currentPage() != this || navigator.openDialogCount() > 0) return false;
  // Only the default modifiers are compared, so an active lock key does not stop the arrows.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  int step = 0;
  if (modifiers == 0 && event->keyval == GDK_KEY_Left) step = -1;
  if (modifiers == 0 && event->keyval == GDK_KEY_Right) step = 1;
  if (step == 0) return false;
  return switchDay(step);
}

bool StundenplanScreen::switchDay(int step) {
  if (tabs_.empty()) return false;
  int next = currentTab_ + step;
  // A step past Monday or Friday changes nothing but still counts as handled, so the key does not
  // reach the focused control either.
  if (next < 0 || next >= int(kTabs.size())) return true;
  // The focus moves along when it was on a tab.
  bool tabFocused = tabs_[std::size_t(currentTab_)]->is_focus();
  selectTab(next);
  if (tabFocused) tabs_[std::size_t(next)]->grab_focus();
  return true;
}

bool StundenplanScreen::refresh() {
  // The download runs detached; its states reach both views through the cubit, and true marks the
  // shortcut as handled.
  async::startWithoutWaiting(stundenplanCubit_.download());
  return true;
}

std::vector<StundenplanStundeWidget*> StundenplanScreen::rows(int day) const {
  std::vector<StundenplanStundeWidget*> out;
  // The result is empty for a day out of range, for a page not built, or for the empty-day label,
  // which fails the scroller cast.
  if (day < 0 || day >= int(kTabs.size()) || !dayPages_[std::size_t(day)]) return out;
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(dayPages_[std::size_t(day)]);
  if (!scroller) return out;
  auto* viewport = dynamic_cast<Gtk::Bin*>(scroller->get_child());
  auto* list = viewport ? dynamic_cast<Gtk::ListBox*>(viewport->get_child()) : nullptr;
  if (!list) return out;
  for (auto* child : list->get_children())
    if (auto* row = dynamic_cast<StundenplanStundeWidget*>(child)) out.push_back(row);
  return out;
}

void StundenplanScreen::_openPDFDownloadDialog() {
  // Only the latest handle is kept; opening another dialog replaces the stored one.
  pdfDialog_ = showStundenplanPdfDialog(pdfCubit_);
}

toolkit::Page makeStundenplanScreen(const Clock& clock) {
  // The time is read once here, so the first tab is fixed when the page is made.
  return toolkit::makePage<StundenplanScreen>(toolkit::read<StundenplanCubit>(),
                                              toolkit::read<StundenplanPdfCubit>(), clock.now());
}

}  // namespace pennalo
