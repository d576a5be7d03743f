// Key presses and the mouse's back button for UI tests: each goes through
// GTK's own event dispatch (gtk_main_do_event) as one press and one release
// on the window's GDK window, so key bindings (Tab, Shift+Tab, Enter,
// Escape) and the focused control see it as they see a real key.
// Header-only: include it from test targets that link GTK.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <stdexcept>

#include "isolated_environment.h"

namespace pennalo::testing {

inline void sendKey(GdkWindow* window, GdkEventType type, guint keyval, GdkModifierType state) {
  GdkEvent* event = gdk_event_new(type);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = state;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)),
                                        keyval, &keys, &count) &&
      count > 0) {
    event->key.hardware_keycode = guint16(keys[0].keycode);
    event->key.group = guint8(keys[0].group);
  }
  g_free(keys);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Presses and releases `keyval` (with `state` held) in the window of `widget`.
inline void pressKey(Gtk::Widget& widget, guint keyval,
                     GdkModifierType state = GdkModifierType(0)) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget.gobj());
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (window == nullptr) throw std::logic_error("pressKey: the widget has no window yet");
  sendKey(window, GDK_KEY_PRESS, keyval, state);
  sendKey(window, GDK_KEY_RELEASE, keyval, state);
}

// Presses and releases the mouse's back button (button 8) at the middle of
// the window of `widget`.
inline void pressBackButton(Gtk::Widget& widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget.gobj());
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (window == nullptr) throw std::logic_error("pressBackButton: the widget has no window yet");
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = 8;
    event->button.x = gtk_widget_get_allocated_width(toplevel) / 2.0;
    event->button.y = gtk_widget_get_allocated_height(toplevel) / 2.0;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Gives the window of `widget` the X input focus and waits until GTK counts
// it as active: only then does the focused control hold the focus (GTK's
// "has-focus"), and Tab moves on from it instead of taking it again.
// Without a window manager the X server hands the focus over directly.
inline void activateWindow(Gtk::Widget& widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget.gobj());
  gtk_window_present(GTK_WINDOW(toplevel));
  runLoopUntil([toplevel] { return gtk_window_is_active(GTK_WINDOW(toplevel)); });
}

inline void pressTab(Gtk::Widget& widget) { pressKey(widget, GDK_KEY_Tab); }
inline void pressShiftTab(Gtk::Widget& widget) {
  pressKey(widget, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
}

}  // namespace pennalo::testing
