// Small factories for the app's controls. Every control gets an accessible
// German name (screen readers and the AT-SPI tests find controls by it) and
// its handler runs inside the error boundary. All widgets are managed: the
// container they are added to owns them.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace pennalo::toolkit {

// Sets the accessible name (and, when given, the description) of a widget.
void setAccessibleName(Gtk::Widget& widget, const std::string& name,
                       const std::string& description = {});

// A label carrying the theme's style classes (e.g. {"label-medium",
// "font-inter-bold"}); one line, natural width.
Gtk::Label* label(const std::string& text, std::initializer_list<const char*> classes = {});

// A label for running text: wraps at words, lines centred, at most
// `maxWidthChars` characters wide (-1: as wide as it is given).
Gtk::Label* paragraph(const std::string& text, std::initializer_list<const char*> classes,
                      int maxWidthChars = -1);

// The leading part of a list row: a white icon from the icon theme,
// `pixelSize` large, at the start of a box `width` wide.
Gtk::Widget* leadingIcon(const std::string& iconName, int pixelSize, int width);

// A filled button in the theme's accent colour (style class "raised-button").
Gtk::Button* raisedButton(const std::string& label, std::function<void()> onPressed);

// A flat button with white text (style class "text-button").
Gtk::Button* textButton(const std::string& label, std::function<void()> onPressed);

// A flat button showing only a symbolic icon from the icon theme. The
// accessible name is required because there is no visible text.
Gtk::Button* iconButton(const std::string& iconName, const std::string& accessibleName,
                        std::function<void()> onPressed, int pixelSize = 24);

// An underlined text in the theme's link colour (the tertiary colour) that
// acts as a button; its accessible name is the text.
Gtk::Button* linkButton(const std::string& text, std::function<void()> onPressed);

}  // namespace pennalo::toolkit
