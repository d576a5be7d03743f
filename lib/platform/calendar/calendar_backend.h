// The calendar module's interface. Evolution Data Server (libecal,
// libedataserver, libical) lives in the module libpennalo_calendar.so, which
// EdsCalendar (eds_calendar.h) loads the first time the calendar store is
// asked for; the app library itself never links it. Both sides are built
// together from this header, so they agree on its layout.
//
// Every operation finishes by calling its `done` once, on the loop (a
// failure found before anything was started may call it at once); a failure is a non-empty `error`,
// the technical reason that EdsCalendar turns into a CalendarError. No exception crosses the
// module's boundary. Pending operations keep what they need alive, so the
// backend may be destroyed while they run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/calendar/device_calendar.h"

namespace pennalo::platform {

class CalendarBackend {
 public:
  virtual ~CalendarBackend() = default;

  // Drops the clients and the registry, then connects to the source
  // registry again; `done(true)` when it answered.
  virtual void connect(std::function<void(bool connected)> done) = 0;
  virtual bool isConnected() const = 0;
  // The enabled event calendars whose backend opens writable.
  virtual void listWritableCalendars(std::function<void(std::vector<CalendarInfo>)> done) = 0;
  // A new local calendar; `done(uid, error)`.
  virtual void createCalendar(std::string name, std::string color,
                              std::function<void(std::string uid, std::string error)> done) = 0;
  // Writes (or replaces by UID) an event; `done(uid, error)`.
  virtual void writeEvent(std::string calendarId, CalendarEvent event,
                          std::function<void(std::string uid, std::string error)> done) = 0;
  virtual void hasEvent(std::string calendarId, std::string uid,
                        std::function<void(bool held, std::string error)> done) = 0;
  virtual void readEvents(
      std::string calendarId,
      std::function<void(std::vector<CalendarEvent> events, std::string error)> done) = 0;
  // Whether libical knows the zone `name` (by location or TZID).
  virtual bool knowsZone(const std::string& name) = 0;
};

}  // namespace pennalo::platform

// The module's one entry point: a new backend, not yet connected.
extern "C" pennalo::platform::CalendarBackend* pennalo_calendar_create_backend();
