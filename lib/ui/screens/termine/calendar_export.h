// Writing calendar entries into one of the device's calendars: the steps
// behind the calendar button of each entry (addToCalendar) and the action
// that writes a whole list at once (exportAll).
//
// Both ask the calendar service for permission, list the writable
// calendars (creating "Termine" in #3573F9 when there is none), let the
// student choose one in the dialog "Kalender wählen", and write. Every
// failure of the calendar service — store absent, listing refused, a
// calendar that turned read-only, a write refused — ends in the dialog
// "Calenderfehler"; nothing escapes, and an event is written whole or not
// at all.
//
// An entry becomes an event with a UID made from its server id, so writing
// it again replaces it instead of adding a copy, and exportAll skips what
// is already there. The flows hold nothing of the screen that started
// them, so the screen may close meanwhile; the calendar service must outlive
// them (the app's one service lives for the whole run).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "data/pennalomodels/termin_model.h"
#include "platform/calendar/device_calendar.h"

namespace pennalo {

class CalendarExport {
 public:
  // What the dialogs say for a bulk export ("alle Klassenarbeiten").
  struct Wording {
    std::string chooseText;
  };

  // The event for `entry` in the time zone `zone`: title, start and end at
  // midnight of the first and the last day, all-day exactly when both are
  // the same calendar day, shown as busy, UID from the entry's id.
  static platform::CalendarEvent eventFor(const TerminModel& entry, const std::string& zone);
  // "pennalo-termin-<id>@pennalo": the id with every byte outside
  // [A-Za-z0-9._-] written as %XX, so any server id gives a valid UID.
  static std::string uidFor(const TerminModel& entry);
  // "Termin eingetragen!" for one, "N Termine eingetragen" for a bulk
  // export (and the text for nothing new).
  static std::string summary(int written);

  // The flow of the calendar button of one entry. Completes when the flow
  // has ended (the event written and the snack bar shown, the dialog
  // dismissed, or the error shown).
  static async::Task<void> addToCalendar(platform::DeviceCalendar& calendar, TerminModel entry);
  // Writes every entry of `entries` that the chosen calendar does not hold
  // yet, showing progress, then the snack bar with the number written.
  static async::Task<void> exportAll(platform::DeviceCalendar& calendar,
                                     std::vector<TerminModel> entries, Wording wording);

  // The error dialog "Calenderfehler".
  static void showErrorOccurredDialog();

  // Permission and the calendar list, creating "Termine" when the list is
  // empty. Nothing (after showing the error) when the flow must stop.
  static async::Task<std::optional<std::vector<platform::CalendarInfo>>> writableCalendars(
      platform::DeviceCalendar& calendar);
};

}  // namespace pennalo
