// The app library's entry, called by the engine view.
#include <gtkmm.h>

#include "pennalo_engine/pennalo_engine.h"

extern "C" {

G_MODULE_EXPORT void pennalo_app_entry(PennaloView* view) {
  Gtk::Main::init_gtkmm_internals();
  auto* label = Gtk::make_managed<Gtk::Label>("Pennalo");
  pennalo_view_set_root_widget(view, GTK_WIDGET(label->gobj()));
}

G_MODULE_EXPORT void pennalo_app_shutdown() {}
}
