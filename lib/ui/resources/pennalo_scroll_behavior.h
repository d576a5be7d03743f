// PennaloScrollBehavior: every scrollable list and tab view can be dragged
// with any pointing device — touch, mouse, stylus and trackpad — not only
// with touch, as GTK does by itself.
//
// install() makes this app-wide: every GtkScrolledWindow and GtkNotebook
// realized from then on gets a drag gesture. A press that starts on an
// editable text, a slider or a scale keeps its own meaning; a drag that
// moves the content further than a few pixels cancels the press of the
// button below it (so dragging a list never clicks an entry). A scrolled
// window without an accessible name of its own gets kScrollAreaName: it can
// take the keyboard focus, and every focus stop has a German name.
#pragma once

#include <gtk/gtk.h>

namespace pennalo {

class PennaloScrollBehavior {
 public:
  // The devices that drag scrollable content.
  static constexpr GdkInputSource dragDevices[] = {GDK_SOURCE_TOUCHSCREEN, GDK_SOURCE_MOUSE,
                                                   GDK_SOURCE_PEN, GDK_SOURCE_TOUCHPAD};

  static constexpr const char* kScrollAreaName = "Scrollbarer Bereich";

  // Idempotent; call on the main thread after gtk_init.
  static void install();

  // Attaches the behaviour to one widget (done by install() for all).
  static void apply(GtkScrolledWindow* scrolled);
  static void apply(GtkNotebook* notebook);
};

}  // namespace pennalo
