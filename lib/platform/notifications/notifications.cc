/*
 * Posts desktop notifications over the session bus, choosing once per object between GNOME's
 * org.gtk.Notifications and org.freedesktop.Notifications. Every asynchronous call carries a heap
 * copy of the shared State pointer, so replies can outlive the GioNotifications that sent them,
 * and callsInFlight counts those calls so that flush() and waitWhileClickable() know when to stop
 * running the main context. On the freedesktop path, each id has a Slot holding the service's
 * number, so a later send can replace the shown notification. A send made while that number is
 * still unknown is held until answered() sends it. Signal handlers relay the service's click
 * reports to the app as ActivateAction calls.
 */
#include "platform/notifications/notifications.h"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pennalo::platform {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kGtkService = "org.gtk.Notifications";
constexpr const char* kGtkPath = "/org/gtk/Notifications";
constexpr const char* kAppName = "Pennalo";
// The timeout for every bus call here except ActivateAction, and also the bound on how long
// flush() waits.
constexpr int kCallTimeoutMs = 5000;

// "com.example.App" → "/com/example/App" (GApplication's object path).
std::string objectPath(const std::string& applicationId) {
  std::string path = "/" + applicationId;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

// "app.open-route" → "open-route"; empty for an action of another group.
std::string appActionName(const std::string& action) {
  // rfind with position 0 only matches at the start, so this is a prefix test; "win.close" or
  // "open" give an empty name.
  return action.rfind("app.", 0) == 0 ? action.substr(4) : std::string();
}

}  // namespace

// Shared by the object and by every callback in flight; the last holder to let go runs ~State,
// which unsubscribes and drops the connection.
struct GioNotifications::State {
  enum class Server { Unknown, Gtk, Freedesktop };

  struct Slot {
    std::uint32_t serverId = 0;  // the service's number for the shown one
    bool awaitingReply = false;  // a Notify for this id is unanswered
    GVariant* held = nullptr;    // the newest send waiting for that answer
  };

  // A shown freedesktop notification whose click this object answers.
  struct Clickable {
    std::string action;
    std::string target;
  };

  std::string applicationId;
  GDBusConnection* connection = nullptr;
  bool connectionFailed = false;
  Server server = Server::Unknown;
  // Raised before each asynchronous call and lowered in callEnded or answered, so it stays above
  // zero until every started call has ended.
  int callsInFlight = 0;
  unsigned unnamed = 0;                          // numbers the Gtk ids of sends without an id
  std::map<std::string, Slot> slots;             // by notification id; "" is never kept
  std::map<std::uint32_t, Clickable> clickable;  // by the service's number
  // The token that an ActivationToken signal reported, by the service's number; clicked() uses it
  // once and then removes it.
  std::map<std::uint32_t, std::string> activationTokens;
  std::set<std::uint32_t> pendingClicks;       // clicked before Notify answered
  std::map<std::string, Clickable> heldClick;  // the held send's action, by id
  std::vector<unsigned> subscriptions;

  ~State() {
    for (auto& [id, slot] : slots)
      if (slot.held != nullptr) g_variant_unref(slot.held);
    if (connection != nullptr) {
      for (unsigned s : subscriptions) g_dbus_connection_signal_unsubscribe(connection, s);
      g_object_unref(connection);
    }
  }

  // A failure is remembered, so later sends return false without asking the bus again.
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

