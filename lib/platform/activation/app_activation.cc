/*
 * Connects this object to the GApplication the process has already registered. The constructor
 * adds a string-parameter action whose activation passes its string to `onOpenRoute_`, then claims
 * the application id as a bus name on that application's connection. The destructor undoes these
 * steps in reverse order: it gives up the name, then removes and releases the action.
 */
#include "platform/activation/app_activation.h"

#include <gio/gio.h>

#include <utility>

namespace pennalo::platform {

AppActivation::AppActivation(RouteHandler onOpenRoute) : onOpenRoute_(std::move(onOpenRoute)) {
  GApplication* application = g_application_get_default();
  // With no default application, or one not yet registered, `application_` stays null. `active()`
  // then reports false and the destructor skips all cleanup.
  if (application == nullptr || !g_application_get_is_registered(application)) return;
  // Takes a reference of its own, so the application lives at least as long as this object; the
  // destructor drops it.
  application_ = G_APPLICATION(g_object_ref(application));

  action_ = g_simple_action_new(kOpenRouteAction, G_VARIANT_TYPE_STRING);
  g_signal_connect(action_, "activate",
                   G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer self) {
                     auto* activation = static_cast<AppActivation*>(self);
                     // A parameterless activation or an empty handler is ignored.
                     if (parameter == nullptr || !activation->onOpenRoute_) return;
                     activation->onOpenRoute_(g_variant_get_string(parameter, nullptr));
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action_));

  // The name after the action: a call the bus held for a starting instance
  // is delivered only now, and finds the action.
  GDBusConnection* connection = g_application_get_dbus_connection(application_);
  const char* id = g_application_get_application_id(application_);
  // With no connection or no id, `nameId_` stays 0 and the destructor skips unowning.
  if (connection != nullptr && id != nullptr)
    nameId_ = g_bus_own_name_on_connection(connection, id, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                           nullptr, nullptr, nullptr);
}

AppActivation::~AppActivation() {
  if (nameId_ != 0) g_bus_unown_name(nameId_);
  if (application_ != nullptr) {
    g_action_map_remove_action(G_ACTION_MAP(application_), kOpenRouteAction);
    g_signal_handlers_disconnect_by_data(action_, this);
    g_object_unref(action_);
    g_object_unref(application_);
  }
}

}  // namespace pennalo::platform
