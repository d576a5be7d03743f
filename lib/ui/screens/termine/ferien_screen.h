// FerienScreen, the route "/termine/ferien": the holidays of the school
// calendar, each with its first day, its last day (not for the summer
// holidays, whose end the list does not give) and a countdown in days. An
// app-bar action writes every holiday into a device calendar at once.
//
// The body follows TermineCubit like TermineScreen's; the list is the
// state's `ferien` (nothing is shown when it is empty). The countdown is
// computed from the clock when the list is built.
//
// The holder, the calendar service and the clock outlive the screen.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/listbox.h>

#include <memory>
#include <string>
#include <vector>

#include "data/state/termine/termine_cubit.h"
#include "platform/calendar/device_calendar.h"
#include "platform/dates/clock.h"
#include "toolkit/route.h"
#include "toolkit/shortcuts.h"
#include "toolkit/state_view.h"

namespace pennalo {

class FerienScreen : public Gtk::Box, public toolkit::ShortcutTarget {
 public:
  FerienScreen(TermineCubit& termineCubit, platform::DeviceCalendar& calendar,
               const Clock& clock = Clock::system());

  // The list shown now (null unless downloaded).
  Gtk::ListBox* list() const { return list_; }
  Gtk::Button& exportAllButton() const { return *exportAll_; }

  // The lines under a holiday's title at `now`: "Start: 14.10.2024
  // (Montag)", "Ende: …" unless the title contains "Sommerferien", and
  // "Noch N Tage".
  static std::vector<std::string> lines(const TerminModel& holiday, const DateTime& now);
  // N of "Noch N Tage": the whole hours from `now` until `start` (cut
  // toward zero), divided by 24 and rounded, halves away from zero.
  static long countdownDays(const DateTime& start, const DateTime& now);

  // F5/Ctrl+R: downloads the calendar anew.
  bool refresh() override;

 private:
  Gtk::Widget* build(const TermineCubit::StatePtr& state);
  Gtk::Widget* row(const TerminModel& holiday);

  TermineCubit& termineCubit_;
  platform::DeviceCalendar& calendar_;
  const Clock& clock_;
  Gtk::ListBox* list_ = nullptr;
  Gtk::Button* exportAll_ = nullptr;
  std::unique_ptr<toolkit::StateReaction<TermineState>> exportAllFollows_;
};

// The page of "/termine/ferien", with the holder from the root view.
toolkit::Page makeFerienScreen(platform::DeviceCalendar& calendar, const Clock& clock);

}  // namespace pennalo
