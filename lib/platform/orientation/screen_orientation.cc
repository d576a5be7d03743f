/*
 * Turns the preference for screen orientations into a window shape: a landscape-only preference
 * swaps an upright window's width and height and remembers the old size, and a preference that
 * allows upright restores that size. NoOrientation ignores every preference, and
 * fixedOrientation() hands out one shared instance of it.
 */
#include "platform/orientation/screen_orientation.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

namespace pennalo::platform {
namespace {

class NoOrientation final : public ScreenOrientation {
 public:
  async::Task<void> setPreferredOrientations(std::vector<DeviceOrientation>) override { co_return; }
};

// An empty list allows every orientation, upright included.
bool allowsUpright(const std::vector<DeviceOrientation>& orientations) {
  return orientations.empty() ||
         std::any_of(orientations.begin(), orientations.end(), [](DeviceOrientation o) {
           return o == DeviceOrientation::portraitUp || o == DeviceOrientation::portraitDown;
         });
}

bool keepsItsSize(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr) return false;
  return (gdk_window_get_state(gdk) &
          (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)) != 0;
}

}  // namespace

WindowOrientation::WindowOrientation(std::function<GtkWindow*()> window)
    : window_(std::move(window)) {}

async::Task<void> WindowOrientation::setPreferredOrientations(
    std::vector<DeviceOrientation> orientations) {
  preferred_ = std::move(orientations);
  GtkWindow* window = window_ ? window_() : nullptr;
  if (window == nullptr) co_return;

  if (allowsUpright(preferred_)) {
    // Restores only a window that was turned and is not maximised, full-screen or tiled; the saved
    // size is cleared either way.
    if (uprightWidth_ > 0 && !keepsItsSize(window))
      gtk_window_resize(window, uprightWidth_, uprightHeight_);
    uprightWidth_ = uprightHeight_ = 0;
    co_return;
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  // A window already wide, for example 800×400, stays as it is and no size is saved, so allowing
  // upright later will not resize it.
  if (height <= width || keepsItsSize(window)) co_return;
  uprightWidth_ = width;
  uprightHeight_ = height;
  // For example, a 400×800 window has 400×800 saved and becomes 800×400.
  gtk_window_resize(window, height, width);
}

ScreenOrientation& fixedOrientation() {
  static NoOrientation none;
  return none;
}

}  // namespace pennalo::platform
