/*
 * Maps key presses to the app's shortcut actions, runs them against the window or the navigator's
 * current page, and builds the GtkShortcutsWindow that lists them. installShortcuts connects a key
 * handler that passes each press through shortcutFor and then runShortcut. Page actions go through
 * pageShortcut, which declines while a dialog is open and asks the current page only if it derives
 * from ShortcutTarget. The shortcuts window is built once from XML generated out of
 * shortcutGroups. It is kept in a file-level pointer that its destroy handler clears, and is
 * presented again on later requests.
 */
#include "toolkit/shortcuts.h"

#include <glibmm/markup.h>
#include <gtk/gtk.h>

#include <memory>
#include <stdexcept>

#include "toolkit/error_boundary.h"
#include "toolkit/navigator.h"

namespace pennalo::toolkit {

namespace {

// The open shortcuts window (a GTK toplevel; GTK holds it until destroyed).
GtkWidget* openWindow = nullptr;

std::string builderXml() {
  // Every text from shortcutGroups is escaped before it goes into the XML; the window and section
  // titles are fixed.
  auto esc = [](const std::string& text) { return Glib::Markup::escape_text(text).raw(); };
  std::string xml =
      "<interface><object class=\"GtkShortcutsWindow\" id=\"window\">"
      "<property name=\"modal\">1</property>"
      "<property name=\"title\">Tastenkürzel</property>"
      "<child><object class=\"GtkShortcutsSection\">"
      "<property name=\"visible\">1</property>"
      "<property name=\"section-name\">pennalo</property>"
      "<property name=\"title\">Pennalo</property>";
  for (const ShortcutGroup& group : shortcutGroups()) {
    xml +=
        "<child><object class=\"GtkShortcutsGroup\"><property name=\"visible\">1</property>"
        "<property name=\"title\">" +
        esc(group.title) + "</property>";
    for (const ShortcutEntry& entry : group.entries) {
      xml +=
          "<child><object class=\"GtkShortcutsShortcut\"><property name=\"visible\">1</property>"
          "<property name=\"accelerator\">" +
          esc(entry.accelerators) + "</property><property name=\"title\">" + esc(entry.title) +
          "</property></object></child>";
    }
    xml += "</object></child>";
  }
  xml += "</object></child></object></interface>";
  return xml;
}

// One helper serves the refresh, drawer and day actions through a function pointer and its
// argument. It returns false, letting the key go on, when a dialog is open, the page is no
// ShortcutTarget, or the page declines.
bool pageShortcut(Navigator& navigator, bool (*run)(ShortcutTarget&, int), int arg) {
  if (navigator.openDialogCount() > 0) return false;
  auto* target = dynamic_cast<ShortcutTarget*>(navigator.currentPage());
  if (target == nullptr) return false;
  bool used = false;
  guard([&] { used = run(*target, arg); });
  return used;
}

}  // namespace

const std::vector<ShortcutGroup>& shortcutGroups() {
  // Built once, on the first call.
  static const std::vector<ShortcutGroup> groups = {
      {"Allgemein",
       {
           {"F5 <Primary>r", "Aktualisieren"},
           {"<Alt>Left Escape", "Zurück"},
           {"F10 <Primary>m", "Menü öffnen oder schließen"},
           {"<Primary>question", "Tastenkürzel anzeigen"},
           {"<Primary>q", "Pennalo beenden"},
       }},
      {"Stundenplan und Vertretungsplan",
       {
           {"<Primary>Page_Up", "Vorheriger Tag"},
           {"<Primary>Page_Down", "Nächster Tag"},
       }},
  };
  return groups;
}

ShortcutAction shortcutFor(guint keyval, GdkModifierType state) {
  // Only the default modifier bits count, so lock keys are ignored. ctrl means Control alone:
  // Ctrl+Shift+R is not a refresh.
  const guint mods = state & gtk_accelerator_get_default_mod_mask();
  const bool ctrl = mods == GDK_CONTROL_MASK;
  // "?" needs Shift on most layouts; Ctrl+Shift+/ gives it as well.
  if ((mods & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK &&
      (keyval == GDK_KEY_question || (keyval == GDK_KEY_slash && (mods & GDK_SHIFT_MASK))))
    return ShortcutAction::showShortcuts;
  if (mods == 0 && keyval == GDK_KEY_F5) return ShortcutAction::refresh;
  if (mods == 0 && keyval == GDK_KEY_F10) return ShortcutAction::drawer;
  // F5 and F10 need no modifier; every other shortcut needs exactly Ctrl.
  if (!ctrl) return ShortcutAction::none;
  // Lowercasing lets an upper-case R, as Caps Lock delivers it, still match.
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_r:
      return ShortcutAction::refresh;
    case GDK_KEY_m:
      return ShortcutAction::drawer;
    case GDK_KEY_q:
      return ShortcutAction::quit;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return ShortcutAction::previousDay;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return ShortcutAction::nextDay;
    default:
      return ShortcutAction::none;
  }
}

bool runShortcut(ShortcutAction action, Gtk::Window& window, Navigator& navigator) {
  // Quit and the shortcuts window act even with a dialog open; only page actions are refused then.
  switch (action) {
    case ShortcutAction::none:
      return false;
    case ShortcutAction::showShortcuts:
      showShortcutsWindow(window);
      return true;
    case ShortcutAction::quit:
      // As the window's close button: the application ends with its window.
      window.close();
      return true;
    case ShortcutAction::refresh:
      return pageShortcut(
          navigator, [](ShortcutTarget& t, int) { return t.refresh(); }, 0);
    case ShortcutAction::drawer:
      return pageShortcut(
          navigator, [](ShortcutTarget& t, int) { return t.toggleDrawer(); }, 0);
    case ShortcutAction::previousDay:
      return pageShortcut(
          navigator, [](ShortcutTarget& t, int step) { return t.switchDay(step); }, -1);
    case ShortcutAction::nextDay:
      return pageShortcut(
          navigator, [](ShortcutTarget& t, int step) { return t.switchDay(step); }, 1);
  }
  // Reached only for a value outside the enum's members.
  return false;
}

sigc::connection installShortcuts(Gtk::Window& window, Navigator& navigator) {
  // Connected before the default handler, so a press the handler uses never reaches the focused
  // control; false passes it on.
  return window.signal_key_press_event().connect(
      [&window, &navigator](GdkEventKey* event) {
        ShortcutAction action =
            shortcutFor(event->keyval, static_cast<GdkModifierType>(event->state));
        if (action == ShortcutAction::none) return false;
        bool used = false;
        guard([&] { used = runShortcut(action, window, navigator); });
        return used;
      },
      false);
}

Gtk::Window& showShortcutsWindow(Gtk::Window& parent) {
  // Built on the first request, or again after the previous window was destroyed.
  if (openWindow == nullptr) {
    GtkBuilder* builder = gtk_builder_new();
    GError* error = nullptr;
    std::string xml = builderXml();
    if (!gtk_builder_add_from_string(builder, xml.c_str(), -1, &error)) {
      std::string message = error ? error->message : "unknown";
      g_clear_error(&error);
      // The builder is freed before throwing, so a failed build leaves nothing behind.
      g_object_unref(builder);
      throw std::runtime_error("shortcuts window: " + message);
    }
    openWindow = GTK_WIDGET(gtk_builder_get_object(builder, "window"));
    // The builder's reference goes with the builder; GTK keeps toplevels.
    g_object_unref(builder);
    // Clearing the pointer on destroy makes the next request build a fresh window.
    g_signal_connect(openWindow, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer) { openWindow = nullptr; }), nullptr);
    atk_object_set_name(gtk_widget_get_accessible(openWindow), "Tastenkürzel");
  }
  // Set on every call, so the window stays over whichever parent asked last.
  gtk_window_set_transient_for(GTK_WINDOW(openWindow), parent.gobj());
  gtk_window_present(GTK_WINDOW(openWindow));
  return *Glib::wrap(GTK_WINDOW(openWindow));
}

Gtk::Window* shortcutsWindow() { return openWindow ? Glib::wrap(GTK_WINDOW(openWindow)) : nullptr; }

}  // namespace pennalo::toolkit
