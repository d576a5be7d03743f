/*
 * Implements the two CalendarExport flows over the device calendar service. writableCalendars
 * secures permission and a non-empty calendar list, creating one when the list is empty.
 * chooseCalendar turns a dialog into an awaited choice through a Completer. addToCalendar and
 * exportAll then write events built by eventFor. Every failure path logs any std::exception
 * message to standard output, closes whichever dialog is open and shows the shared error alert.
 * addToCalendar keeps the chooser open until its single write ends, while exportAll closes it at
 * once and shows its own progress dialog instead.
 */
#include "ui/screens/termine/calendar_export.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "async/completer.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/snack_bar.h"

namespace pennalo {

namespace {

constexpr const char* kNewCalendarName = "Termine";
constexpr const char* kNewCalendarColor = "#3573F9";
constexpr const char* kLocalAccountName = "Device Calendar";
constexpr int kChooserWidth = 300;
constexpr int kChooserMaxHeight = 320;

// Left-aligned label that wraps at word boundaries, breaking inside a word only when it must,
// about 36 characters wide, with the given style class; the dialogs use it for their explanatory
// text.
Gtk::Label* wrappingText(const std::string& text, const char* style) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  label->set_max_width_chars(36);
  label->get_style_context()->add_class(style);
  return label;
}

// The choice made in the choose-calendar dialog, with the dialog still open.
struct Choice {
  std::string calendarId;
  // Returned with the id so the caller decides when the chooser closes: addToCalendar closes it
  // after writing, exportAll before.
  std::shared_ptr<toolkit::DialogHandle> dialog;
};

// Shows "Kalender wählen" with one row per calendar; yields the calendar
// tapped (the dialog stays open, its rows disabled) or nothing when the
// dialog was dismissed.
async::Task<std::optional<Choice>> chooseCalendar(std::vector<platform::CalendarInfo> calendars,
                                                  std::string text);

}  // namespace

platform::CalendarEvent CalendarExport::eventFor(const TerminModel& entry,
                                                 const std::string& zone) {
  platform::CalendarEvent event;
  // The UID depends only on the entry's id, so the same entry always maps to the same event;
  // exportAll's hasEvent check and createOrUpdateEvent's replacement both rely on that.
  event.uid = uidFor(entry);
  event.title = entry.title;
  event.start = entry.start;
  event.end = entry.end;
  event.timeZone = zone;
  // A one-day entry becomes an all-day event, while a multi-day entry keeps the start and end
  // copied above.
  event.allDay = SameDay::isSameDay(entry.start, entry.end);
  event.busy = true;
  return event;
}

std::string CalendarExport::uidFor(const TerminModel& entry) {
  std::string uid = "pennalo-termin-";
  // Looping over unsigned char keeps bytes above 127 positive, so %02X prints exactly two hex
  // digits; e.g. the id "a b" gives "pennalo-termin-a%20b@pennalo".
  for (unsigned char c : entry.id) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_' || c == '-';
    if (plain) {
      uid += static_cast<char>(c);
    } else {
      // "%XX" plus the terminator fills exactly four bytes, because c is at most 0xFF.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uid += escaped;
    }
  }
  return uid + "@pennalo";
}

std::string CalendarExport::summary(int written) {
  // Zero, one and more are worded separately; e.g. written 3 gives "3 Termine eingetragen".
  if (written == 0) return "Alle Termine waren schon eingetragen";
  if (written == 1) return "1 Termin eingetragen";
  return std::to_string(written) + " Termine eingetragen";
}

void CalendarExport::showErrorOccurredDialog() {
  toolkit::showAlert(
      "Calenderfehler",
      "Leider ist im Kalendersystem deines Geräts etwas schiefgelaufen. Dies sollte nicht "
      "passieren",
      {toolkit::DialogAction{"Ok", [](toolkit::DialogHandle& dialog) { dialog.close(); }}});
}

async::Task<std::optional<std::vector<platform::CalendarInfo>>> CalendarExport::writableCalendars(
    platform::DeviceCalendar& calendar) {
  try {
    // Short-circuit: permission is requested only when it is not already held, and the flow stops
    // only when both checks fail.
    if (!co_await calendar.hasPermissions() && !co_await calendar.requestPermissions()) {
      showErrorOccurredDialog();
      co_return std::nullopt;
    }
    auto calendars = co_await calendar.retrieveCalendars();
    // A null list skips creation and goes straight to the error below; only an empty list leads to
    // creating the calendar.
    if (calendars && calendars->empty()) {
      co_await calendar.createCalendar(kNewCalendarName, kNewCalendarColor, kLocalAccountName);
      calendars = co_await calendar.retrieveCalendars();
    }
    // Nothing listed even after creating one: the store does not work.
    if (!calendars || calendars->empty()) {
      showErrorOccurredDialog();
      co_return std::nullopt;
    }
    co_return calendars;
  } catch (const std::exception& error) {
    std::cout << "Kalenderfehler: " << error.what() << std::endl;
  }
  showErrorOccurredDialog();
  co_return std::nullopt;
}

