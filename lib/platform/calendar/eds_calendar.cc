#include "platform/calendar/eds_calendar.h"

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <cstdint>
#include <iostream>
#include <utility>

#include "async/completer.h"
#include "utils/gobject_ptr.h"

namespace pennalo::platform {

// The registry's well-known name on the session bus (the protocol version
// of the libedataserver this is built against).
constexpr const char* kRegistryBusName = "org.gnome.evolution.dataserver.Sources5";
// Seconds a calendar backend may take to come online when it is opened (a
// backend that never does, such as the birthday calendar without address
// books, is used as it is after that).
constexpr guint32 kConnectSeconds = 3;

struct EdsCalendar::Connection {
  GObjectPtr<ESourceRegistry> registry;
  std::map<std::string, GObjectPtr<ECalClient>> clients;
};

namespace {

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

[[noreturn]] void fail(const std::string& what, GError* error) {
  throw CalendarError(what + ": " + takeMessage(error));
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

// --------------------------------------------------------------- iCalendar

ICalTime* dateValue(const DateTime& day) {
  ICalTime* t = i_cal_time_new_null_time();
  i_cal_time_set_date(t, day.year(), day.month(), day.day());
  i_cal_time_set_is_date(t, TRUE);
  return t;
}

// A wall-clock time in `zone`, or, without a zone, the instant in UTC.
ICalTime* timeValue(const DateTime& at, ICalTimezone* zone) {
  if (zone == nullptr) {
    return i_cal_time_new_from_timet_with_zone(at.millisecondsSinceEpoch() / 1000, FALSE,
                                               i_cal_timezone_get_utc_timezone());
  }
  ICalTime* t = i_cal_time_new_null_time();
  i_cal_time_set_date(t, at.year(), at.month(), at.day());
  i_cal_time_set_time(t, at.hour(), at.minute(), at.second());
  i_cal_time_set_is_date(t, FALSE);
  i_cal_time_set_timezone(t, zone);
  return t;
}

// A zone libical knows by name (its built-in database), or null.
// A zone libical knows by its location ("Europe/Berlin") or by the TZID it
// writes for its built-in zones ("/freeassociation.sourceforge.net/...").
ICalTimezone* builtinZone(const std::string& name) {
  if (name.empty()) return nullptr;
  if (name == "UTC" || name == "Etc/UTC") return i_cal_timezone_get_utc_timezone();
  if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(name.c_str())) return zone;
  return i_cal_timezone_get_builtin_timezone_from_tzid(name.c_str());
}

// The location of a TZID ("Europe/Berlin"), or the TZID itself.
std::string zoneName(const char* tzid) {
  if (tzid == nullptr) return "";
  ICalTimezone* zone = builtinZone(tzid);
  const char* location = zone != nullptr ? i_cal_timezone_get_location(zone) : nullptr;
  return location != nullptr ? location : tzid;
}

GObjectPtr<ICalComponent> toComponent(const CalendarEvent& event, const std::string& uid,
                                      ICalTimezone* zone) {
  auto comp = GObjectPtr<ICalComponent>::adopt(i_cal_component_new_vevent());
  i_cal_component_set_uid(comp.get(), uid.c_str());
  i_cal_component_set_summary(comp.get(), event.title.c_str());
  ICalTime* stamp = i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone());
  i_cal_component_set_dtstamp(comp.get(), stamp);
  g_object_unref(stamp);

  ICalTime* start = nullptr;
  ICalTime* end = nullptr;
  if (event.allDay) {
    // iCalendar's end of a day-long event is the next day (exclusive).
    start = dateValue(event.start);
    end = dateValue(event.end.addCalendarDays(1));
  } else {
    start = timeValue(event.start, zone);
    end = timeValue(event.end, zone);
  }
  i_cal_component_set_dtstart(comp.get(), start);
  i_cal_component_set_dtend(comp.get(), end);
  g_object_unref(start);
  g_object_unref(end);

