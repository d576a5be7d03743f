// The device's calendars, as the app sees them: whether it may use them
// ("permission"), the calendars it can write to, a new calendar, and events
// written, looked up and read back by their UID.
//
// DeviceCalendar is the interface screens use; EdsCalendar (eds_calendar.h)
// is the real one on Evolution Data Server, the calendar store that GNOME
// Calendar and Evolution show. Every operation resumes from the loop.
// Failures of a write are CalendarError exceptions carrying the German-free
// technical reason (for debugging output; users see the screen's own text).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/task.h"
#include "platform/dates/date_time.h"

namespace pennalo::platform {

class CalendarError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One calendar the app may write to.
struct CalendarInfo {
  std::string id;
  // Empty when the calendar has no name.
  std::string name;
  // "#RRGGBB", or empty when the calendar has no colour.
  std::string color;

  bool operator==(const CalendarInfo&) const = default;
};

// One event. Times are wall-clock times in `timeZone` (an IANA name such as
// "Europe/Berlin"); only their calendar fields are used. An all-day event
// covers the days from `start` to `end`, both included; a timed one runs
// from `start` to `end`.
struct CalendarEvent {
  // The event's UID; empty when writing lets the calendar choose one.
  std::string uid;
  std::string title;
  DateTime start{1970};
  DateTime end{1970};
  std::string timeZone;
  bool allDay = false;
  // Shown as busy time (the default) or as free time.
  bool busy = true;
};

class DeviceCalendar {
 public:
  virtual ~DeviceCalendar() = default;

  // Whether the calendar store can be used now.
  virtual async::Task<bool> hasPermissions() = 0;
  // Tries to reach the calendar store; true when it can be used now.
  virtual async::Task<bool> requestPermissions() = 0;
  // The calendars that take new events (read-only ones are left out), or
  // nothing when the store could not list them.
  virtual async::Task<std::optional<std::vector<CalendarInfo>>> retrieveCalendars() = 0;
  // Creates a calendar on this device; returns its id. Throws CalendarError.
  virtual async::Task<std::string> createCalendar(std::string name, std::string color,
                                                  std::string localAccountName) = 0;
  // Writes `event` into the calendar `calendarId`: a new event, or the
  // existing one with the same UID replaced. Returns the UID. Throws
  // CalendarError (read-only calendar, refused write, store gone); a
  // refused write leaves nothing behind.
  virtual async::Task<std::string> createOrUpdateEvent(std::string calendarId,
                                                       CalendarEvent event) = 0;
  // Whether the calendar holds an event with this UID. Throws CalendarError.
  virtual async::Task<bool> hasEvent(std::string calendarId, std::string uid) = 0;
  // Every event of the calendar, read back. Times come in the process's
  // local view; an all-day event's `end` is its last day. Throws
  // CalendarError.
  virtual async::Task<std::vector<CalendarEvent>> retrieveEvents(std::string calendarId) = 0;
};

// The device's time-zone name ("Europe/Berlin"): TZ when it names a zone,
// else the system's zone; "UTC" when the zone has no known name.
std::string localTimeZoneName();

}  // namespace pennalo::platform