  // One round trip to the bus: is GNOME's notification service there?
  void chooseServer() {
    if (server != Server::Unknown) return;
    // Set before asking, so a failed or timed-out NameHasOwner leaves Freedesktop in place and the
    // question is never repeated.
    server = Server::Freedesktop;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kGtkService), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    if (reply != nullptr) {
      gboolean owned = FALSE;
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
      if (owned) server = Server::Gtk;
    }
  }

  // The end of a call whose answer does not matter (`data`: the state).
  static void callEnded(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the shared_ptr allocated at the call site, so the state stays alive until here
    // and the copy is freed when this returns.
    std::unique_ptr<std::shared_ptr<State>> self(static_cast<std::shared_ptr<State>*>(data));
    --(*self)->callsInFlight;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  // ---- org.gtk.Notifications ----------------------------------------------

  static void sendGtk(const std::shared_ptr<State>& self, const LocalNotification& n) {
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&fields, "{sv}", "title", g_variant_new_string(n.title.c_str()));
    g_variant_builder_add(&fields, "{sv}", "body", g_variant_new_string(n.body.c_str()));
    g_variant_builder_add(&fields, "{sv}", "priority", g_variant_new_string("normal"));
    if (!n.defaultAction.empty()) {
      g_variant_builder_add(&fields, "{sv}", "default-action",
                            g_variant_new_string(n.defaultAction.c_str()));
      if (!n.defaultActionTarget.empty())
        g_variant_builder_add(
            &fields, "{sv}", "default-action-target",
            g_variant_new_variant(g_variant_new_string(n.defaultActionTarget.c_str())));
    }
    // Sends without an id get "unnamed-1", "unnamed-2" and so on; the ids never repeat, so these
    // never replace each other.
    std::string id = n.id.empty() ? "unnamed-" + std::to_string(++self->unnamed) : n.id;
    ++self->callsInFlight;
    // No Slot is needed here, because the shell itself replaces a notification that has the same
    // app id and notification id.
    g_dbus_connection_call(
        self->connection, kGtkService, kGtkPath, kGtkService, "AddNotification",
        g_variant_new("(ssa{sv})", self->applicationId.c_str(), id.c_str(), &fields), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &State::callEnded,
        new std::shared_ptr<State>(self));
  }

  // ---- org.freedesktop.Notifications --------------------------------------

  // The Notify arguments, without the replaces-id (filled in when sent).
  GVariant* arguments(const LocalNotification& n) const {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (!n.defaultAction.empty()) {
      // The freedesktop action list alternates key and label, so this is one action keyed
      // "default" with an empty label.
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
    // Sinking gives the caller a full reference that can sit in Slot::held. The icon is "" and the
    // expiry is -1, the service's default.
    return g_variant_ref_sink(
        g_variant_new("(sssasa{sv}i)", "", n.title.c_str(), n.body.c_str(), &actions, &hints, -1));
  }

  struct Call {
    std::shared_ptr<State> state;
    std::string id;
    Clickable click;
  };

  // Sends `args` (consumed) as the notification `id`, replacing `replacesId`.
  static void notify(const std::shared_ptr<State>& self, const std::string& id,
                     std::uint32_t replacesId, GVariant* args, Clickable click) {
    const gchar *icon, *summary, *body;
    GVariant *actions, *hints;
    gint32 timeout;
    // The @ entries come back as owned references and g_variant_new takes its own, which is why
    // they are released just after.
    g_variant_get(args, "(&s&s&s@as@a{sv}i)", &icon, &summary, &body, &actions, &hints, &timeout);
    GVariant* parameters = g_variant_new("(susss@as@a{sv}i)", kAppName, replacesId, icon, summary,
                                         body, actions, hints, timeout);
    g_variant_unref(actions);
    g_variant_unref(hints);
    ++self->callsInFlight;
    // Marks the id as unanswered, so send() holds any further send of this id instead of racing
    // this one.
    if (!id.empty()) self->slots[id].awaitingReply = true;
    g_dbus_connection_call(self->connection, kService, kPath, kInterface, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           &State::answered, new Call{self, id, std::move(click)});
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
    // A failed call leaves serverId at 0, so no click can be tied to it; only sends with an action
    // are recorded as clickable.
    if (serverId != 0 && !call->click.action.empty()) {
      self.clickable[serverId] = call->click;
      // The service may report a click before its answer arrives here.
      if (self.pendingClicks.erase(serverId) > 0) self.clicked(call->state, serverId);
    }
    if (call->id.empty()) return;
    Slot& slot = self.slots[call->id];
    slot.awaitingReply = false;
    // A failed call leaves nothing on screen to replace.
    slot.serverId = serverId;
    // Only the newest held send is here, because send() releases any earlier one; it now goes out
    // as a replacement of the number just received.
    if (GVariant* next = std::exchange(slot.held, nullptr)) {
      // operator[] yields an empty Clickable when nothing was held for the id.
      Clickable click = self.heldClick[call->id];
      notify(call->state, call->id, slot.serverId, next, std::move(click));
    }
  }

  void subscribe(const std::shared_ptr<State>& self) {
    // Subscribes once per state, and only after the first send that carries an action.
    if (!subscriptions.empty()) return;
    // The signals come from the service's connection; a weak reference, so
    // the subscriptions do not keep the state alive.
    auto handler = [](GDBusConnection*, const char*, const char*, const char*, const char* signal,
                      GVariant* parameters, gpointer data) {
      // The weak_ptr belongs to the subscription and is deleted by its destroy callback when it is
      // unsubscribed.
      auto weak = static_cast<std::weak_ptr<State>*>(data);
      std::shared_ptr<State> state = weak->lock();
      if (!state) return;
      std::uint32_t id = 0;
      const char* text = "";
      if (g_strcmp0(signal, "ActionInvoked") == 0 &&
          g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        g_variant_get(parameters, "(u&s)", &id, &text);
        if (g_strcmp0(text, "default") != 0) return;
        if (state->clickable.count(id) == 0) {
          // Possibly ours, with the Notify answer still on its way.
          if (state->callsInFlight > 0) state->pendingClicks.insert(id);
          return;
        }
        state->clicked(state, id);
      } else if (g_strcmp0(signal, "ActivationToken") == 0 &&
                 g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        g_variant_get(parameters, "(u&s)", &id, &text);
        state->activationTokens[id] = text;
      } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
                 g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        std::uint32_t reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        // Dropping closed notifications stops the maps from growing and lets waitWhileClickable()
        // end once all of them are gone.
        state->clickable.erase(id);
        state->activationTokens.erase(id);
      }
    };
    for (const char* signal : {"ActionInvoked", "ActivationToken", "NotificationClosed"})
      subscriptions.push_back(g_dbus_connection_signal_subscribe(
          connection, kService, kInterface, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          handler, new std::weak_ptr<State>(self),
          [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); }));
  }

  // A click on the shown notification `serverId`: its action on the app,
  // which D-Bus starts when it does not run.
  void clicked(const std::shared_ptr<State>& self, std::uint32_t serverId) {
    auto found = clickable.find(serverId);
    if (found == clickable.end()) return;
    // Removed before the action starts, so a second report for the same notification does nothing.
    Clickable click = std::move(found->second);
    clickable.erase(found);
    std::string name = appActionName(click.action);
    // An action outside the "app." group consumes the click without activating anything.
    if (name.empty()) return;
    GVariantBuilder target;
    g_variant_builder_init(&target, G_VARIANT_TYPE("av"));
    // An empty target sends an empty parameter array, that is, an action without a parameter.
    if (!click.target.empty())
      g_variant_builder_add(&target, "v", g_variant_new_string(click.target.c_str()));
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    // The same token goes under both keys.
    auto token = activationTokens.find(serverId);
    if (token != activationTokens.end()) {
      g_variant_builder_add(&platform, "{sv}", "activation-token",
                            g_variant_new_string(token->second.c_str()));
      g_variant_builder_add(&platform, "{sv}", "desktop-startup-id",
                            g_variant_new_string(token->second.c_str()));
      activationTokens.erase(token);
    }
    // Counted like the other calls, so flush() and waitWhileClickable() wait for it.
    ++callsInFlight;
    // Long enough for D-Bus to start the app.
    g_dbus_connection_call(connection, applicationId.c_str(), objectPath(applicationId).c_str(),
                           "org.freedesktop.Application", "ActivateAction",
                           g_variant_new("(sava{sv})", name.c_str(), &target, &platform), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &State::callEnded,
                           new std::shared_ptr<State>(self));
  }

  // Whether the service offers actions at all (otherwise nothing is clicked).
  bool serviceHasActions() {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    // No answer is treated as no actions.
    if (reply == nullptr) return false;
    GVariantIter* caps = nullptr;
    const char* cap = nullptr;
    bool actions = false;
    g_variant_get(reply, "(as)", &caps);
    while (g_variant_iter_next(caps, "&s", &cap))
      if (g_strcmp0(cap, "actions") == 0) actions = true;
    g_variant_iter_free(caps);
    g_variant_unref(reply);
    return actions;
  }
};

