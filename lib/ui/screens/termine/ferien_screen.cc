/*
 * Builds the holidays screen: an app bar whose action passes the downloaded holidays to
 * CalendarExport::exportAll, and a body that StateView rebuilds from each TermineCubit state. The
 * button's sensitivity follows the same holder through a StateReaction that also runs for the
 * current state. Each row shows the title and the lines from lines(), computed from the clock when
 * the row is built.
 */
#include "ui/screens/termine/ferien_screen.h"

#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>

#include <chrono>
#include <cmath>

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

// The date, then the weekday name from the EEEE pattern in parentheses.
std::string dayWithWeekday(const DateTime& day) {
  return formatDate(day, "dd.MM.yyyy") + " (" + formatDate(day, "EEEE") + ")";
}

}  // namespace

FerienScreen::FerienScreen(TermineCubit& termineCubit, platform::DeviceCalendar& calendar,
                           const Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      termineCubit_(termineCubit),
      calendar_(calendar),
      clock_(clock) {
  // The click reads the holder's state when it happens, and exportAll receives the holidays by
  // value together with the calendar service.
  platform::DeviceCalendar* service = &calendar_;
  TermineCubit* holder = &termineCubit_;
  exportAll_ = toolkit::iconButton(
      "appointment-new-symbolic", "Alle Ferien in den Kalender eintragen", [service, holder] {
        const auto& state = holder->state();
        // Clicks before the download has finished do nothing.
        if (!state->is<TermineDownloaded>()) return;
        async::startWithoutWaiting(CalendarExport::exportAll(
            *service, state->as<TermineDownloaded>().ferien,
            {"Wähle hier einen Kalender aus, in den alle Ferien eingetragen werden sollen:"}));
      });
  exportAll_->set_tooltip_text("Alle Ferien in den Kalender eintragen");
  exportAllFollows_ = std::make_unique<toolkit::StateReaction<TermineState>>(
      termineCubit_,
      [this](const TermineCubit::StatePtr& state) {
        exportAll_->set_sensitive(state->is<TermineDownloaded>() &&
                                  !state->as<TermineDownloaded>().ferien.empty());
      },
      nullptr, /*runForCurrentState=*/true);
  toolkit::AppBarOptions options;
  options.actions.push_back(exportAll_);
  pack_start(*Gtk::make_managed<toolkit::AppBar>("Ferien", options), Gtk::PACK_SHRINK);

  auto* body = Gtk::make_managed<toolkit::StateView<TermineState>>(
      termineCubit_, [this](const TermineCubit::StatePtr& state) { return build(state); });
  pack_start(*body, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

long FerienScreen::countdownDays(const DateTime& start, const DateTime& now) {
  auto hours = std::chrono::duration_cast<std::chrono::hours>(start.difference(now)).count();
  // E.g. 36 hours gives 1.5, rounded to 2; 35 hours gives about 1.46, rounded to 1; a start in the
  // past gives a negative count.
  return std::lround(static_cast<double>(hours) / 24.0);
}

std::vector<std::string> FerienScreen::lines(const TerminModel& holiday, const DateTime& now) {
  std::vector<std::string> result;
  result.push_back("Start: " + dayWithWeekday(holiday.start));
  if (holiday.title.find("Sommerferien") == std::string::npos)
    result.push_back("Ende: " + dayWithWeekday(holiday.end));
  result.push_back("Noch " + std::to_string(countdownDays(holiday.start, now)) + " Tage");
  return result;
}

Gtk::Widget* FerienScreen::build(const TermineCubit::StatePtr& state) {
  // Reset first so list() is null whenever the new state is not a download.
  list_ = nullptr;
  if (!state->is<TermineDownloaded>()) return termine_widgets::bodyForState(state, termineCubit_);
  list_ = termine_widgets::makeList();
  for (const auto& holiday : state->as<TermineDownloaded>().ferien) list_->append(*row(holiday));
  return termine_widgets::scrollingList(list_);
}

Gtk::Widget* FerienScreen::row(const TerminModel& holiday) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(8);
  column->set_margin_bottom(8);
  column->pack_start(*termine_widgets::rowText(holiday.title, "label-medium"), Gtk::PACK_SHRINK);
  std::string spoken = holiday.title;
  // The same lines are joined into the accessible name after the title, separated by commas, so a
  // screen reader reads the row as one sentence.
  for (const auto& line : lines(holiday, clock_.now())) {
    column->pack_start(*termine_widgets::rowText(line, "label-small"), Gtk::PACK_SHRINK);
    spoken += ", " + line;
  }
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_activatable(false);
  row->add(*column);
  toolkit::setAccessibleName(*row, spoken);
  return row;
}

bool FerienScreen::refresh() {
  // Returning true marks the shortcut as handled while the download runs without being awaited.
  async::startWithoutWaiting(termineCubit_.download());
  return true;
}

toolkit::Page makeFerienScreen(platform::DeviceCalendar& calendar, const Clock& clock) {
  return toolkit::makePage<FerienScreen>(toolkit::read<TermineCubit>(), calendar, clock);
}

}  // namespace pennalo
