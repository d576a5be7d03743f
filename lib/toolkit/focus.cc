/*
 * Tracks widgets weakly, finds and clears a window's focus, keeps the focus indicator drawn, and
 * chains Enter through form fields.
 */
#include "toolkit/focus.h"

#include <glibmm/wrap.h>

#include "toolkit/error_boundary.h"

namespace pennalo::toolkit {

// GObject sets widget_ to null when the widget is finalized, so get() then returns null; the old
// registration is dropped first so the old object never writes into this ref.
void WidgetRef::reset(Gtk::Widget* widget) {
  if (widget_)
    g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
  widget_ = widget ? widget->gobj() : nullptr;
  if (widget_) g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
}

Gtk::Widget* WidgetRef::get() const { return widget_ ? Glib::wrap(widget_) : nullptr; }

Gtk::Widget* windowFocus(Gtk::Widget& widget) {
  // The cast is null when the toplevel is not a Gtk::Window, and get_is_toplevel() is false for a
  // widget not yet in a window.
  auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
  if (window == nullptr || !window->get_is_toplevel()) return nullptr;
  return window->get_focus();
}

bool isInside(const Gtk::Widget* widget, const Gtk::Widget& region) {
  if (widget == nullptr) return false;
  return widget == &region || gtk_widget_is_ancestor(const_cast<GtkWidget*>(widget->gobj()),
                                                     const_cast<GtkWidget*>(region.gobj()));
}

void clearFocus(Gtk::Widget& widget) {
  auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
  if (window != nullptr && window->get_is_toplevel()) window->unset_focus();
}

sigc::connection keepFocusVisible(Gtk::Window& window) {
  window.set_focus_visible(true);
  // GTK hides the indicator again after pointer use; a keyboard user must
  // still see where the next key goes.
  return window.property_focus_visible().signal_changed().connect([&window] {
    if (!window.get_focus_visible()) window.set_focus_visible(true);
  });
}

// With fields a, b and c, Enter in a focuses b, Enter in b focuses c, and Enter in c runs
// onSubmit; an empty list connects nothing.
void submitOnEnter(std::vector<Gtk::Entry*> fields, std::function<void()> onSubmit) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Gtk::Entry* field = fields[i];
    if (i + 1 < fields.size()) {
      Gtk::Entry* next = fields[i + 1];
      field->signal_activate().connect([next] { next->grab_focus(); });
    } else {
      field->signal_activate().connect(guarded(onSubmit));
    }
  }
}

}  // namespace pennalo::toolkit
