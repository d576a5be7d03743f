#include "notification_bus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "isolated_environment.h"

namespace pennalo::testing {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

GDBusConnection* sessionBus() { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }

GVariant* callMock(const char* method, GVariant* args) {
  GDBusConnection* bus = sessionBus();
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kName, kPath, "org.freedesktop.DBus.Mock", method, args,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << "dbusmock " << method << ": " << error->message;
    g_error_free(error);
  }
  g_object_unref(bus);
  return reply;
}

}  // namespace

NotificationBus::NotificationBus() {
  bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus_);
  connection_ = sessionBus();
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
  runLoopUntil([this] { return daemonUp_; });
  g_bus_unwatch_name(watch);
}

NotificationBus::~NotificationBus() {
  g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  // The daemon and the bus stay until the process ends (GTestDBus's watcher
  // stops the bus then, and the daemon leaves with it): GIO's notification
  // backend, which outlives the applications that sent, must not see the
  // daemon or the bus vanish under a later test's running loop.
  if (daemon_ != nullptr) g_object_unref(daemon_);
}

std::vector<NotifyCall> NotificationBus::notifyCalls() const {
  std::vector<NotifyCall> calls;
  GVariant* reply = callMock("GetMethodCalls", g_variant_new("(s)", "Notify"));
  if (reply == nullptr) return calls;
  GVariant* list = g_variant_get_child_value(reply, 0);
  for (gsize i = 0; i < g_variant_n_children(list); ++i) {
    GVariant* call = g_variant_get_child_value(list, i);
    GVariant* args = g_variant_get_child_value(call, 1);
    auto arg = [&](gsize n) {
      GVariant* boxed = g_variant_get_child_value(args, n);
      GVariant* inner = g_variant_get_variant(boxed);
      g_variant_unref(boxed);
      return inner;
    };
    NotifyCall c;
    GVariant* v = arg(0);
    c.appName = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    v = arg(1);
    c.replacesId = g_variant_get_uint32(v);
    g_variant_unref(v);
    v = arg(3);
    c.summary = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    v = arg(4);
    c.body = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    v = arg(5);
    for (gsize k = 0; k < g_variant_n_children(v); ++k) {
      GVariant* s = g_variant_get_child_value(v, k);
      c.actions.push_back(g_variant_get_string(s, nullptr));
      g_variant_unref(s);
    }
    g_variant_unref(v);
    v = arg(6);
    const char* text = nullptr;
    if (g_variant_lookup(v, "desktop-entry", "&s", &text)) c.desktopEntry = text;
    if (g_variant_lookup(v, "category", "&s", &text)) c.category = text;
    g_variant_unref(v);
    calls.push_back(std::move(c));
    g_variant_unref(args);
    g_variant_unref(call);
  }
  g_variant_unref(list);
  g_variant_unref(reply);
  return calls;
}

void NotificationBus::clearCalls() {
  if (GVariant* reply = callMock("ClearCalls", nullptr)) g_variant_unref(reply);
  notifyCount_ = 0;
}

}  // namespace pennalo::testing
