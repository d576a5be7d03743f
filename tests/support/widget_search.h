// Finding what a UI test looks at in a widget tree: the texts it shows, a
// control by its accessible name, controls without one, widgets by type.
// Only visible widgets count for texts and names; `all` sees every widget.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/widget.h>

#include <string>
#include <vector>

namespace pennalo::testing {

// Every label text below `widget`, in tree order.
std::vector<std::string> visibleTexts(Gtk::Widget& widget);
// Whether one of the texts contains `part`.
bool showsText(Gtk::Widget& widget, const std::string& part);
// The first button below `widget` whose accessible name is `name`.
Gtk::Button* findButton(Gtk::Widget& widget, const std::string& name);
// Controls (buttons, entries, check boxes) below `widget` without an
// accessible name.
std::vector<std::string> unnamedControls(Gtk::Widget& widget);

// Every widget of type T at or below `root`, shown or not, in tree order.
template <class T>
std::vector<T*> all(Gtk::Widget& root) {
  std::vector<T*> out;
  if (auto* t = dynamic_cast<T*>(&root)) out.push_back(t);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : container->get_children())
      for (T* found : all<T>(*child)) out.push_back(found);
  return out;
}

}  // namespace pennalo::testing
