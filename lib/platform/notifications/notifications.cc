#include "platform/notifications/notifications.h"

#include <gio/gio.h>

namespace pennalo::platform {

GioNotifications::GioNotifications(std::string applicationId)
    : applicationId_(std::move(applicationId)) {}

GioNotifications::~GioNotifications() {
  if (application_ != nullptr) g_object_unref(application_);
}

bool GioNotifications::ensureRegistered() {
  if (application_ != nullptr) return true;
  if (registrationFailed_ || !g_application_id_is_valid(applicationId_.c_str())) return false;
  // Non-unique: the running launcher may own the name; this object only
  // needs a registered application to send from.
  GApplication* app = g_application_new(applicationId_.c_str(), G_APPLICATION_NON_UNIQUE);
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    // No session bus: the desktop cannot show anything, so nothing is sent.
    g_clear_error(&error);
    g_object_unref(app);
    registrationFailed_ = true;
    return false;
  }
  application_ = app;
  return true;
}

bool GioNotifications::send(const LocalNotification& n) {
  if (!ensureRegistered()) return false;
  GNotification* notification = g_notification_new(n.title.c_str());
  g_notification_set_body(notification, n.body.c_str());
  if (!n.channel.empty()) {
    std::string category = applicationId_ + "." + n.channel;
    g_notification_set_category(notification, category.c_str());
  }
  if (!n.defaultAction.empty()) {
    if (n.defaultActionTarget.empty())
      g_notification_set_default_action(notification, n.defaultAction.c_str());
    else
      g_notification_set_default_action_and_target_value(
          notification, n.defaultAction.c_str(),
          g_variant_new_string(n.defaultActionTarget.c_str()));
  }
  g_application_send_notification(application_, n.id.empty() ? nullptr : n.id.c_str(),
                                  notification);
  g_object_unref(notification);
  return true;
}

void GioNotifications::flush() {
  if (application_ == nullptr) return;
  if (GDBusConnection* bus = g_application_get_dbus_connection(application_))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace pennalo::platform