namespace {

async::Task<std::optional<Choice>> chooseCalendar(std::vector<platform::CalendarInfo> calendars,
                                                  std::string text) {
  // Completed at most once: by the first row clicked or, failing that, by the dialog closing; the
  // isCompleted checks keep the second path from completing it again.
  async::Completer<std::optional<std::string>> chosen;
  toolkit::DialogSpec spec;
  spec.title = "Kalender wählen";
  spec.barrierDismissible = true;
  // The content builder captures the calendars, the text and the completer by value rather than
  // referring to this coroutine's locals.
  spec.content = [calendars, text, chosen](toolkit::DialogHandle&) -> Gtk::Widget* {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    column->pack_start(*wrappingText(text, "dialog-text"), Gtk::PACK_SHRINK);
    for (const auto& calendar : calendars) {
      std::string name = calendar.name.empty() ? "<Kalender ohne Name>" : calendar.name;
      auto* row = toolkit::textButton(name, [column, chosen, id = calendar.id]() mutable {
        if (chosen.isCompleted()) return;
        // One choice per dialog: the rows stop taking clicks.
        column->set_sensitive(false);
        chosen.complete(id);
      });
      toolkit::setAccessibleName(*row, name, "Kalender wählen");
      // When the button's child is a plain label, long calendar names are left-aligned and cut off
      // with an ellipsis instead of widening the dialog.
      if (auto* label = dynamic_cast<Gtk::Label*>(row->get_child())) {
        label->set_xalign(0);
        label->set_ellipsize(Pango::ELLIPSIZE_END);
      }
      column->pack_start(*row, Gtk::PACK_SHRINK);
    }
    // The list scrolls vertically only, grows with its content up to kChooserMaxHeight pixels and
    // asks for kChooserWidth pixels of width.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_propagate_natural_height(true);
    scroller->set_max_content_height(kChooserMaxHeight);
    scroller->set_size_request(kChooserWidth, -1);
    scroller->add(*column);
    // Moving keyboard focus through the rows scrolls the focused row into view.
    column->set_focus_vadjustment(scroller->get_vadjustment());
    return scroller;
  };
  // Dismissing the dialog completes with nothing; after a row has been clicked it has no effect.
  spec.onClosed = [chosen]() mutable {
    if (!chosen.isCompleted()) chosen.complete(std::nullopt);
  };
  auto dialog = toolkit::showDialog(std::move(spec));
  auto id = co_await chosen.wait();
  if (!id) co_return std::nullopt;
  co_return Choice{*id, dialog};
}

}  // namespace

async::Task<void> CalendarExport::addToCalendar(platform::DeviceCalendar& calendar,
                                                TerminModel entry) {
  auto calendars = co_await writableCalendars(calendar);
  if (!calendars) co_return;
  auto chosen = co_await chooseCalendar(
      *calendars, "Wähle hier einen Kalender aus, in dem du diesen Termin eintragen möchtest:");
  if (!chosen) co_return;
  // Only the write is guarded here; writableCalendars and chooseCalendar handle their own
  // failures.
  try {
    co_await calendar.createOrUpdateEvent(chosen->calendarId,
                                          eventFor(entry, platform::localTimeZoneName()));
  } catch (const std::exception& error) {
    std::cout << "Kalenderfehler: " << error.what() << std::endl;
    chosen->dialog->close();
    showErrorOccurredDialog();
    co_return;
  }
  // The chooser, left open with its rows disabled, is closed on both paths before the error or the
  // snack bar appears.
  chosen->dialog->close();
  toolkit::showSnackBar("Termin eingetragen!", std::chrono::seconds(4));
}

async::Task<void> CalendarExport::exportAll(platform::DeviceCalendar& calendar,
                                            std::vector<TerminModel> entries, Wording wording) {
  auto calendars = co_await writableCalendars(calendar);
  if (!calendars) co_return;
  auto chosen = co_await chooseCalendar(*calendars, wording.chooseText);
  if (!chosen) co_return;
  // Closed at once; the progress dialog below takes its place while the events are written.
  chosen->dialog->close();
  const std::string calendarId = chosen->calendarId;

  // Progress: how many of the entries have been handled.
  struct Progress {
    Gtk::ProgressBar* bar = nullptr;
  };
  auto progress = std::make_shared<Progress>();
  toolkit::DialogSpec spec;
  spec.title = "Termine eintragen";
  spec.barrierDismissible = false;
  spec.content = [progress](toolkit::DialogHandle&) -> Gtk::Widget* {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    column->pack_start(
        *wrappingText("Die Termine werden in deinen Kalender eingetragen …", "dialog-text"),
        Gtk::PACK_SHRINK);
    auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
    bar->set_show_text(true);
    bar->set_size_request(kChooserWidth - 40, -1);
    toolkit::setAccessibleName(*bar, "Fortschritt");
    column->pack_start(*bar, Gtk::PACK_SHRINK);
    progress->bar = bar;
    return column;
  };
  auto progressDialog = toolkit::showDialog(std::move(spec));
  const std::string zone = platform::localTimeZoneName();
  const std::size_t total = entries.size();
  int written = 0;
  try {
    for (std::size_t i = 0; i < total; ++i) {
      // Progress is set before each entry is handled, so the bar shows i of total; e.g. with 4
      // entries it shows 0, 1, 2 and 3 of 4, and the dialog closes without showing 4 of 4.
      if (progress->bar && progressDialog->isOpen()) {
        progress->bar->set_fraction(total == 0 ? 1.0 : static_cast<double>(i) / total);
        progress->bar->set_text(std::to_string(i) + " von " + std::to_string(total));
      }
      const auto event = eventFor(entries[i], zone);
      // Events already stored under the same UID are skipped and not counted, so a repeated export
      // reports only new events.
      if (co_await calendar.hasEvent(calendarId, event.uid)) continue;
      co_await calendar.createOrUpdateEvent(calendarId, event);
      ++written;
    }
  } catch (const std::exception& error) {
    std::cout << "Kalenderfehler: " << error.what() << std::endl;
    progressDialog->close();
    showErrorOccurredDialog();
    co_return;
  }
  progressDialog->close();
  toolkit::showSnackBar(summary(written), std::chrono::seconds(4));
}

}  // namespace pennalo