  ICalProperty* transp =
      i_cal_property_new_transp(event.busy ? I_CAL_TRANSP_OPAQUE : I_CAL_TRANSP_TRANSPARENT);
  i_cal_component_take_property(comp.get(), transp);
  return comp;
}

// A read-back time: an all-day date at local midnight, a timed value as its
// instant in the local view. `lastDay`: the value is an exclusive end date.
DateTime fromValue(ICalTime* t, const char* tzid, bool lastDay) {
  if (i_cal_time_is_date(t)) {
    DateTime day(i_cal_time_get_year(t), i_cal_time_get_month(t), i_cal_time_get_day(t));
    return lastDay ? day.addCalendarDays(-1) : day;
  }
  ICalTimezone* zone = i_cal_time_is_utc(t) ? i_cal_timezone_get_utc_timezone()
                                            : builtinZone(tzid != nullptr ? tzid : "");
  if (zone == nullptr) {
    // A floating time: the wall clock of this device.
    return DateTime(i_cal_time_get_year(t), i_cal_time_get_month(t), i_cal_time_get_day(t),
                    i_cal_time_get_hour(t), i_cal_time_get_minute(t), i_cal_time_get_second(t));
  }
  std::int64_t seconds = i_cal_time_as_timet_with_zone(t, zone);
  return DateTime::fromMillisecondsSinceEpoch(seconds * 1000);
}

CalendarEvent fromComponent(ECalComponent* comp) {
  CalendarEvent event;
  if (const char* uid = e_cal_component_get_uid(comp)) event.uid = uid;
  if (ECalComponentText* summary = e_cal_component_get_summary(comp)) {
    if (const char* value = e_cal_component_text_get_value(summary)) event.title = value;
    e_cal_component_text_free(summary);
  }
  if (ECalComponentDateTime* start = e_cal_component_get_dtstart(comp)) {
    ICalTime* value = e_cal_component_datetime_get_value(start);
    const char* tzid = e_cal_component_datetime_get_tzid(start);
    event.allDay = i_cal_time_is_date(value);
    event.start = fromValue(value, tzid, false);
    event.timeZone = tzid != nullptr ? zoneName(tzid) : (i_cal_time_is_utc(value) ? "UTC" : "");
    e_cal_component_datetime_free(start);
  }
  event.end = event.start;
  if (ECalComponentDateTime* end = e_cal_component_get_dtend(comp)) {
    event.end = fromValue(e_cal_component_datetime_get_value(end),
                          e_cal_component_datetime_get_tzid(end), event.allDay);
    e_cal_component_datetime_free(end);
  }
  event.busy = e_cal_component_get_transparency(comp) != E_CAL_COMPONENT_TRANSP_TRANSPARENT;
  return event;
}

// ----------------------------------------------------------------- clients

async::Task<GObjectPtr<ECalClient>> clientFor(std::shared_ptr<EdsCalendar::Connection> c,
                                              std::string calendarId) {
  auto known = c->clients.find(calendarId);
  if (known != c->clients.end()) co_return known->second;
  if (!c->registry) throw CalendarError("the calendar store is not connected");
  auto source = GObjectPtr<ESource>::adopt(
      e_source_registry_ref_source(c->registry.get(), calendarId.c_str()));
  if (!source) throw CalendarError("no calendar " + calendarId);
  auto connected = co_await whenReady([&](GAsyncReadyCallback cb, gpointer data) {
    e_cal_client_connect(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kConnectSeconds, nullptr,
                         cb, data);
  });
  GError* error = nullptr;
  EClient* client = e_cal_client_connect_finish(connected.get(), &error);
  if (client == nullptr) fail("opening calendar " + calendarId, error);
  auto result = GObjectPtr<ECalClient>::adopt(E_CAL_CLIENT(client));
  c->clients[calendarId] = result;
  co_return result;
}

// Whether `client` holds an event with `uid`; other failures throw.
async::Task<bool> holdsEvent(GObjectPtr<ECalClient> client, std::string uid) {
  auto got = co_await whenReady([&](GAsyncReadyCallback cb, gpointer data) {
    e_cal_client_get_object(client.get(), uid.c_str(), nullptr, nullptr, cb, data);
  });
  ICalComponent* comp = nullptr;
  GError* error = nullptr;
  if (e_cal_client_get_object_finish(client.get(), got.get(), &comp, &error)) {
    g_object_unref(comp);
    co_return true;
  }
  if (g_error_matches(error, E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)) {
    g_error_free(error);
    co_return false;
  }
  fail("looking up event " + uid, error);
}

}  // namespace

