/*
 * Builds the substitution card from a heading and a StateView body that calls buildBody for each
 * DashboardVertretungState. buildBody returns either a column of entry cards inside a
 * MaxSizeContainer or an empty-text box. It records entries_, cardColumn_ or emptyLabel_ so that
 * the accessors describe the body currently shown. on_size_allocate tracks the toplevel's width.
 * When the width crosses kBreakpoint, it sets the container's new limit from an idle callback
 * guarded by alive_.
 */
#include "ui/widgets/dashboard/dashboard_vertretungsplan_widget.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "data/router/route_names.h"
#include "data/state/dashboard_vertretung/dashboard_vertretung_cubit.h"
#include "toolkit/controls.h"
#include "toolkit/max_size_container.h"
#include "toolkit/root_view.h"

namespace pennalo {

namespace {

// Left alignment keeps every card line flush with the card's start.
Gtk::Label* styledLabel(const std::string& text, std::initializer_list<const char*> classes) {
  auto* label = toolkit::label(text, classes);
  label->set_xalign(0);
  return label;
}

// One entry as a card in the secondary colour.
Gtk::Widget* entryCard(const VertretungModel& entry) {
  // The outer box carries the background and corners; the inner box supplies the 12/10 padding.
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  card->get_style_context()->add_class("bg-secondary");
  card->get_style_context()->add_class("radius-12");
  card->get_style_context()->add_class("vertretung-card");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  inner->set_margin_start(12);
  inner->set_margin_end(12);
  inner->set_margin_top(10);
  inner->set_margin_bottom(10);
  card->pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);

  auto* subject = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  subject->pack_start(*styledLabel(entry.fach, {"label-medium", "font-inter-bold"}),
                      Gtk::PACK_SHRINK);
  // A cancelled lesson adds " | Entfall" in the error colour after the subject.
  if (entry.entfall)
    subject->pack_start(
        *styledLabel(" | Entfall", {"label-medium", "text-error", "font-inter-bold"}),
        Gtk::PACK_SHRINK);
  inner->pack_start(*subject, Gtk::PACK_SHRINK);

  std::string lesson = entry.stunde + ". Stunde";
  // Stunde "3" with Raum "B12" gives "3. Stunde | Raum B12"; with Raum "---" or empty it gives "3.
  // Stunde".
  if (!entry.raum.empty() && entry.raum != "---") lesson += " | Raum " + entry.raum;
  auto* lessonLabel = styledLabel(lesson, {"label-small"});
  lessonLabel->set_line_wrap(true);
  inner->pack_start(*lessonLabel, Gtk::PACK_SHRINK);

  // The remark row with its info icon appears only for a non-empty text.
  if (!entry.text.empty()) {
    auto* remark = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("help-about-symbolic", Gtk::ICON_SIZE_MENU);
    icon->set_pixel_size(16);
    icon->set_valign(Gtk::ALIGN_START);
    remark->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* text = styledLabel(entry.text, {"label-small", "text-white"});
    text->set_line_wrap(true);
    text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    remark->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    inner->pack_start(*remark, Gtk::PACK_SHRINK);
  }
  return card;
}

}  // namespace

// heading(true) gives "Dein morgiger Vertretungsplan"; heading(false) gives "Dein
// Vertretungsplan".
std::string DashboardVertretungsplanWidget::heading(bool evening) {
  return std::string("Dein ") + (evening ? "morgiger " : "") + "Vertretungsplan";
}

DashboardVertretungsplanWidget::DashboardVertretungsplanWidget(const Clock& clock)
    : DashboardVertretungsplanWidget(toolkit::read<DashboardVertretungCubit>(), clock) {}

