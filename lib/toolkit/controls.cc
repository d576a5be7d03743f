/*
 * Factories for managed GTK controls. Each one builds a widget and adds theme style classes.
 * Buttons also get an accessible name and connect their click through guarded, so the handler runs
 * inside the error boundary. labelledButton is the shared path for raisedButton and textButton;
 * textButton only adds flat relief.
 */
#include "toolkit/controls.h"

#include <atkmm/object.h>
#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "toolkit/error_boundary.h"

namespace pennalo::toolkit {

namespace {

// The label wraps and centres its lines, so a long button text makes the button taller rather than
// wider.
Gtk::Button* labelledButton(const std::string& label, const char* styleClass,
                            std::function<void()> onPressed) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_line_wrap(true);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  button->add(*text);
  button->get_style_context()->add_class(styleClass);
  setAccessibleName(*button, label);
  button->signal_clicked().connect(guarded(std::move(onPressed)));
  return button;
}

}  // namespace

void setAccessibleName(Gtk::Widget& widget, const std::string& name,
                       const std::string& description) {
  auto accessible = widget.get_accessible();
  // Widgets without an accessible object are left alone. An empty description leaves any existing
  // description in place.
  if (!accessible) return;
  accessible->set_name(name);
  if (!description.empty()) accessible->set_description(description);
}

Gtk::Label* label(const std::string& text, std::initializer_list<const char*> classes) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  for (const char* c : classes) label->get_style_context()->add_class(c);
  return label;
}

Gtk::Widget* leadingIcon(const std::string& iconName, int pixelSize, int width) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  // The icon size constant only picks the icon lookup; set_pixel_size then sets the size actually
  // shown.
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->set_pixel_size(pixelSize);
  icon->set_halign(Gtk::ALIGN_START);
  icon->get_style_context()->add_class("text-white");
  auto* leading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  // The box's width request reserves a fixed leading column, so text after icons of different
  // sizes lines up across rows.
  leading->set_size_request(width, -1);
  leading->pack_start(*icon, Gtk::PACK_SHRINK);
  return leading;
}

Gtk::Label* paragraph(const std::string& text, std::initializer_list<const char*> classes,
                      int maxWidthChars) {
  auto* paragraph = label(text, classes);
  paragraph->set_line_wrap(true);
  paragraph->set_justify(Gtk::JUSTIFY_CENTER);
  // A value of 0 or below leaves the label's maximum width unset.
  if (maxWidthChars > 0) paragraph->set_max_width_chars(maxWidthChars);
  return paragraph;
}

Gtk::Button* raisedButton(const std::string& label, std::function<void()> onPressed) {
  return labelledButton(label, "raised-button", std::move(onPressed));
}

Gtk::Button* textButton(const std::string& label, std::function<void()> onPressed) {
  auto* button = labelledButton(label, "text-button", std::move(onPressed));
  button->set_relief(Gtk::RELIEF_NONE);
  return button;
}

Gtk::Button* iconButton(const std::string& iconName, const std::string& accessibleName,
                        std::function<void()> onPressed, int pixelSize) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(pixelSize);
  button->add(*image);
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("icon-button");
  // The tooltip repeats the accessible name because the button shows no text.
  button->set_tooltip_text(accessibleName);
  setAccessibleName(*button, accessibleName);
  button->signal_clicked().connect(guarded(std::move(onPressed)));
  return button;
}

Gtk::Button* linkButton(const std::string& text, std::function<void()> onPressed) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("link-button");
  auto* label = Gtk::make_managed<Gtk::Label>();
  // Escaping stops characters such as < and & in the text from being read as Pango markup inside
  // the underline tags.
  label->set_markup("<u>" + Glib::Markup::escape_text(text) + "</u>");
  label->get_style_context()->add_class("link");
  button->add(*label);
  setAccessibleName(*button, text);
  button->signal_clicked().connect(guarded(std::move(onPressed)));
  return button;
}

}  // namespace pennalo::toolkit
