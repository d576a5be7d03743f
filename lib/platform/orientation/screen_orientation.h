// The preferred screen orientations. On a phone the system turns the display;
// on the desktop the app's window takes the proportions of the preference: a
// landscape-only preference turns an upright window to landscape (width and
// height swapped), and a preference that allows upright again gives the
// window back the size it had before it was turned.
#pragma once

#include <functional>
#include <vector>

#include "async/task.h"

typedef struct _GtkWindow GtkWindow;

namespace pennalo::platform {

enum class DeviceOrientation { portraitUp, landscapeLeft, portraitDown, landscapeRight };

class ScreenOrientation {
 public:
  virtual ~ScreenOrientation() = default;
  // Applies `orientations` as the preference (an empty list allows all).
  virtual async::Task<void> setPreferredOrientations(
      std::vector<DeviceOrientation> orientations) = 0;
};

// The desktop form: acts on the window that `window` returns when the
// preference changes (none: nothing happens). A maximised or full-screen
// window keeps its size.
class WindowOrientation final : public ScreenOrientation {
 public:
  explicit WindowOrientation(std::function<GtkWindow*()> window);

  async::Task<void> setPreferredOrientations(std::vector<DeviceOrientation> orientations) override;

  // The last preference applied (for views that follow it).
  const std::vector<DeviceOrientation>& preferred() const { return preferred_; }

 private:
  std::function<GtkWindow*()> window_;
  std::vector<DeviceOrientation> preferred_;
  // The upright size the window had before it was turned; 0×0 while not
  // turned.
  int uprightWidth_ = 0;
  int uprightHeight_ = 0;
};

// An orientation service that accepts preferences and changes nothing, as a
// platform without orientations does (for views shown without the app's
// service). The app's own is a service of the root view.
ScreenOrientation& fixedOrientation();

}  // namespace pennalo::platform
