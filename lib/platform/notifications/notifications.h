// Posting local notifications on the desktop.
//
// Holders and the background handler use the Notifications interface; the
// real one is GioNotifications, a client of the desktop's notification
// service on the session bus. Which one is decided at the first send:
//
//  - org.gtk.Notifications (GNOME Shell) when it is on the bus: the
//    notification goes out under the app id, and its default action is one
//    of the app's actions ("app.<name>" + target). The shell activates it
//    itself when the notification is clicked — over D-Bus on the app id,
//    starting the app if it does not run — so the sender may be long gone.
//    The shell replaces a notification with the same id.
//  - org.freedesktop.Notifications otherwise (every other desktop): the
//    "desktop-entry" hint and a "default" action. Such a service reports the
//    click to the sender only, so this object relays it: while it lives, a
//    click on one of its notifications activates the default action on the
//    app (org.freedesktop.Application.ActivateAction on the app id, which
//    D-Bus starts when needed). waitWhileClickable() keeps a short-lived
//    process around for that, bounded.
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
// The first send asks the bus (one round trip) which service is there.
#pragma once

#include <chrono>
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
  // Runs the thread's main context while a notification of this object that
  // only this object can answer a click on is still on screen, at most
  // `limit`; returns at once when there is none.
  virtual void waitWhileClickable(std::chrono::milliseconds limit) { (void)limit; }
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
  void waitWhileClickable(std::chrono::milliseconds limit) override;

  const std::string& applicationId() const { return applicationId_; }

  struct State;

 private:
  std::string applicationId_;
  // Shared with the replies in flight, which may outlive this object.
  std::shared_ptr<State> state_;
};

}  // namespace pennalo::platform
