// The calendar module (libpennalo_calendar.so): Evolution Data Server behind
// the CalendarBackend interface of calendar_backend.h. Loaded by
// platform::EdsCalendar the first time the calendar store is asked for.
//
// Calendars are the enabled event sources whose backend opens writable; new
// calendars are local ("On This Computer"). Clients to opened calendars are
// kept until the next connect().
#include <gmodule.h>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <utility>

#include "platform/calendar/calendar_backend.h"
#include "utils/gobject_ptr.h"

namespace pennalo::platform {
namespace {

// Seconds a calendar backend may take to come online when it is opened (a
// backend that never does, such as the birthday calendar without address
// books, is used as it is after that).
constexpr guint32 kConnectSeconds = 3;

// This is the shared state of one backend: the registry, which is null until a connect succeeds,
// and one client for each calendar id opened since the last connect. It is held through a
// shared_ptr, so pending callbacks keep it alive after the backend is destroyed.
struct Connection {
  GObjectPtr<ESourceRegistry> registry;
  std::map<std::string, GObjectPtr<ECalClient>> clients;
};
using ConnectionPtr = std::shared_ptr<Connection>;

// ------------------------------------------------------------ async bridge

using Ready = std::function<void(GAsyncResult*)>;

// GIO's C callback lands here. `data` is the heap Ready that whenReady allocated, and the
// unique_ptr deletes it once the continuation has run.
void onReady(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ready> ready(static_cast<Ready*>(data));
  (*ready)(result);
}

// Starts a GIO-style operation (`start(callback, data)`); `then` gets its
// GAsyncResult for the matching _finish.
template <class Start>
void whenReady(Start start, Ready then) {
  // The Ready allocated here is owned by onReady from then on, so `start` must pass `data`
  // unchanged to the GIO call. `start` runs before whenReady returns, which keeps the [&] captures
  // in the callers valid.
  start(&onReady, static_cast<gpointer>(new Ready(std::move(then))));
}

// Takes over a GError: its message, and the error freed.
std::string takeMessage(GError* error) {
  // A failure without a GError, or one without a message, yields "?" rather than an empty string.
  // This matters because callers read an empty error as success.
  std::string message = error != nullptr && error->message != nullptr ? error->message : "?";
  if (error != nullptr) g_error_free(error);
  return message;
}

// For example, failure("opening calendar X", err) gives "opening calendar X: " followed by the
// GError's message. The result is never empty, so callers always treat it as a failure.
std::string failure(const std::string& what, GError* error) {
  return what + ": " + takeMessage(error);
}

// --------------------------------------------------------------- iCalendar

ICalTime* dateValue(const DateTime& day) {
  // This is a DATE value: year, month and day only, with no time or zone, as all-day events use.
  ICalTime* t = i_cal_time_new_null_time();
  i_cal_time_set_date(t, day.year(), day.month(), day.day());
  i_cal_time_set_is_date(t, TRUE);
  return t;
}

// A wall-clock time in `zone`, or, without a zone, the instant in UTC.
ICalTime* timeValue(const DateTime& at, ICalTimezone* zone) {
  // Without a zone, the epoch milliseconds are divided down to whole seconds and written as a UTC
  // instant; 1500 ms becomes 1 s.
  if (zone == nullptr) {
    return i_cal_time_new_from_timet_with_zone(at.millisecondsSinceEpoch() / 1000, FALSE,
                                               i_cal_timezone_get_utc_timezone());
  }
  // With a zone, the calendar fields are copied as they stand, so the event keeps its wall-clock
  // time in that zone whatever the device's own zone is.
  ICalTime* t = i_cal_time_new_null_time();
  i_cal_time_set_date(t, at.year(), at.month(), at.day());
  i_cal_time_set_time(t, at.hour(), at.minute(), at.second());
  i_cal_time_set_is_date(t, FALSE);
  i_cal_time_set_timezone(t, zone);
  return t;
}

// A zone libical knows by its location ("Europe/Berlin") or by the TZID it
// writes for its built-in zones ("/freeassociation.sourceforge.net/..."),
// or null.
ICalTimezone* builtinZone(const std::string& name) {
  // An empty name means no zone, so timed events fall back to a UTC instant in timeValue.
  if (name.empty()) return nullptr;
  // Both UTC spellings map to libical's own UTC zone. writeEvent compares against that pointer to
  // skip adding a zone.
  if (name == "UTC" || name == "Etc/UTC") return i_cal_timezone_get_utc_timezone();
  if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(name.c_str())) return zone;
  // The location lookup comes first and the TZID lookup second; the result is null when neither
  // matches.
  return i_cal_timezone_get_builtin_timezone_from_tzid(name.c_str());
}

// The location of a TZID ("Europe/Berlin"), or the TZID itself.
std::string zoneName(const char* tzid) {
  // A null TZID gives an empty name. An unknown TZID is passed back unchanged.
  if (tzid == nullptr) return "";
  ICalTimezone* zone = builtinZone(tzid);
  const char* location = zone != nullptr ? i_cal_timezone_get_location(zone) : nullptr;
  return location != nullptr ? location : tzid;
}

// Builds a VEVENT from the `uid` argument rather than event.uid, which may be empty, adding the
// summary, a DTSTAMP of now in UTC, the start and end, and TRANSP.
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
    // For example, an event covering 3 to 5 May is written with DTSTART 3 May and DTEND 6 May.
    end = dateValue(event.end.addCalendarDays(1));
  } else {
    start = timeValue(event.start, zone);
    end = timeValue(event.end, zone);
  }
  i_cal_component_set_dtstart(comp.get(), start);
  i_cal_component_set_dtend(comp.get(), end);
  g_object_unref(start);
  g_object_unref(end);

  // Busy maps to OPAQUE and free time to TRANSPARENT. take_property hands `transp` to the
  // component, so it is not unreffed here.
  ICalProperty* transp =
      i_cal_property_new_transp(event.busy ? I_CAL_TRANSP_OPAQUE : I_CAL_TRANSP_TRANSPARENT);
  i_cal_component_take_property(comp.get(), transp);
  return comp;
}

