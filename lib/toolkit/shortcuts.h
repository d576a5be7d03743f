// The app's keyboard shortcuts, handled in one place for every screen.
//
//   F5, Ctrl+R              the current page's refresh
//   Alt+Left, Escape        back (the root view's back action)
//   F10, Ctrl+M             open or close the navigation drawer
//   Ctrl+PageUp/PageDown    the previous / next day tab
//   Ctrl+Q                  quit (closes the window)
//   Ctrl+?                  the shortcuts window (GtkShortcutsWindow)
//
// Screens do not read keys for these: a page offers what it can do by
// deriving from ShortcutTarget, and the handler asks the navigator's current
// page. While a dialog is open only Ctrl+Q and Ctrl+? act. The keys are
// taken before the focused control sees them (no control of the app uses
// them); back stays with the root view, which lets focused controls go first.
#pragma once

#include <gdk/gdk.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

namespace pennalo::toolkit {

class Navigator;

// What a page can do for the shortcuts. Each returns whether it acted; the
// defaults do nothing.
class ShortcutTarget {
 public:
  virtual ~ShortcutTarget() = default;
  // F5 / Ctrl+R: loads the page's data anew.
  virtual bool refresh() { return false; }
  // Ctrl+PageUp (-1) / Ctrl+PageDown (+1): the neighbouring day.
  virtual bool switchDay(int step) {
    (void)step;
    return false;
  }
  // F10 / Ctrl+M: opens the navigation drawer, or closes it.
  virtual bool toggleDrawer() { return false; }
};

// One line of the shortcuts window: GTK accelerators (space-separated) and
// the German description.
struct ShortcutEntry {
  std::string accelerators;
  std::string title;
};
struct ShortcutGroup {
  std::string title;
  std::vector<ShortcutEntry> entries;
};

// The shortcuts as the shortcuts window lists them.
const std::vector<ShortcutGroup>& shortcutGroups();

// What a key press means (none: not a shortcut of the app).
enum class ShortcutAction { none, refresh, drawer, previousDay, nextDay, quit, showShortcuts };
ShortcutAction shortcutFor(guint keyval, GdkModifierType state);

// Handles the shortcuts in `window` for the pages of `navigator`; both must
// outlive the connection. Disconnect it when the window is left.
sigc::connection installShortcuts(Gtk::Window& window, Navigator& navigator);

// Runs `action` as the handler does; returns whether it was used.
bool runShortcut(ShortcutAction action, Gtk::Window& window, Navigator& navigator);

// Opens the shortcuts window over `parent` (one at a time: a second request
// presents the open one). Closed with Escape or its close button.
Gtk::Window& showShortcutsWindow(Gtk::Window& parent);
// The open shortcuts window, or null.
Gtk::Window* shortcutsWindow();

}  // namespace pennalo::toolkit
