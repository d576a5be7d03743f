/*
 * Runs a private session bus through GTestDBus with python3-dbusmock's notification daemon on it,
 * and drives and reads that mock through its org.freedesktop.DBus.Mock control interface. callMock
 * carries every control call. forEachCall uses it to walk GetMethodCalls replies, which
 * notifyCalls and GtkNotificationService::added turn into plain structs. Alongside that record,
 * NotificationBus keeps a live Notify count from MethodCalled signals, and clearCalls resets both
 * together. GtkNotificationService starts a second dbusmock owning org.gtk.Notifications on
 * whatever session bus is current. Its constructor and destructor each wait for that name to
 * appear or to vanish.
 */
#include "notification_bus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "isolated_environment.h"

namespace pennalo::testing {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Each call returns its own reference to the session connection, which callers unref; on error it
// returns null.
GDBusConnection* sessionBus() { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }

constexpr const char* kGtkName = "org.gtk.Notifications";
constexpr const char* kGtkPath = "/org/gtk/Notifications";

// Calls a method of dbusmock's control interface with a 5000 ms timeout. It returns the reply,
// which the caller unrefs, or null after recording a test failure. A floating `args` is consumed
// by the call.
GVariant* callMock(const char* method, GVariant* args, const char* name = kName,
                   const char* path = kPath) {
  GDBusConnection* bus = sessionBus();
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name, path, "org.freedesktop.DBus.Mock", method, args,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << "dbusmock " << method << ": " << error->message;
    g_error_free(error);
  }
  g_object_unref(bus);
  return reply;
}

// Runs `each` with the arguments of every recorded call of `method` on the
// mock (each argument unboxed from its variant; the callee keeps none).
void forEachCall(const char* method, const char* name, const char* path,
                 const std::function<void(const std::function<GVariant*(gsize)>&)>& each) {
  // Each recorded call is a timestamp followed by its arguments as an array of variants, so child
  // 1 of a call is that array.
  GVariant* reply = callMock("GetMethodCalls", g_variant_new("(s)", method), name, path);
  if (reply == nullptr) return;
  GVariant* list = g_variant_get_child_value(reply, 0);
  for (gsize i = 0; i < g_variant_n_children(list); ++i) {
    GVariant* call = g_variant_get_child_value(list, i);
    GVariant* args = g_variant_get_child_value(call, 1);
    std::vector<GVariant*> taken;
    // Every unboxed argument is kept in `taken` until `each` returns, so strings borrowed from it
    // stay valid while the callback copies them.
    each([&](gsize n) {
      GVariant* boxed = g_variant_get_child_value(args, n);
      GVariant* inner = g_variant_get_variant(boxed);
      g_variant_unref(boxed);
      taken.push_back(inner);
      return inner;
    });
    for (GVariant* v : taken) g_variant_unref(v);
    g_variant_unref(args);
    g_variant_unref(call);
  }
  g_variant_unref(list);
  g_variant_unref(reply);
}

}  // namespace

NotificationBus::NotificationBus() {
  // g_test_dbus_up points DBUS_SESSION_BUS_ADDRESS at the new bus, so every later sessionBus()
  // call reaches it.
  bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus_);
  connection_ = sessionBus();
  // Subscribes before the daemon starts so that no MethodCalled signal is missed. Only Notify is
  // counted, letting notifyCount rise as calls arrive without polling the daemon.
  subscription_ = g_dbus_connection_signal_subscribe(
      connection_, nullptr, "org.freedesktop.DBus.Mock", "MethodCalled", kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
         gpointer self) {
        const char* method = nullptr;
        g_variant_get_child(params, 0, "&s", &method);
        if (g_strcmp0(method, "Notify") == 0) ++static_cast<NotificationBus*>(self)->notifyCount_;
      },
      this, nullptr);
  // The watch is set up before the spawn so that the name appearing is seen; its callback sets
  // daemonUp_.
  guint watch = g_bus_watch_name_on_connection(
      connection_, kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer self) {
        static_cast<NotificationBus*>(self)->daemonUp_ = true;
      },
      nullptr, this, nullptr);
  const char* argv[] = {"/usr/bin/python3",    "-m",   "dbusmock", "--template",
                        "notification_daemon", nullptr};
  GError* error = nullptr;
  daemon_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
  if (daemon_ == nullptr) {
    ADD_FAILURE() << "cannot start dbusmock: " << error->message;
    g_error_free(error);
    return;
  }
  // Runs the main loop until the daemon owns org.freedesktop.Notifications, so a first Notify
  // cannot race the daemon's start.
  runLoopUntil([this] { return daemonUp_; });
  g_bus_unwatch_name(watch);
}

