// TermineScreen: the school calendar of the signed-in account, as a list —
// every entry (route "/termine/", title "Termine") or only the class tests
// (route "/termine/klassenarbeiten", title "Klassenarbeiten"). Each row has
// the entry's type icon, its title, its date or date range, and a calendar
// button that writes the entry into a device calendar (CalendarExport).
// The class-test list also has an app-bar action that writes every class
// test at once.
//
// The body follows TermineCubit: the mascot while downloading, the list
// when downloaded, the error box (no retry) on an error, and for the
// initial state the error box for an unknown error with a retry that
// starts a download. The screen starts no download itself.
//
// The holder and the calendar service outlive the screen.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/listbox.h>

#include <memory>
#include <string>
#include <vector>

#include "data/state/termine/termine_cubit.h"
#include "platform/calendar/device_calendar.h"
#include "toolkit/route.h"
#include "toolkit/shortcuts.h"
#include "toolkit/state_view.h"

namespace pennalo {

class TermineScreen : public Gtk::Box, public toolkit::ShortcutTarget {
 public:
  TermineScreen(bool klassenarbeiten, platform::DeviceCalendar& calendar,
                TermineCubit& termineCubit);

  bool klassenarbeiten() const { return klassenarbeiten_; }
  // The list shown now (null unless downloaded and not empty).
  Gtk::ListBox* list() const { return list_; }
  // The action that writes every class test; null on "/termine/".
  Gtk::Button* exportAllButton() const { return exportAll_; }

  // "dd.MM.yyyy" of the start, or "start - end" when the two differ in
  // that form.
  static std::string subtitle(const TerminModel& entry);
  // The accessible name of an entry's calendar button.
  static std::string addButtonName(const TerminModel& entry);
  // The icon of an entry's type.
  static const char* iconName(TerminTyp typ);

  // F5/Ctrl+R: downloads the calendar anew.
  bool refresh() override;

 private:
  Gtk::Widget* build(const TermineCubit::StatePtr& state);
  Gtk::Widget* row(const TerminModel& entry);
  // The steps behind an entry's calendar button (not awaited).
  void _addToCalendar(const TerminModel& entry);

  const bool klassenarbeiten_;
  platform::DeviceCalendar& calendar_;
  TermineCubit& termineCubit_;
  Gtk::ListBox* list_ = nullptr;
  Gtk::Button* exportAll_ = nullptr;
  toolkit::StateView<TermineState>* body_ = nullptr;
  std::unique_ptr<toolkit::StateReaction<TermineState>> exportAllFollows_;
};

// The pages of "/termine/" (false) and "/termine/klassenarbeiten" (true),
// with the holder from the root view.
toolkit::Page makeTermineScreen(bool klassenarbeiten, platform::DeviceCalendar& calendar);

}  // namespace pennalo
