#include "platform/notifications/notifications.h"

#include <gio/gio.h>

#include <map>
#include <utility>

namespace pennalo::platform {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kAppName = "Pennalo";
constexpr int kCallTimeoutMs = 5000;

}  // namespace

struct GioNotifications::State {
  struct Slot {
    std::uint32_t serverId = 0;  // the service's number for the shown one
    bool awaitingReply = false;  // a Notify for this id is unanswered
    GVariant* held = nullptr;    // the newest send waiting for that answer
  };

  std::string applicationId;
  GDBusConnection* connection = nullptr;
  bool connectionFailed = false;
  int callsInFlight = 0;
  std::map<std::string, Slot> slots;  // by notification id; "" is never kept

  ~State() {
    for (auto& [id, slot] : slots)
      if (slot.held != nullptr) g_variant_unref(slot.held);
    if (connection != nullptr) g_object_unref(connection);
  }

  bool ensureConnection() {
    if (connection != nullptr) return true;
    if (connectionFailed) return false;
    GError* error = nullptr;
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (connection == nullptr) {
      g_clear_error(&error);
      connectionFailed = true;
      return false;
    }
    return true;
  }

  // The Notify arguments, without the replaces-id (filled in when sent).
  GVariant* arguments(const LocalNotification& n) const {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (!n.defaultAction.empty()) {
      g_variant_builder_add(&actions, "s", "default");
      g_variant_builder_add(&actions, "s", "");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(applicationId.c_str()));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    if (!n.channel.empty()) {
      std::string category = applicationId + "." + n.channel;
      g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(category.c_str()));
    }
    return g_variant_ref_sink(
        g_variant_new("(sssasa{sv}i)", "", n.title.c_str(), n.body.c_str(), &actions, &hints, -1));
  }

  struct Call {
    std::shared_ptr<State> state;
    std::string id;
  };

  // Sends `args` (consumed) as the notification `id`, replacing `replacesId`.
  static void notify(const std::shared_ptr<State>& self, const std::string& id,
                     std::uint32_t replacesId, GVariant* args) {
    const gchar *icon, *summary, *body;
    GVariant *actions, *hints;
    gint32 timeout;
    g_variant_get(args, "(&s&s&s@as@a{sv}i)", &icon, &summary, &body, &actions, &hints, &timeout);
    GVariant* parameters = g_variant_new("(susss@as@a{sv}i)", kAppName, replacesId, icon, summary,
                                         body, actions, hints, timeout);
    g_variant_unref(actions);
    g_variant_unref(hints);
    ++self->callsInFlight;
    if (!id.empty()) self->slots[id].awaitingReply = true;
    g_dbus_connection_call(self->connection, kService, kPath, kInterface, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           &State::answered, new Call{self, id});
    g_variant_unref(args);
  }

  static void answered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    State& self = *call->state;
    --self.callsInFlight;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    std::uint32_t serverId = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &serverId);
      g_variant_unref(reply);
    }
    g_clear_error(&error);
    if (call->id.empty()) return;
    Slot& slot = self.slots[call->id];
    slot.awaitingReply = false;
    // A failed call leaves nothing on screen to replace.
    slot.serverId = serverId;
    if (GVariant* next = std::exchange(slot.held, nullptr))
      notify(call->state, call->id, slot.serverId, next);
  }
};

GioNotifications::GioNotifications(std::string applicationId)
    : applicationId_(std::move(applicationId)), state_(std::make_shared<State>()) {
  state_->applicationId = applicationId_;
}

GioNotifications::~GioNotifications() = default;

bool GioNotifications::send(const LocalNotification& n) {
  if (!state_->ensureConnection()) return false;
  GVariant* args = state_->arguments(n);
  if (!n.id.empty()) {
    State::Slot& slot = state_->slots[n.id];
    if (slot.awaitingReply) {
      if (slot.held != nullptr) g_variant_unref(slot.held);
      slot.held = args;
      return true;
    }
    State::notify(state_, n.id, slot.serverId, args);
    return true;
  }
  State::notify(state_, n.id, 0, args);
  return true;
}

void GioNotifications::flush() {
  if (state_->connection == nullptr) return;
  GMainContext* context = g_main_context_ref_thread_default();
  const gint64 deadline = g_get_monotonic_time() + gint64(kCallTimeoutMs) * 1000;
  while (state_->callsInFlight > 0 && g_get_monotonic_time() < deadline)
    g_main_context_iteration(context, TRUE);
  g_main_context_unref(context);
  g_dbus_connection_flush_sync(state_->connection, nullptr, nullptr);
}

}  // namespace pennalo::platform
