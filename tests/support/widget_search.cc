/*
 * Walks a widget tree depth first, going only into visible children, to collect label texts, find
 * a button by accessible name and list buttons and entries without one. The widget passed in is
 * itself visited whether it is visible or not.
 */
#include "widget_search.h"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>

namespace pennalo::testing {
namespace {

// Parents are visited before their children, which gives tree order.
template <class F>
void walkVisible(Gtk::Widget& widget, const F& visit) {
  visit(widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (auto* child : container->get_children())
      if (child->get_visible()) walkVisible(*child, visit);
}

}  // namespace

std::vector<std::string> visibleTexts(Gtk::Widget& widget) {
  std::vector<std::string> texts;
  walkVisible(widget, [&](Gtk::Widget& w) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&w)) texts.push_back(label->get_text());
  });
  return texts;
}

bool showsText(Gtk::Widget& widget, const std::string& part) {
  for (const auto& text : visibleTexts(widget))
    if (text.find(part) != std::string::npos) return true;
  return false;
}

Gtk::Button* findButton(Gtk::Widget& widget, const std::string& name) {
  Gtk::Button* found = nullptr;
  walkVisible(widget, [&](Gtk::Widget& w) {
    auto* button = dynamic_cast<Gtk::Button*>(&w);
    // The walk goes on after a match, but !found keeps the first button.
    if (!found && button && button->get_accessible() &&
        button->get_accessible()->get_name() == name)
      found = button;
  });
  return found;
}

std::vector<std::string> unnamedControls(Gtk::Widget& widget) {
  std::vector<std::string> unnamed;
  walkVisible(widget, [&](Gtk::Widget& w) {
    // Check buttons count too, since gtkmm derives them from Gtk::Button.
    bool control = dynamic_cast<Gtk::Button*>(&w) || dynamic_cast<Gtk::Entry*>(&w);
    if (!control) return;
    auto accessible = w.get_accessible();
    if (!accessible || accessible->get_name().empty())
      unnamed.push_back(G_OBJECT_TYPE_NAME(w.gobj()));
  });
  return unnamed;
}

}  // namespace pennalo::testing
