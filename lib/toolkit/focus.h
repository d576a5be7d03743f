// Keyboard focus for every screen: what the navigator, the dialogs and the
// forms share.
//
// The rules the toolkit keeps (screens get them without code of their own):
//  - Tab / Shift+Tab walk the controls of the current page in reading order
//    (top to bottom, then left to right); while a dialog is open, only the
//    dialog's controls, round and round (Navigator::on_focus);
//  - a pushed page gets the focus at its first control when the focus was on
//    the page it covers, and a popped page gives it back to the control
//    that had it (the page stack remembers it);
//  - a dialog takes the focus at its first control once it is shown, and
//    gives it back to the control that had it when it closes;
//  - the window always draws the focus (keepFocusVisible).
// Forms add one line: submitOnEnter().
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/entry.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>
#include <vector>

namespace pennalo::toolkit {

// A weak reference to a widget: get() is null once the widget is gone.
class WidgetRef {
 public:
  WidgetRef() = default;
  explicit WidgetRef(Gtk::Widget* widget) { reset(widget); }
  ~WidgetRef() { reset(nullptr); }
  WidgetRef(const WidgetRef&) = delete;
  WidgetRef& operator=(const WidgetRef&) = delete;

  void reset(Gtk::Widget* widget);
  Gtk::Widget* get() const;

 private:
  GtkWidget* widget_ = nullptr;
};

// The widget with the keyboard focus in `widget`'s window, or null.
Gtk::Widget* windowFocus(Gtk::Widget& widget);

// Whether `widget` is `region` or lies inside it.
bool isInside(const Gtk::Widget* widget, const Gtk::Widget& region);

// Takes the keyboard focus away from every control of `widget`'s window, so
// that keys reach no control until the focus is placed again.
void clearFocus(Gtk::Widget& widget);

// Keeps the window's focus indicator drawn from the first frame on, not only
// after the first key press, and whatever GTK decides later.
// The connection keeps it so; disconnect it when the window is left.
sigc::connection keepFocusVisible(Gtk::Window& window);

// Enter in a field moves the focus to the next field; Enter in the last
// field runs `onSubmit` (inside the error boundary). `onSubmit` decides
// whether the form can be sent (a disabled button: nothing happens).
void submitOnEnter(std::vector<Gtk::Entry*> fields, std::function<void()> onSubmit);

}  // namespace pennalo::toolkit