NotificationBus::~NotificationBus() {
  // Unsubscribing first keeps the signal callback from touching this object once it is gone.
  g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  // The daemon and the bus stay until the process ends (GTestDBus's watcher
  // stops the bus then, and the daemon leaves with it): GIO's notification
  // backend, which outlives the applications that sent, must not see the
  // daemon or the bus vanish under a later test's running loop.
  if (daemon_ != nullptr) g_object_unref(daemon_);
}

std::vector<NotifyCall> NotificationBus::notifyCalls() const {
  std::vector<NotifyCall> calls;
  forEachCall("Notify", kName, kPath, [&](const std::function<GVariant*(gsize)>& arg) {
    NotifyCall c;
    // Notify's arguments are app name, replaces id, icon, summary, body, actions, hints and
    // timeout. The icon at index 2 and the timeout at index 7 are skipped.
    c.appName = g_variant_get_string(arg(0), nullptr);
    c.replacesId = g_variant_get_uint32(arg(1));
    c.summary = g_variant_get_string(arg(3), nullptr);
    c.body = g_variant_get_string(arg(4), nullptr);
    GVariant* actions = arg(5);
    for (gsize k = 0; k < g_variant_n_children(actions); ++k) {
      GVariant* s = g_variant_get_child_value(actions, k);
      c.actions.push_back(g_variant_get_string(s, nullptr));
      g_variant_unref(s);
    }
    GVariant* hints = arg(6);
    const char* text = nullptr;
    // "&s" borrows the hint's string, so it is copied into the struct at once. A hint that is
    // absent leaves the field empty.
    if (g_variant_lookup(hints, "desktop-entry", "&s", &text)) c.desktopEntry = text;
    if (g_variant_lookup(hints, "category", "&s", &text)) c.category = text;
    calls.push_back(std::move(c));
  });
  return calls;
}

void NotificationBus::setCapabilities(const std::vector<std::string>& capabilities) {
  // Builds the Python body for AddMethod. Example: {"body", "actions"} gives "ret = ['body',
  // 'actions', ]", and the trailing comma is valid Python.
  std::string code = "ret = [";
  for (const auto& c : capabilities) code += "'" + c + "', ";
  code += "]";
  // An empty vector answers with a fixed list instead of an empty one.
  if (capabilities.empty())
    code =
        "ret = ['body', 'body-markup', 'icon-static', 'image/svg+xml', 'private-synchronous', "
        "'append', 'private-icon-only', 'truncation']";
  // GetCapabilities is defined with no inputs and an "as" result, replacing the daemon's method;
  // callMock reports any failure.
  if (GVariant* reply = callMock(
          "AddMethod", g_variant_new("(sssss)", "", "GetCapabilities", "", "as", code.c_str())))
    g_variant_unref(reply);
}

std::uint32_t NotificationBus::lastNotificationId() const {
  // A helper method on the daemon itself: it alone knows the number.
  if (GVariant* reply = callMock("AddMethod", g_variant_new("(sssss)", "org.pennalo.Test", "LastId",
                                                            "", "u", "ret = self.next_id - 1")))
    g_variant_unref(reply);
  // The helper is re-added on every call. Example: if the mock's next_id is 3, LastId answers 2.
  // The reply type is checked as (u), and any error leaves id at 0.
  GDBusConnection* bus = sessionBus();
  GVariant* reply = g_dbus_connection_call_sync(bus, kName, kPath, "org.pennalo.Test", "LastId",
                                                nullptr, G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  std::uint32_t id = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
  }
  return id;
}