GioNotifications::GioNotifications(std::string applicationId)
    : applicationId_(std::move(applicationId)), state_(std::make_shared<State>()) {
  // The state keeps its own copy of the id, because callbacks may read it after this object is
  // gone.
  state_->applicationId = applicationId_;
}

// Drops only this object's reference; the state lives on until every pending callback has released
// its copy.
GioNotifications::~GioNotifications() = default;

bool GioNotifications::send(const LocalNotification& n) {
  if (!state_->ensureConnection()) return false;
  state_->chooseServer();
  // The Gtk path skips slots and subscriptions, because the shell handles replacement and clicks
  // itself.
  if (state_->server == State::Server::Gtk) {
    State::sendGtk(state_, n);
    return true;
  }
  State::Clickable click{n.defaultAction, n.defaultActionTarget};
  // Click signals are needed only when there is an action to relay.
  if (!click.action.empty()) state_->subscribe(state_);
  GVariant* args = state_->arguments(n);
  if (!n.id.empty()) {
    State::Slot& slot = state_->slots[n.id];
    if (slot.awaitingReply) {
      if (slot.held != nullptr) g_variant_unref(slot.held);
      // Replaces any earlier held send; only the newest one is sent once the Notify answer
      // arrives.
      slot.held = args;
      state_->heldClick[n.id] = std::move(click);
      return true;
    }
    State::notify(state_, n.id, slot.serverId, args, std::move(click));
    return true;
  }
  // A send without an id has no slot, and a replacesId of 0 means it always shows as a new
  // notification.
  State::notify(state_, n.id, 0, args, std::move(click));
  return true;
}