// A read-back time: an all-day date at local midnight, a timed value as its
// instant in the local view. `lastDay`: the value is an exclusive end date.
DateTime fromValue(ICalTime* t, const char* tzid, bool lastDay) {
  // For a DATE value with lastDay set, DTEND 6 May gives 5 May, which undoes the extra day that
  // toComponent writes.
  if (i_cal_time_is_date(t)) {
    DateTime day(i_cal_time_get_year(t), i_cal_time_get_month(t), i_cal_time_get_day(t));
    return lastDay ? day.addCalendarDays(-1) : day;
  }
  // A UTC value uses the UTC zone. Otherwise the TZID must name a built-in zone, or the time is
  // treated as floating.
  ICalTimezone* zone = i_cal_time_is_utc(t) ? i_cal_timezone_get_utc_timezone()
                                            : builtinZone(tzid != nullptr ? tzid : "");
  if (zone == nullptr) {
    // A floating time: the wall clock of this device.
    return DateTime(i_cal_time_get_year(t), i_cal_time_get_month(t), i_cal_time_get_day(t),
                    i_cal_time_get_hour(t), i_cal_time_get_minute(t), i_cal_time_get_second(t));
  }
  // The value is turned into epoch seconds in its zone and then into milliseconds, so the result
  // is the same instant seen in the process's local view.
  std::int64_t seconds = i_cal_time_as_timet_with_zone(t, zone);
  return DateTime::fromMillisecondsSinceEpoch(seconds * 1000);
}

// Reads one event back. Each getter's result is freed after its fields have been copied into the
// event.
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
    // The zone becomes the TZID's location name, or "UTC" for a UTC value without a TZID, or empty
    // for floating and date values.
    event.timeZone = tzid != nullptr ? zoneName(tzid) : (i_cal_time_is_utc(value) ? "UTC" : "");
    e_cal_component_datetime_free(start);
  }
  // Without a DTEND, the event ends where it starts.
  event.end = event.start;
  if (ECalComponentDateTime* end = e_cal_component_get_dtend(comp)) {
    // allDay, taken from DTSTART, decides whether the end date is read as exclusive and moved back
    // one day.
    event.end = fromValue(e_cal_component_datetime_get_value(end),
                          e_cal_component_datetime_get_tzid(end), event.allDay);
    e_cal_component_datetime_free(end);
  }
  // Anything but an explicit TRANSPARENT counts as busy, which matches CalendarEvent's default.
  event.busy = e_cal_component_get_transparency(comp) != E_CAL_COMPONENT_TRANSP_TRANSPARENT;
  return event;
}

// ----------------------------------------------------------------- clients

using ClientDone = std::function<void(GObjectPtr<ECalClient> client, std::string error)>;

