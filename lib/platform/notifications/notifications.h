// Posting local notifications on the desktop.
//
// Holders and the background handler use the Notifications interface; the
// real one is GioNotifications: a GApplication with the app's id, registered
// on the session bus (non-unique, so it never competes with a running
// launcher for the name), that sends GNotification. GIO picks the desktop's
// service: org.gtk.Notifications where it runs (GNOME Shell; a notification
// with the same id replaces the older one across processes), otherwise the
// freedesktop service org.freedesktop.Notifications (the replacement then
// holds within one process, which is what one background run needs).
//
// Channels: the desktop has no notification channels. A channel maps onto the
// GNotification category "<app id>.<channel>" — the freedesktop "category"
// hint — so the desktop can tell the app's kinds of notifications apart.
//
// Sending is fire-and-forget: send() never throws and never waits for the
// service; without a session bus the notification is dropped (and send says
// so). flush() waits until queued messages have left the process — a
// short-lived process calls it before exiting.
#pragma once

#include <memory>
#include <string>

typedef struct _GApplication GApplication;

namespace pennalo::platform {

struct LocalNotification {
  // A newer notification with the same id replaces the older one.
  std::string id;
  std::string channel;
  std::string title;
  std::string body;
  // The action run when the notification is clicked ("app.<name>") with an
  // optional string target; empty: the desktop's default (activate the app).
  std::string defaultAction;
  std::string defaultActionTarget;
};

class Notifications {
 public:
  virtual ~Notifications() = default;
  // True when the notification was handed to the service.
  virtual bool send(const LocalNotification& notification) = 0;
  virtual void flush() = 0;
};

class GioNotifications final : public Notifications {
 public:
  // `applicationId`: a valid D-Bus application id, also the name of the
  // app's .desktop file (so the desktop shows the app's name and icon).
  explicit GioNotifications(std::string applicationId);
  ~GioNotifications() override;
  GioNotifications(const GioNotifications&) = delete;
  GioNotifications& operator=(const GioNotifications&) = delete;

  bool send(const LocalNotification& notification) override;
  void flush() override;

  const std::string& applicationId() const { return applicationId_; }

 private:
  // Registers the application on first use; false without a session bus.
  bool ensureRegistered();

  std::string applicationId_;
  GApplication* application_ = nullptr;
  bool registrationFailed_ = false;
};

}  // namespace pennalo::platform