void NotificationBus::emit(const char* signal, const char* signature, GVariant* args) {
  GVariantBuilder boxed;
  // EmitSignal takes its arguments as av, so each child of the `args` tuple is wrapped as a
  // variant. Example: signature "uu" with (7, 2) is sent as [<7>, <2>].
  g_variant_builder_init(&boxed, G_VARIANT_TYPE("av"));
  // Sinking takes ownership of a floating tuple, so the unref below frees it and the caller's
  // `args` is consumed.
  g_variant_ref_sink(args);
  for (gsize i = 0; i < g_variant_n_children(args); ++i)
    g_variant_builder_add(&boxed, "v", g_variant_get_child_value(args, i));
  g_variant_unref(args);
  if (GVariant* reply =
          callMock("EmitSignal", g_variant_new("(sssav)", "", signal, signature, &boxed)))
    g_variant_unref(reply);
}

void NotificationBus::clearCalls() {
  // Clears the daemon's record and the live count together, so notifyCalls and notifyCount start
  // from zero at the same point.
  if (GVariant* reply = callMock("ClearCalls", nullptr)) g_variant_unref(reply);
  notifyCount_ = 0;
}

GtkNotificationService::GtkNotificationService() {
  GDBusConnection* bus = sessionBus();
  bool up = false;
  // `up` lives on this stack frame, and the watch is removed before the constructor returns, so
  // the callback never writes to a dead flag.
  guint watch = g_bus_watch_name_on_connection(
      bus, kGtkName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
      },
      nullptr, &up, nullptr);
  // Starts dbusmock on the session bus with a bare object that owns the name, path and interface
  // org.gtk.Notifications.
  const char* argv[] = {"/usr/bin/python3", "-m",     "dbusmock", "--session",
                        kGtkName,           kGtkPath, kGtkName,   nullptr};
  GError* error = nullptr;
  process_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
  if (process_ == nullptr) {
    ADD_FAILURE() << "cannot start dbusmock: " << error->message;
    g_error_free(error);
  } else {
    runLoopUntil([&] { return up; });
    // AddNotification takes (ssa{sv}) with no result and an empty body, so it only records each
    // call for added() to read.
    if (GVariant* reply = callMock(
            "AddMethod", g_variant_new("(sssss)", "", "AddNotification", "ssa{sv}", "", ""),
            kGtkName, kGtkPath))
      g_variant_unref(reply);
  }
  g_bus_unwatch_name(watch);
  g_object_unref(bus);
}

GtkNotificationService::~GtkNotificationService() {
  if (process_ == nullptr) return;
  // Gone from the bus before the next sender looks for it.
  GDBusConnection* bus = sessionBus();
  bool gone = false;
  guint watch = g_bus_watch_name_on_connection(
      bus, kGtkName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const char*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &gone,
      nullptr);
  // After SIGTERM the loop runs until the vanished callback fires, and only then is the child
  // waited for and released.
  g_subprocess_send_signal(process_, SIGTERM);
  runLoopUntil([&] { return gone; });
  g_bus_unwatch_name(watch);
  g_subprocess_wait(process_, nullptr, nullptr);
  g_object_unref(process_);
  g_object_unref(bus);
}

std::vector<GtkNotification> GtkNotificationService::added() const {
  std::vector<GtkNotification> out;
  forEachCall("AddNotification", kGtkName, kGtkPath,
              [&](const std::function<GVariant*(gsize)>& arg) {
                GtkNotification n;
                // AddNotification's arguments are the application id, the notification id and a
                // dictionary of fields.
                n.appId = g_variant_get_string(arg(0), nullptr);
                n.id = g_variant_get_string(arg(1), nullptr);
                GVariant* fields = arg(2);
                const char* text = nullptr;
                if (g_variant_lookup(fields, "title", "&s", &text)) n.title = text;
                if (g_variant_lookup(fields, "body", "&s", &text)) n.body = text;
                if (g_variant_lookup(fields, "default-action", "&s", &text)) n.defaultAction = text;
                GVariant* target = nullptr;
                // Looking up "v" returns a new reference, released after the check. A non-string
                // target leaves defaultActionTarget empty.
                if (g_variant_lookup(fields, "default-action-target", "v", &target)) {
                  if (g_variant_is_of_type(target, G_VARIANT_TYPE_STRING))
                    n.defaultActionTarget = g_variant_get_string(target, nullptr);
                  g_variant_unref(target);
                }
                out.push_back(std::move(n));
              });
  return out;
}

}  // namespace pennalo::testing