// Yields the cached client for a calendar id, or opens one. A client is cached only when opening
// succeeds, so a calendar that failed to open is tried again on the next call.
void clientFor(ConnectionPtr c, const std::string& calendarId, ClientDone done) {
  auto known = c->clients.find(calendarId);
  // A cached client is handed to `done` before clientFor returns, with no trip through the loop.
  if (known != c->clients.end()) return done(known->second, "");
  if (!c->registry) return done({}, "the calendar store is not connected");
  auto source = GObjectPtr<ESource>::adopt(
      e_source_registry_ref_source(c->registry.get(), calendarId.c_str()));
  // The registry holds no source with that UID, for example a calendar that has been removed.
  if (!source) return done({}, "no calendar " + calendarId);
  whenReady(
      [&](GAsyncReadyCallback cb, gpointer data) {
        e_cal_client_connect(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kConnectSeconds,
                             nullptr, cb, data);
      },
      [c, calendarId, source, done = std::move(done)](GAsyncResult* connected) {
        GError* error = nullptr;
        EClient* client = e_cal_client_connect_finish(connected, &error);
        if (client == nullptr) return done({}, failure("opening calendar " + calendarId, error));
        auto result = GObjectPtr<ECalClient>::adopt(E_CAL_CLIENT(client));
        // The client is cached under its id, so later calls for this calendar skip the connect.
        c->clients[calendarId] = result;
        done(result, "");
      });
}

// Whether `client` holds an event with `uid`; other failures are errors.
void holdsEvent(GObjectPtr<ECalClient> client, const std::string& uid,
                std::function<void(bool, std::string)> done) {
  // The component fetched here only shows that the event exists; it is unreffed straight away.
  whenReady(
      [&](GAsyncReadyCallback cb, gpointer data) {
        e_cal_client_get_object(client.get(), uid.c_str(), nullptr, nullptr, cb, data);
      },
      [client, uid, done = std::move(done)](GAsyncResult* got) {
        ICalComponent* comp = nullptr;
        GError* error = nullptr;
        if (e_cal_client_get_object_finish(client.get(), got, &comp, &error)) {
          g_object_unref(comp);
          return done(true, "");
        }
        // Only OBJECT_NOT_FOUND counts as a plain "no". Any other error, such as the store having
        // gone, is reported, so callers don't take it for an absent event.
        if (g_error_matches(error, E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)) {
          g_error_free(error);
          return done(false, "");
        }
        done(false, failure("looking up event " + uid, error));
      });
}

using UidDone = std::function<void(std::string uid, std::string error)>;

// Replaces the event `uid` when the calendar holds it, else creates it.
void store(GObjectPtr<ECalClient> client, GObjectPtr<ICalComponent> comp, std::string uid,
           UidDone done) {
  // The existence check runs first, and its answer decides between modify and create; the check
  // and the write are separate requests to the store.
  holdsEvent(client, uid, [client, comp, uid, done](bool held, std::string error) {
    if (!error.empty()) return done("", error);
    // If the event is held, it is modified in place. The return keeps the create branch below from
    // also running.
    if (held) {
      return whenReady(
          [&](GAsyncReadyCallback cb, gpointer data) {
            e_cal_client_modify_object(client.get(), comp.get(), E_CAL_OBJ_MOD_ALL,
                                       E_CAL_OPERATION_FLAG_NONE, nullptr, cb, data);
          },
          [client, uid, done](GAsyncResult* modified) {
            GError* error = nullptr;
            if (!e_cal_client_modify_object_finish(client.get(), modified, &error))
              return done("", failure("updating event " + uid, error));
            done(uid, "");
          });
    }
    whenReady(
        [&](GAsyncReadyCallback cb, gpointer data) {
          e_cal_client_create_object(client.get(), comp.get(), E_CAL_OPERATION_FLAG_NONE, nullptr,
                                     cb, data);
        },
        [client, uid, done](GAsyncResult* created) {
          gchar* createdUid = nullptr;
          GError* error = nullptr;
          if (!e_cal_client_create_object_finish(client.get(), created, &createdUid, &error))
            return done("", failure("writing event " + uid, error));
          // The UID the store hands back takes priority; the requested UID is kept only when none
          // comes back.
          std::string result = uid;
          if (createdUid != nullptr) {
            result = createdUid;
            g_free(createdUid);
          }
          done(result, "");
        });
  });
}

// --------------------------------------------------------------- the backend

class EdsBackend final : public CalendarBackend {
 public:
  // Resets the shared Connection before asking for a new registry, so until the answer arrives,
  // isConnected() is false and clientFor fails with "not connected". Operations already running
  // see the same reset, because the Connection object is reused.
  void connect(std::function<void(bool)> done) override {
    auto c = connection_;
    c->clients.clear();
    c->registry = {};
    whenReady(
        [](GAsyncReadyCallback cb, gpointer data) { e_source_registry_new(nullptr, cb, data); },
        [c, done = std::move(done)](GAsyncResult* made) {
          GError* error = nullptr;
          ESourceRegistry* registry = e_source_registry_new_finish(made, &error);
          if (registry == nullptr) {
            std::cout << "Kalender: Quellenverzeichnis nicht erreichbar: " << takeMessage(error)
                      << std::endl;
            return done(false);
          }
          // adopt takes over the reference that _finish returned.
          c->registry = GObjectPtr<ESourceRegistry>::adopt(registry);
          done(true);
        });
  }

