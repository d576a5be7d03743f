/*
 * Builds the entries screen in one of two modes fixed at construction: class tests with an
 * export-all action, or the general dates without it. The body is rebuilt by StateView from each
 * TermineCubit state. Each row carries its own button that starts CalendarExport::addToCalendar
 * for that entry. Flows are started without waiting; the screen hands over only the entry and the
 * calendar service.
 */
#include "ui/screens/termine/termine_screen.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>

#include "async/task.h"
#include "platform/dates/date_format.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/screens/termine/calendar_export.h"
#include "ui/screens/termine/termine_widgets.h"

namespace pennalo {

namespace {

constexpr int kLeadingWidth = 42;
constexpr int kIconSize = 24;
constexpr const char* kDayPattern = "dd.MM.yyyy";

}  // namespace

TermineScreen::TermineScreen(bool klassenarbeiten, platform::DeviceCalendar& calendar,
                             TermineCubit& termineCubit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      klassenarbeiten_(klassenarbeiten),
      calendar_(calendar),
      termineCubit_(termineCubit) {
  toolkit::AppBarOptions options;
  // The action and its StateReaction exist only in class-test mode; otherwise exportAll_ and
  // exportAllFollows_ stay null.
  if (klassenarbeiten_) {
    platform::DeviceCalendar* service = &calendar_;
    TermineCubit* holder = &termineCubit_;
    exportAll_ = toolkit::iconButton(
        "appointment-new-symbolic", "Alle Klassenarbeiten in den Kalender eintragen",
        [service, holder] {
          const auto& state = holder->state();
          if (!state->is<TermineDownloaded>()) return;
          // The list comes from the state at click time, so it is the one last downloaded.
          async::startWithoutWaiting(CalendarExport::exportAll(
              *service, state->as<TermineDownloaded>().klassenarbeiten,
              {"Wähle hier einen Kalender aus, in den alle Klassenarbeiten eingetragen werden "
               "sollen:"}));
        });
    exportAll_->set_tooltip_text("Alle Klassenarbeiten in den Kalender eintragen");
    options.actions.push_back(exportAll_);
    // The action is there only when there is something to write.
    auto follow = [this](const TermineCubit::StatePtr& state) {
      exportAll_->set_sensitive(state->is<TermineDownloaded>() &&
                                !state->as<TermineDownloaded>().klassenarbeiten.empty());
    };
    exportAllFollows_ = std::make_unique<toolkit::StateReaction<TermineState>>(
        termineCubit_, follow, nullptr, /*runForCurrentState=*/true);
  }
  pack_start(*Gtk::make_managed<toolkit::AppBar>(klassenarbeiten_ ? "Klassenarbeiten" : "Termine",
                                                 options),
             Gtk::PACK_SHRINK);

  body_ = Gtk::make_managed<toolkit::StateView<TermineState>>(
      termineCubit_, [this](const TermineCubit::StatePtr& state) { return build(state); });
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

std::string TermineScreen::subtitle(const TerminModel& entry) {
  std::string start = formatDate(entry.start, kDayPattern);
  std::string end = formatDate(entry.end, kDayPattern);
  // The dates are compared after formatting, so start and end on the same day give one date even
  // when their times differ; otherwise both dates are joined with " - ".
  return start == end ? start : start + " - " + end;
}

std::string TermineScreen::addButtonName(const TerminModel& entry) {
  return "„" + entry.title + "“ in den Kalender eintragen";
}

const char* TermineScreen::iconName(TerminTyp typ) {
  switch (typ) {
    case TerminTyp::terminblocker:
      return "weather-clear-symbolic";
    case TerminTyp::klassenarbeit:
      return "x-office-document-symbolic";
    // Falls through to the default icon, which is shared with any value not listed.
    case TerminTyp::oeffentlich:
      break;
  }
  return "dialog-information-symbolic";
}

Gtk::Widget* TermineScreen::build(const TermineCubit::StatePtr& state) {
  // Reset first so list() is null whenever the new state is not a download.
  list_ = nullptr;
  if (!state->is<TermineDownloaded>()) return termine_widgets::bodyForState(state, termineCubit_);
  const auto& downloaded = state->as<TermineDownloaded>();
  // The mode decides which of the downloaded lists is shown.
  const auto& entries = klassenarbeiten_ ? downloaded.klassenarbeiten : downloaded.termine;
  if (entries.empty()) {
    auto* empty = Gtk::make_managed<Gtk::Label>("Keine Klassenarbeiten auf Klassix Pro gefunden");
    empty->get_style_context()->add_class("body-medium");
    empty->set_line_wrap(true);
    empty->set_justify(Gtk::JUSTIFY_CENTER);
    empty->set_halign(Gtk::ALIGN_CENTER);
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->set_vexpand(true);
    empty->set_margin_start(24);
    empty->set_margin_end(24);
    return empty;
  }
  list_ = termine_widgets::makeList();
  for (const auto& entry : entries) list_->append(*row(entry));
  return termine_widgets::scrollingList(list_);
}

Gtk::Widget* TermineScreen::row(const TerminModel& entry) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->set_margin_start(16);
  line->set_margin_end(12);
  line->set_margin_top(8);
  line->set_margin_bottom(8);

  line->pack_start(*toolkit::leadingIcon(iconName(entry.typ), kIconSize, kLeadingWidth),
                   Gtk::PACK_SHRINK);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*termine_widgets::rowText(entry.title, "label-medium"), Gtk::PACK_SHRINK);
  texts->pack_start(*termine_widgets::rowText(subtitle(entry), "label-small"), Gtk::PACK_SHRINK);
  line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

  auto* add = toolkit::iconButton("appointment-new-symbolic", addButtonName(entry),
                                  [this, entry] { _addToCalendar(entry); });
  add->set_tooltip_text("In den Kalender eintragen");
  add->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*add, Gtk::PACK_SHRINK);

  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_activatable(false);
  row->add(*line);
  // The accessible name joins the title and the date text, matching what the row shows.
  toolkit::setAccessibleName(*row, entry.title + ", " + subtitle(entry));
  return row;
}

void TermineScreen::_addToCalendar(const TerminModel& entry) {
  // Runs detached; the flow gets the calendar service and the entry, not the screen.
  async::startWithoutWaiting(CalendarExport::addToCalendar(calendar_, entry));
}

bool TermineScreen::refresh() {
  // Returning true marks the shortcut as handled while the download runs without being awaited.
  async::startWithoutWaiting(termineCubit_.download());
  return true;
}

toolkit::Page makeTermineScreen(bool klassenarbeiten, platform::DeviceCalendar& calendar) {
  // The time-zone database: ICU's and libical's are loaded on first use.
  return toolkit::makePage<TermineScreen>(klassenarbeiten, calendar, toolkit::read<TermineCubit>());
}

}  // namespace pennalo
