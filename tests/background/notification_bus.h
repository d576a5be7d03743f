// A private D-Bus session bus (GTestDBus) with python3-dbusmock's
// notification daemon on it, and what the daemon was asked to show.
// Created before anything in the process touches the session bus; the
// process's DBUS_SESSION_BUS_ADDRESS points at it while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GTestDBus GTestDBus;
typedef struct _GSubprocess GSubprocess;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace pennalo::testing {

struct NotifyCall {
  std::string appName;
  std::uint32_t replacesId = 0;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::string desktopEntry;  // hint "desktop-entry"
  std::string category;      // hint "category"
};

class NotificationBus {
 public:
  NotificationBus();
  ~NotificationBus();
  NotificationBus(const NotificationBus&) = delete;
  NotificationBus& operator=(const NotificationBus&) = delete;

  // Every Notify call the daemon received, oldest first.
  std::vector<NotifyCall> notifyCalls() const;
  void clearCalls();
  // Notify calls since the last clearCalls, counted from the daemon's
  // MethodCalled signals (so waiting for them needs no polling).
  int notifyCount() const { return notifyCount_; }

  // What GetCapabilities answers from now on (the template's list when
  // restored with an empty vector).
  void setCapabilities(const std::vector<std::string>& capabilities);
  // The number the daemon answered the last Notify with.
  std::uint32_t lastNotificationId() const;
  // Emits `signal` of the notification interface from the daemon; `args` is
  // a tuple (consumed) of the signal's signature `signature`.
  void emit(const char* signal, const char* signature, GVariant* args);

 private:
  GTestDBus* bus_ = nullptr;
  GSubprocess* daemon_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  unsigned subscription_ = 0;
  int notifyCount_ = 0;
  bool daemonUp_ = false;
};

// GNOME Shell's notification service, as far as a sender sees it: a
// python3-dbusmock object owning org.gtk.Notifications on the bus of a
// NotificationBus, for as long as this object lives.
struct GtkNotification {
  std::string appId;
  std::string id;
  std::string title;
  std::string body;
  std::string defaultAction;
  std::string defaultActionTarget;  // a string target, else empty
};

class GtkNotificationService {
 public:
  GtkNotificationService();
  ~GtkNotificationService();
  GtkNotificationService(const GtkNotificationService&) = delete;
  GtkNotificationService& operator=(const GtkNotificationService&) = delete;

  std::vector<GtkNotification> added() const;

 private:
  GSubprocess* process_ = nullptr;
};

}  // namespace pennalo::testing