// --------------------------------------------------------------- EdsCalendar

EdsCalendar::EdsCalendar() : connection_(std::make_shared<Connection>()) {}
EdsCalendar::~EdsCalendar() = default;

async::Task<bool> EdsCalendar::hasPermissions() {
  auto c = connection_;
  if (!c->registry) co_return false;
  co_return co_await nameHasOwner(kRegistryBusName);
}

async::Task<bool> EdsCalendar::requestPermissions() {
  auto c = connection_;
  c->clients.clear();
  c->registry = {};
  auto made = co_await whenReady(
      [](GAsyncReadyCallback cb, gpointer data) { e_source_registry_new(nullptr, cb, data); });
  GError* error = nullptr;
  ESourceRegistry* registry = e_source_registry_new_finish(made.get(), &error);
  if (registry == nullptr) {
    std::cout << "Kalender: Quellenverzeichnis nicht erreichbar: " << takeMessage(error)
              << std::endl;
    co_return false;
  }
  c->registry = GObjectPtr<ESourceRegistry>::adopt(registry);
  co_return co_await nameHasOwner(kRegistryBusName);
}

async::Task<std::optional<std::vector<CalendarInfo>>> EdsCalendar::retrieveCalendars() {
  auto c = connection_;
  if (!c->registry || !co_await nameHasOwner(kRegistryBusName)) co_return std::nullopt;
  GList* sources = e_source_registry_list_enabled(c->registry.get(), E_SOURCE_EXTENSION_CALENDAR);
  std::vector<GObjectPtr<ESource>> kept;
  for (GList* l = sources; l != nullptr; l = l->next)
    kept.push_back(GObjectPtr<ESource>::adopt(E_SOURCE(l->data)));
  g_list_free(sources);

  std::vector<CalendarInfo> calendars;
  for (const auto& source : kept) {
    CalendarInfo info;
    info.id = e_source_get_uid(source.get());
    if (const char* name = e_source_get_display_name(source.get())) info.name = name;
    auto* selectable =
        E_SOURCE_SELECTABLE(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR));
    if (const char* color = e_source_selectable_get_color(selectable)) info.color = color;
    try {
      auto client = co_await clientFor(c, info.id);
      if (e_client_is_readonly(E_CLIENT(client.get()))) continue;
    } catch (const CalendarError& e) {
      // A calendar whose backend does not open takes no events.
      std::cout << "Kalender: " << e.what() << std::endl;
      continue;
    }
    calendars.push_back(std::move(info));
  }
  co_return calendars;
}

async::Task<std::string> EdsCalendar::createCalendar(std::string name, std::string color,
                                                     std::string /*localAccountName*/) {
  // Local calendars of Evolution Data Server belong to no account; the
  // account name has no place to go.
  auto c = connection_;
  if (!c->registry) throw CalendarError("the calendar store is not connected");
  GError* error = nullptr;
  auto source = GObjectPtr<ESource>::adopt(e_source_new(nullptr, nullptr, &error));
  if (!source) fail("creating a calendar", error);
  e_source_set_parent(source.get(), "local-stub");
  e_source_set_display_name(source.get(), name.c_str());
  auto* extension = e_source_get_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR);
  e_source_backend_set_backend_name(E_SOURCE_BACKEND(extension), "local");
  e_source_selectable_set_color(E_SOURCE_SELECTABLE(extension), color.c_str());
  auto committed = co_await whenReady([&](GAsyncReadyCallback cb, gpointer data) {
    e_source_registry_commit_source(c->registry.get(), source.get(), nullptr, cb, data);
  });
  if (!e_source_registry_commit_source_finish(c->registry.get(), committed.get(), &error))
    fail("creating calendar " + name, error);
  co_return std::string(e_source_get_uid(source.get()));
}

