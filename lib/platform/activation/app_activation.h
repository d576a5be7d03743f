// What the desktop asks the running app to do over D-Bus.
//
// AppActivation adds the action "open-route" (a string target: the route) to
// the process's default GApplication — the launcher's — which exports it as
// org.freedesktop.Application.ActivateAction / org.gtk.Actions on the app's
// object path. A clicked notification activates it, and so does
// `gdbus call --session --dest <app id> --object-path <path>
//   --method org.freedesktop.Application.ActivateAction open-route
//   "[<'/vertretungsplan'>]" {}`.
//
// The launcher runs every start as an instance of its own, so GApplication
// does not claim the app id's well-known name on the session bus. Once the
// action exists, AppActivation claims it on the application's connection:
// the desktop reaches the app by its id, and when no instance runs, D-Bus
// starts one through the app's D-Bus service file and holds the call until
// the name is taken — the action is already there then. The first instance
// holds the name; a later one waits in the queue and takes over when the
// first ends.
//
// Without a registered default application (tests, no session bus) nothing
// is added and nothing is claimed. The action and the name go with the
// object.
#pragma once

#include <functional>
#include <string>

typedef struct _GApplication GApplication;
typedef struct _GSimpleAction GSimpleAction;

namespace pennalo::platform {

class AppActivation {
 public:
  static constexpr const char* kOpenRouteAction = "open-route";

  using RouteHandler = std::function<void(const std::string& route)>;

  // `onOpenRoute` runs on the main loop for every activation of the action.
  explicit AppActivation(RouteHandler onOpenRoute);
  ~AppActivation();
  AppActivation(const AppActivation&) = delete;
  AppActivation& operator=(const AppActivation&) = delete;

  // Whether the action was added (a registered application exists).
  bool active() const { return application_ != nullptr; }

 private:
  RouteHandler onOpenRoute_;
  GApplication* application_ = nullptr;
  GSimpleAction* action_ = nullptr;
  unsigned nameId_ = 0;
};

}  // namespace pennalo::platform
