// NotificationHandler: the app's local notifications — today the one that
// announces a changed substitution plan.
//
// The notification: id "2570251" (always the same, so a newer one replaces
// the older), channel "Pennalo_Channel", title "Vertretungsplanänderung!" or,
// for one of several accounts, "Vertretungsplanänderung für <name>!", body
// "Der Vertretungsplan hat sich geändert!". Clicking it runs the app action
// "app.open-route" with "/vertretungsplan".
//
// The handler keeps a reference to its Notifications service, which must
// outlive it.
#pragma once

#include <optional>
#include <string>

#include "async/task.h"
#include "platform/notifications/notifications.h"

namespace pennalo {

class NotificationHandler {
 public:
  static constexpr const char* kNotificationId = "2570251";
  static constexpr const char* kChannelKey = "Pennalo_Channel";
  static constexpr const char* kBody = "Der Vertretungsplan hat sich geändert!";
  static constexpr const char* kOpenRouteAction = "app.open-route";
  static constexpr const char* kVertretungsplanRoute = "/vertretungsplan";

  explicit NotificationHandler(platform::Notifications& notifications)
      : notifications_(notifications) {}

  // Answers true: the desktop needs no permission to show notifications
  // (static, so a view can ask without a notification service).
  static async::Task<bool> checkIfNotificationAllowed();

  // Posts the notification with `title`; does not wait for the service.
  void displayNotification(std::string title);

  // "Vertretungsplanänderung" + (" für " + affectedusername + "!" | "!").
  void displayNewVertretungsplanAvailable(std::optional<std::string> affectedusername = {});

  // The title displayNewVertretungsplanAvailable uses.
  static std::string vertretungsplanTitle(const std::optional<std::string>& affectedusername);

 private:
  platform::Notifications& notifications_;
};

}  // namespace pennalo
