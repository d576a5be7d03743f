// Posting local notifications on the desktop.
//
// Holders and the background handler use the Notifications interface; the
// real one is GioNotifications, a client of the freedesktop notification
// service (org.freedesktop.Notifications on the session bus), which every
// Linux desktop offers.
//
// Ids: a notification with the same id as an earlier one of this object
// replaces it on screen. The service hands out its own number for each shown
// notification and replacement goes by that number, so a send that follows an
// unanswered one with the same id is held back until the service has
// answered, then sent as the replacement (the newest held one wins). Sending
// never waits: send() queues and returns.
//
// Channels: the desktop has no notification channels. A channel maps onto the
// category hint "<app id>.<channel>", so the desktop can tell the app's kinds
// of notifications apart. The "desktop-entry" hint names the app's .desktop
// file, so the desktop shows the app's name and icon.
//
// Without a session bus the notification is dropped (and send says so).
// flush() runs the thread's main context until every send has been answered
// (at most a few seconds) — a short-lived process calls it before exiting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pennalo::platform {

struct LocalNotification {
  // A newer notification with the same id replaces the older one.
  std::string id;
  std::string channel;
  std::string title;
  std::string body;
  // The action offered when the notification is clicked ("app.<name>") with
  // an optional string target; empty: no action.
  std::string defaultAction;
  std::string defaultActionTarget;
};

class Notifications {
 public:
  virtual ~Notifications() = default;
  // True when the notification was handed to the service (or queued behind
  // an unanswered one with the same id).
  virtual bool send(const LocalNotification& notification) = 0;
  virtual void flush() = 0;
};

class GioNotifications final : public Notifications {
 public:
  // `applicationId`: the app's id, also the name of its .desktop file.
  explicit GioNotifications(std::string applicationId);
  ~GioNotifications() override;
  GioNotifications(const GioNotifications&) = delete;
  GioNotifications& operator=(const GioNotifications&) = delete;

  bool send(const LocalNotification& notification) override;
  void flush() override;

  const std::string& applicationId() const { return applicationId_; }

  struct State;

 private:
  std::string applicationId_;
  // Shared with the replies in flight, which may outlive this object.
  std::shared_ptr<State> state_;
};

}  // namespace pennalo::platform