void GioNotifications::flush() {
  // Nothing was ever sent when there is no connection, so there is nothing to wait for.
  if (state_->connection == nullptr) return;
  GMainContext* context = g_main_context_ref_thread_default();
  const gint64 deadline = g_get_monotonic_time() + gint64(kCallTimeoutMs) * 1000;
  // Blocks per iteration until some source is ready; the deadline is 5 seconds from entry, checked
  // between iterations.
  while (state_->callsInFlight > 0 && g_get_monotonic_time() < deadline)
    g_main_context_iteration(context, TRUE);
  g_main_context_unref(context);
  // Also writes out messages that need no reply.
  g_dbus_connection_flush_sync(state_->connection, nullptr, nullptr);
}

void GioNotifications::waitWhileClickable(std::chrono::milliseconds limit) {
  flush();
  // With org.gtk.Notifications the shell activates the action itself, so nothing here has to stay
  // alive.
  if (state_->server != State::Server::Freedesktop || state_->clickable.empty()) return;
  if (!state_->serviceHasActions()) {
    // A service without actions never reports a click, so waiting would only use up the limit.
    state_->clickable.clear();
    return;
  }
  GMainContext* context = g_main_context_ref_thread_default();
  bool timedOut = false;
  // For example, a limit of 2000 ms sets timedOut after two seconds, which ends the loop below.
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timer,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut, nullptr);
  g_source_attach(timer, context);
  // Ends when every clickable notification has been clicked or closed and no call is pending, or
  // when the timer fires.
  while (!timedOut && (!state_->clickable.empty() || state_->callsInFlight > 0))
    g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_main_context_unref(context);
  // Lets calls started during the wait, such as an ActivateAction from a click, be answered within
  // flush()'s bound.
  flush();
}

}  // namespace pennalo::platform