async::Task<std::string> EdsCalendar::createOrUpdateEvent(std::string calendarId,
                                                          CalendarEvent event) {
  auto c = connection_;
  auto client = co_await clientFor(c, calendarId);
  if (e_client_is_readonly(E_CLIENT(client.get())))
    throw CalendarError("calendar " + calendarId + " is read-only");

  std::string uid = event.uid;
  if (uid.empty()) {
    gchar* made = e_util_generate_uid();
    uid = made;
    g_free(made);
  }
  ICalTimezone* zone = event.allDay ? nullptr : builtinZone(event.timeZone);
  GError* error = nullptr;
  if (zone != nullptr && zone != i_cal_timezone_get_utc_timezone()) {
    // The calendar learns the zone before an event refers to it.
    auto added = co_await whenReady([&](GAsyncReadyCallback cb, gpointer data) {
      e_cal_client_add_timezone(client.get(), zone, nullptr, cb, data);
    });
    if (!e_cal_client_add_timezone_finish(client.get(), added.get(), &error))
      fail("adding time zone " + event.timeZone, error);
  }
  auto comp = toComponent(event, uid, zone);

  if (co_await holdsEvent(client, uid)) {
    auto modified = co_await whenReady([&](GAsyncReadyCallback cb, gpointer data) {
      e_cal_client_modify_object(client.get(), comp.get(), E_CAL_OBJ_MOD_ALL,
                                 E_CAL_OPERATION_FLAG_NONE, nullptr, cb, data);
    });
    if (!e_cal_client_modify_object_finish(client.get(), modified.get(), &error))
      fail("updating event " + uid, error);
    co_return uid;
  }
  auto created = co_await whenReady([&](GAsyncReadyCallback cb, gpointer data) {
    e_cal_client_create_object(client.get(), comp.get(), E_CAL_OPERATION_FLAG_NONE, nullptr, cb,
                               data);
  });
  gchar* createdUid = nullptr;
  if (!e_cal_client_create_object_finish(client.get(), created.get(), &createdUid, &error))
    fail("writing event " + uid, error);
  if (createdUid != nullptr) {
    uid = createdUid;
    g_free(createdUid);
  }
  co_return uid;
}

async::Task<bool> EdsCalendar::hasEvent(std::string calendarId, std::string uid) {
  auto client = co_await clientFor(connection_, calendarId);
  co_return co_await holdsEvent(client, uid);
}

async::Task<std::vector<CalendarEvent>> EdsCalendar::retrieveEvents(std::string calendarId) {
  auto client = co_await clientFor(connection_, calendarId);
  auto listed = co_await whenReady([&](GAsyncReadyCallback cb, gpointer data) {
    e_cal_client_get_object_list_as_comps(client.get(), "#t", nullptr, cb, data);
  });
  GSList* comps = nullptr;
  GError* error = nullptr;
  if (!e_cal_client_get_object_list_as_comps_finish(client.get(), listed.get(), &comps, &error))
    fail("reading calendar " + calendarId, error);
  std::vector<CalendarEvent> events;
  for (GSList* l = comps; l != nullptr; l = l->next)
    events.push_back(fromComponent(E_CAL_COMPONENT(l->data)));
  g_slist_free_full(comps, g_object_unref);
  co_return events;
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
  // GLib names the zone of TZ, else the one /etc/localtime points to.
  return builtinZone(name) != nullptr ? name : "UTC";
}

}  // namespace pennalo::platform