  // True only after a connect has succeeded, and only until the next connect begins.
  bool isConnected() const override { return static_cast<bool>(connection_->registry); }

  // Collects the enabled calendar sources, then opens each one in turn through clientFor and keeps
  // those whose client is not read-only. Without a registry there are no candidates, so `done`
  // runs at once with an empty list.
  void listWritableCalendars(std::function<void(std::vector<CalendarInfo>)> done) override {
    struct Listing {
      ConnectionPtr c;
      std::vector<CalendarInfo> candidates;
      std::vector<CalendarInfo> writable;
      std::size_t next = 0;
      std::function<void(std::vector<CalendarInfo>)> done;
    };
    // The state is shared so that it outlives this call while the clients open one after another.
    auto listing = std::make_shared<Listing>();
    listing->c = connection_;
    listing->done = std::move(done);
    if (connection_->registry) {
      GList* sources =
          e_source_registry_list_enabled(connection_->registry.get(), E_SOURCE_EXTENSION_CALENDAR);
      for (GList* l = sources; l != nullptr; l = l->next) {
        // adopt takes over each list entry's reference, which is why the list itself is freed
        // below with g_list_free alone.
        auto source = GObjectPtr<ESource>::adopt(E_SOURCE(l->data));
        CalendarInfo info;
        info.id = e_source_get_uid(source.get());
        if (const char* name = e_source_get_display_name(source.get())) info.name = name;
        auto* selectable =
            E_SOURCE_SELECTABLE(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR));
        if (const char* color = e_source_selectable_get_color(selectable)) info.color = color;
        listing->candidates.push_back(std::move(info));
      }
      g_list_free(sources);
    }
    // One calendar after the other, as they are listed.
    auto step = std::make_shared<std::function<void()>>();
    *step = [listing, step]() {
      // Once every candidate is tried, `done` and the result are moved out before the call, so
      // clearing `step` can release the closure that refers to itself.
      if (listing->next == listing->candidates.size()) {
        auto done = std::move(listing->done);
        auto writable = std::move(listing->writable);
        *step = nullptr;  // ends the cycle step -> itself
        return done(std::move(writable));
      }
      // The entry is copied, because the callback below keeps its own `info` after this step
      // returns.
      CalendarInfo info = listing->candidates[listing->next++];
      // For a cached client this callback runs at once, so the next step nests one call deeper for
      // each cached calendar. Otherwise the next step starts from the loop.
      clientFor(listing->c, info.id,
                [listing, step, info](GObjectPtr<ECalClient> client, std::string error) {
                  // An open error is logged and not passed on; that calendar is simply left out of
                  // the list.
                  if (!error.empty()) {
                    // A calendar whose backend does not open takes no events.
                    std::cout << "Kalender: " << error << std::endl;
                  } else if (!e_client_is_readonly(E_CLIENT(client.get()))) {
                    listing->writable.push_back(info);
                  }
                  (*step)();
                });
    };
    (*step)();
  }

  // Makes a new source under "local-stub" with the "local" backend and the given name and colour,
  // then commits it to the registry. `done` receives the committed source's UID.
  void createCalendar(std::string name, std::string color, UidDone done) override {
    // Local calendars of Evolution Data Server belong to no account.
    auto c = connection_;
    if (!c->registry) return done("", "the calendar store is not connected");
    GError* error = nullptr;
    auto source = GObjectPtr<ESource>::adopt(e_source_new(nullptr, nullptr, &error));
    // A failure here reports through `done` at once, before anything has been started.
    if (!source) return done("", failure("creating a calendar", error));
    e_source_set_parent(source.get(), "local-stub");
    e_source_set_display_name(source.get(), name.c_str());
    auto* extension = e_source_get_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR);
    e_source_backend_set_backend_name(E_SOURCE_BACKEND(extension), "local");
    e_source_selectable_set_color(E_SOURCE_SELECTABLE(extension), color.c_str());
    // The callback captures `c` and `source` by value, which keeps the registry and the source
    // alive until the commit finishes.
    whenReady(
        [&](GAsyncReadyCallback cb, gpointer data) {
          e_source_registry_commit_source(c->registry.get(), source.get(), nullptr, cb, data);
        },
        [c, source, name, done = std::move(done)](GAsyncResult* committed) {
          GError* error = nullptr;
          if (!e_source_registry_commit_source_finish(c->registry.get(), committed, &error))
            return done("", failure("creating calendar " + name, error));
          // This UID is the calendar id that clientFor and writeEvent later take.
          done(e_source_get_uid(source.get()), "");
        });
  }

  // Opens the client, refuses read-only calendars, fills in a UID when event.uid is empty, builds
  // the component and stores it. When the event names a zone other than UTC, that zone is added to
  // the calendar first.
  void writeEvent(std::string calendarId, CalendarEvent event, UidDone done) override {
    clientFor(connection_, calendarId,
              [calendarId, event, done = std::move(done)](GObjectPtr<ECalClient> client,
                                                          std::string error) {
                if (!error.empty()) return done("", error);
                if (e_client_is_readonly(E_CLIENT(client.get())))
                  return done("", "calendar " + calendarId + " is read-only");
                std::string uid = event.uid;
                if (uid.empty()) {
                  // e_util_generate_uid returns a fresh id, which is copied into `uid` and then
                  // freed.
                  gchar* made = e_util_generate_uid();
                  uid = made;
                  g_free(made);
                }
                // All-day events carry dates only, so no zone is looked up for them. An unknown
                // zone name makes the times of a timed event UTC instants.
                ICalTimezone* zone = event.allDay ? nullptr : builtinZone(event.timeZone);
                auto comp = toComponent(event, uid, zone);
                // UTC and zoneless components refer to no other time zone, so the add-timezone
                // step is skipped.
                if (zone == nullptr || zone == i_cal_timezone_get_utc_timezone())
                  return store(client, comp, uid, done);
                // The calendar learns the zone before an event refers to it.
                whenReady(
                    [&](GAsyncReadyCallback cb, gpointer data) {
                      e_cal_client_add_timezone(client.get(), zone, nullptr, cb, data);
                    },
                    [client, comp, uid, zoneName = event.timeZone, done](GAsyncResult* added) {
                      GError* error = nullptr;
                      // A failed zone add ends the write before anything has been stored.
                      if (!e_cal_client_add_timezone_finish(client.get(), added, &error))
                        return done("", failure("adding time zone " + zoneName, error));
                      store(client, comp, uid, done);
                    });
              });
  }

  void hasEvent(std::string calendarId, std::string uid,
                std::function<void(bool, std::string)> done) override {
    clientFor(connection_, calendarId,
              [uid, done = std::move(done)](GObjectPtr<ECalClient> client, std::string error) {
                // A client that could not be opened comes back as (false, error), the same shape
                // as a failed lookup.
                if (!error.empty()) return done(false, error);
                holdsEvent(client, uid, done);
              });
  }

  void readEvents(std::string calendarId,
                  std::function<void(std::vector<CalendarEvent>, std::string)> done) override {
    clientFor(
        connection_, calendarId,
        [calendarId, done = std::move(done)](GObjectPtr<ECalClient> client, std::string error) {
          if (!error.empty()) return done({}, error);
          whenReady(
              [&](GAsyncReadyCallback cb, gpointer data) {
                // "#t" is the query expression that matches every object in the calendar.
                e_cal_client_get_object_list_as_comps(client.get(), "#t", nullptr, cb, data);
              },
              [client, calendarId, done](GAsyncResult* listed) {
                GSList* comps = nullptr;
                GError* error = nullptr;
                if (!e_cal_client_get_object_list_as_comps_finish(client.get(), listed, &comps,
                                                                  &error))
                  return done({}, failure("reading calendar " + calendarId, error));
                std::vector<CalendarEvent> events;
                for (GSList* l = comps; l != nullptr; l = l->next)
                  events.push_back(fromComponent(E_CAL_COMPONENT(l->data)));
                // The list and its component references are freed only after every component has
                // been converted.
                g_slist_free_full(comps, g_object_unref);
                done(std::move(events), "");
              });
        });
  }

  // This is the same lookup writeEvent uses, so true here means timed events in this zone keep it
  // rather than falling back to UTC.
  bool knowsZone(const std::string& name) override { return builtinZone(name) != nullptr; }

 private:
  // Created together with the backend and never replaced; connect() resets only its fields.
  ConnectionPtr connection_ = std::make_shared<Connection>();
};

}  // namespace
}  // namespace pennalo::platform

// Returns a new heap backend with an empty Connection; connect must succeed before any calendar
// can be opened.
extern "C" G_MODULE_EXPORT pennalo::platform::CalendarBackend* pennalo_calendar_create_backend() {
  return new pennalo::platform::EdsBackend();
}
