#include "platform/calendar/eds_calendar.h"

#include <gio/gio.h>

#include <iostream>
#include <mutex>
#include <utility>

#include "async/completer.h"
#include "platform/calendar/calendar_backend.h"
#include "platform/modules/module_loader.h"
#include "utils/gobject_ptr.h"

namespace pennalo::platform {
namespace {

constexpr const char* kModuleName = "libpennalo_calendar.so";

// The registry's well-known name on the session bus (the protocol version
// of the libedataserver the module is built against).
constexpr const char* kRegistryBusName = "org.gnome.evolution.dataserver.Sources5";

using CreateBackend = CalendarBackend* (*)();

// The module's entry point, loaded once per process.
CreateBackend createBackend() {
  static std::once_flag once;
  static CreateBackend create = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    try {
      create = reinterpret_cast<CreateBackend>(
          loadModuleSymbol(kModuleName, "pennalo_calendar_create_backend"));
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (create == nullptr) throw CalendarError(failure);
  return create;
}

// ------------------------------------------------------------ async bridge

struct Ready {
  async::Completer<GObjectPtr<GAsyncResult>> done;
};

void onReady(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ready> ready(static_cast<Ready*>(data));
  ready->done.complete(GObjectPtr<GAsyncResult>::share(result));
}

// Starts a GIO-style operation (`start(callback, data)`, called before the
// first suspension) and yields its GAsyncResult for the matching _finish.
template <class Start>
async::Task<GObjectPtr<GAsyncResult>> whenReady(Start start) {
  auto* ready = new Ready;
  async::Completer<GObjectPtr<GAsyncResult>> done = ready->done;
  start(&onReady, static_cast<gpointer>(ready));
  co_return co_await done.wait();
}

// Takes over a GError: its message, and the error freed.
std::string takeMessage(GError* error) {
  std::string message = error != nullptr && error->message != nullptr ? error->message : "?";
  if (error != nullptr) g_error_free(error);
  return message;
}

// Whether some process owns `name` on the session bus now.
async::Task<bool> nameHasOwner(std::string name) {
  auto got = co_await whenReady([](GAsyncReadyCallback cb, gpointer data) {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, cb, data);
  });
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(got.get(), &error));
  if (!bus) {
    std::cout << "Kalender: keine Sitzung auf dem D-Bus: " << takeMessage(error) << std::endl;
    co_return false;
  }
  auto answered = co_await whenReady([&](GAsyncReadyCallback cb, gpointer data) {
    g_dbus_connection_call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, cb, data);
  });
  GVariant* reply = g_dbus_connection_call_finish(bus.get(), answered.get(), &error);
  if (reply == nullptr) {
    std::cout << "Kalender: " << takeMessage(error) << std::endl;
    co_return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  co_return owned != FALSE;
}

// A backend result: its value, or the reason it failed.
template <class T>
struct Outcome {
  T value;
  std::string error;
};

// The value of an outcome; a failure becomes a CalendarError.
template <class T>
T valueOf(Outcome<T> outcome) {
  if (!outcome.error.empty()) throw CalendarError(outcome.error);
  return std::move(outcome.value);
}

// A completer's callback for backend operations reporting (value, error).
template <class T>
std::function<void(T, std::string)> completing(async::Completer<Outcome<T>> completer) {
  return [completer](T value, std::string error) mutable {
    completer.complete(Outcome<T>{std::move(value), std::move(error)});
  };
}

}  // namespace

EdsCalendar::EdsCalendar() = default;
EdsCalendar::~EdsCalendar() = default;

bool EdsCalendar::moduleMapped() { return libraryMapped(kModuleName); }

std::shared_ptr<CalendarBackend> EdsCalendar::backend() {
  if (!backend_) backend_.reset(createBackend()());
  return backend_;
}

async::Task<bool> EdsCalendar::hasPermissions() {
  // Never connected: nothing to ask, and no reason to load the module.
  auto b = backend_;
  if (!b || !b->isConnected()) co_return false;
  co_return co_await nameHasOwner(kRegistryBusName);
}

async::Task<bool> EdsCalendar::requestPermissions() {
  std::shared_ptr<CalendarBackend> b;
  try {
    b = backend();
  } catch (const CalendarError& e) {
    std::cout << "Kalender: " << e.what() << std::endl;
    co_return false;
  }
  async::Completer<bool> connected;
  b->connect([connected](bool ok) mutable { connected.complete(ok); });
  if (!co_await connected.wait()) co_return false;
  co_return co_await nameHasOwner(kRegistryBusName);
}

async::Task<std::optional<std::vector<CalendarInfo>>> EdsCalendar::retrieveCalendars() {
  auto b = backend_;
  if (!b || !b->isConnected() || !co_await nameHasOwner(kRegistryBusName)) co_return std::nullopt;
  async::Completer<std::vector<CalendarInfo>> listed;
  b->listWritableCalendars(
      [listed](std::vector<CalendarInfo> calendars) mutable { listed.complete(calendars); });
  co_return co_await listed.wait();
}

async::Task<std::string> EdsCalendar::createCalendar(std::string name, std::string color,
                                                     std::string /*localAccountName*/) {
  // Local calendars of Evolution Data Server belong to no account; the
  // account name has no place to go.
  auto b = backend_;
  if (!b || !b->isConnected()) throw CalendarError("the calendar store is not connected");
  async::Completer<Outcome<std::string>> created;
  b->createCalendar(std::move(name), std::move(color), completing(created));
  co_return valueOf(co_await created.wait());
}

async::Task<std::string> EdsCalendar::createOrUpdateEvent(std::string calendarId,
                                                          CalendarEvent event) {
  auto b = backend_;
  if (!b || !b->isConnected()) throw CalendarError("the calendar store is not connected");
  async::Completer<Outcome<std::string>> written;
  b->writeEvent(std::move(calendarId), std::move(event), completing(written));
  co_return valueOf(co_await written.wait());
}

async::Task<bool> EdsCalendar::hasEvent(std::string calendarId, std::string uid) {
  auto b = backend_;
  if (!b || !b->isConnected()) throw CalendarError("the calendar store is not connected");
  async::Completer<Outcome<bool>> held;
  b->hasEvent(std::move(calendarId), std::move(uid), completing(held));
  co_return valueOf(co_await held.wait());
}

async::Task<std::vector<CalendarEvent>> EdsCalendar::retrieveEvents(std::string calendarId) {
  auto b = backend_;
  if (!b || !b->isConnected()) throw CalendarError("the calendar store is not connected");
  async::Completer<Outcome<std::vector<CalendarEvent>>> read;
  b->readEvents(std::move(calendarId), completing(read));
  co_return valueOf(co_await read.wait());
}

DeviceCalendar& deviceCalendar() {
  // Lives for the whole run; never destroyed, so no GObject is released
  // after the loop has gone.
  static EdsCalendar* calendar = new EdsCalendar();
  return *calendar;
}

std::string localTimeZoneName() {
  GTimeZone* local = g_time_zone_new_local();
  std::string name = g_time_zone_get_identifier(local);
  g_time_zone_unref(local);
  // GLib names the zone of TZ, else the one /etc/localtime points to; the
  // name is used when libical knows it.
  // One backend for the question, never connected; lives to process exit.
  static CalendarBackend* zones = nullptr;
  static std::once_flag once;
  try {
    std::call_once(once, [] { zones = createBackend()(); });
  } catch (const CalendarError&) {
    return "UTC";
  }
  return zones != nullptr && zones->knowsZone(name) ? name : "UTC";
}

}  // namespace pennalo::platform
