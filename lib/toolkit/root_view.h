// The root view: the widget the app hands to the engine view. It holds the
// navigator (starting at the initial route), provides the holder registry to
// every screen, uses the German locale for the toolkit's own texts, sets the
// window title, and installs the error boundary. Applying the theme is the
// caller's part (ui/resources), so the toolkit stays free of app colours.
//
// The platform's back action — Escape, Alt+Left, the Back key or the mouse's
// back button, when no focused control takes it — pops the navigator (the
// topmost dialog first) unless the page refuses it (BackActionScope).
//
// The keyboard focus follows toolkit/focus.h; the window always draws it.
// The app's shortcuts (refresh, drawer, day tabs, quit, the shortcuts
// window) are toolkit/shortcuts.h's, installed on the same window.
//
// One root view exists at a time; screens reach it through the functions
// below (read<T>(), service<T>(), navigator(), ...). The registry, the
// services and the route factory are the caller's and must outlive the root
// view.
#pragma once

#include <gtkmm/box.h>

#include <filesystem>
#include <string>

#include "async/holder_registry.h"
#include "toolkit/navigator.h"
#include "toolkit/route.h"
#include "toolkit/services.h"

namespace pennalo::toolkit {

struct RootViewConfig {
  std::string title = "Pennalo";
  std::string initialRoute = "/";
};

class RootView : public Gtk::Box {
 public:
  RootView(async::HolderRegistry& holders, RouteFactory onGenerateRoute, RootViewConfig config = {},
           const Services* services = nullptr);
  ~RootView() override;

  Navigator& navigator() { return navigator_; }
  async::HolderRegistry& holders() { return holders_; }
  // The platform services (none when the view was given none).
  const Services& services() const { return services_ ? *services_ : noServices_; }
  const std::string& title() const { return config_.title; }

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  bool popBack();

  async::HolderRegistry& holders_;
  const Services* services_;
  Services noServices_;
  RootViewConfig config_;
  Navigator navigator_;
  sigc::connection backKey_;
  sigc::connection backButton_;
  sigc::connection focusVisible_;
  sigc::connection shortcuts_;
};

// The root view being shown; throws std::logic_error when there is none.
RootView& rootView();
bool hasRootView();

// The navigator of the root view.
inline Navigator& navigator() { return rootView().navigator(); }

// The holder of type T from the root view's registry (one instance per type).
template <class T>
T& read() {
  return rootView().holders().read<T>();
}

// The platform service of type T from the root view (opening links, the
// window's orientation, the HTTP sessions); throws std::logic_error when
// there is none.
template <class T>
T& service() {
  return rootView().services().get<T>();
}

// Makes the toolkit's standard texts German whatever the system language.
// Only messages are affected; numbers keep the C format.
void useGermanLocale();

// The directory of the bundled assets (fonts, animations, pictures), as
// the engine reports it. Set once at start-up.
void setAssetsPath(std::filesystem::path path);
const std::filesystem::path& assetsPath();

}  // namespace pennalo::toolkit
