// EdsCalendar: DeviceCalendar on Evolution Data Server (libecal).
//
// "Permission" is whether the source registry answers on the session bus:
// requestPermissions() connects to it (D-Bus may start it), hasPermissions()
// is true while that connection's peer is still there. Calendars are the
// enabled event sources whose backend opens writable; new calendars are
// local ("On This Computer"). Clients to opened calendars are kept for the
// object's lifetime.
//
// Evolution Data Server itself lives in the module libpennalo_calendar.so
// (calendar_backend.h), loaded by the first requestPermissions() of the run:
// until then nothing of it is mapped, and hasPermissions() is false. A
// module that cannot be loaded counts as a store that cannot be reached.
//
// Lives on the loop; pending operations keep what they need alive, so the
// object may go while they run.
#pragma once

#include <memory>
#include <string>

#include "platform/calendar/device_calendar.h"

namespace pennalo::platform {

class CalendarBackend;

class EdsCalendar final : public DeviceCalendar {
 public:
  EdsCalendar();
  ~EdsCalendar() override;

  async::Task<bool> hasPermissions() override;
  async::Task<bool> requestPermissions() override;
  async::Task<std::optional<std::vector<CalendarInfo>>> retrieveCalendars() override;
  async::Task<std::string> createCalendar(std::string name, std::string color,
                                          std::string localAccountName) override;
  async::Task<std::string> createOrUpdateEvent(std::string calendarId,
                                               CalendarEvent event) override;
  async::Task<bool> hasEvent(std::string calendarId, std::string uid) override;
  async::Task<std::vector<CalendarEvent>> retrieveEvents(std::string calendarId) override;

  // Whether the calendar module is mapped into this process.
  static bool moduleMapped();

 private:
  // The module's backend, loaded by the first call. Throws CalendarError
  // when the module cannot be loaded.
  std::shared_ptr<CalendarBackend> backend();

  std::shared_ptr<CalendarBackend> backend_;
};

// The one calendar service of the app (created on first use, lives for the
// whole run).
DeviceCalendar& deviceCalendar();

}  // namespace pennalo::platform
