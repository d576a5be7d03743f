/*
 * Builds the substitution-plan notification from fixed id, channel, body and open-route action,
 * with a title naming the affected account when given.
 */
#include "helper/notification_handler.h"

namespace pennalo {

async::Task<bool> NotificationHandler::checkIfNotificationAllowed() { co_return true; }

void NotificationHandler::displayNotification(std::string title) {
  platform::LocalNotification n;
  // The fixed id lets each new notification replace the previous one.
  n.id = kNotificationId;
  n.channel = kChannelKey;
  n.title = std::move(title);
  n.body = kBody;
  n.defaultAction = kOpenRouteAction;
  n.defaultActionTarget = kVertretungsplanRoute;
  notifications_.send(n);
}

std::string NotificationHandler::vertretungsplanTitle(
    const std::optional<std::string>& affectedusername) {
  // Example: name 5a gives "Vertretungsplanänderung für 5a!".
  std::string title = "Vertretungsplanänderung";
  if (affectedusername) title += " für " + *affectedusername;
  return title + "!";
}

void NotificationHandler::displayNewVertretungsplanAvailable(
    std::optional<std::string> affectedusername) {
  displayNotification(vertretungsplanTitle(affectedusername));
}

}  // namespace pennalo