// evening_ is fixed once from the clock and is declared before header_, so it is set before the
// heading is built from it.
DashboardVertretungsplanWidget::DashboardVertretungsplanWidget(
    DashboardVertretungCubit& dashboardVertretungCubit, const Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      evening_(clock.now().hour() >= DashboardVertretungCubit::kEveningHour),
      header_(heading(evening_), [] { toolkit::navigator().push(routes::kVertretungsplan); }),
      body_(dashboardVertretungCubit,
            [this](const toolkit::StatePtr<DashboardVertretungState>& state) {
              return buildBody(state);
            }) {
  get_style_context()->add_class("dashboard-vertretungsplan");
  pack_start(header_, Gtk::PACK_SHRINK);
  pack_start(body_, Gtk::PACK_SHRINK);
  show_all_children();
}

// At 800 this gives 400. At 700, or at 0 before the first allocation, it gives no limit.
std::optional<int> DashboardVertretungsplanWidget::maxWidthFor(int windowWidth) const {
  if (windowWidth >= kBreakpoint) return kMaxCardWidth;
  return std::nullopt;
}

Gtk::Widget* DashboardVertretungsplanWidget::buildBody(
    const toolkit::StatePtr<DashboardVertretungState>& state) {
  // These are cleared first so that the accessors reflect only the body being built now.
  entries_ = nullptr;
  cardColumn_ = nullptr;
  emptyLabel_ = nullptr;
  if (state->is<DashboardVertretungVertretung>()) {
    const auto& tag = state->as<DashboardVertretungVertretung>().tag;
    // A chosen day with no entries falls through to the empty box, like every other state.
    if (!tag.vertretungen.empty()) {
      cardColumn_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
      for (const VertretungModel& entry : tag.vertretungen)
        cardColumn_->pack_start(*entryCard(entry), Gtk::PACK_SHRINK);
      // The limit comes from the last window width seen by on_size_allocate.
      entries_ =
          Gtk::make_managed<toolkit::MaxSizeContainer>(maxWidthFor(windowWidth_), cardColumn_);
      return entries_;
    }
  }
  auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  empty->set_size_request(-1, kEmptyHeight);
  emptyLabel_ = Gtk::make_managed<Gtk::Label>(std::string("Keine Vertretung für ") +
                                              (evening_ ? "morgen" : "heute"));
  for (const char* c : {"label-medium", "font-inter-medium", "text-grey"})
    emptyLabel_->get_style_context()->add_class(c);
  empty->set_center_widget(*emptyLabel_);
  return empty;
}

// Cards come back in packing order, which is the day's entry order.
std::vector<Gtk::Widget*> DashboardVertretungsplanWidget::entryCards() const {
  std::vector<Gtk::Widget*> cards;
  if (cardColumn_)
    for (Gtk::Widget* child : cardColumn_->get_children()) cards.push_back(child);
  return cards;
}

std::string DashboardVertretungsplanWidget::emptyText() const {
  return emptyLabel_ ? std::string(emptyLabel_->get_text()) : std::string();
}

void DashboardVertretungsplanWidget::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  Gtk::Widget* toplevel = get_toplevel();
  // Until the widget sits in a real window there is no window width to follow.
  if (!toplevel || !toplevel->get_is_toplevel()) return;
  const int width = toplevel->get_allocated_width();
  if (width == windowWidth_) return;
  // Only crossing the breakpoint counts: 800 to 900 keeps 400 and needs no update, while 800 to
  // 700 changes 400 to no limit.
  const bool changed = maxWidthFor(width) != maxWidthFor(windowWidth_);
  windowWidth_ = width;
  // windowWidth_ is updated even without entries, so a later buildBody uses the current width.
  if (!changed || !entries_) return;
  // Not inside this allocation: the new limit takes effect in the next one.
  Glib::signal_idle().connect_once([alive = std::weak_ptr<bool>(alive_), this] {
    // The weak pointer expires once the widget and its alive_ are gone, so this is left untouched.
    // entries_ is checked again because the body may have switched to the empty box in the
    // meantime.
    if (alive.lock() && entries_) entries_->setMaxWidth(maxWidthFor(windowWidth_));
  });
}

}  // namespace pennalo
