#include <gtkmm/cssprovider.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include "ui/resources/theme_manager.h"

namespace pennalo {

void applyTheme(const ThemeData& theme) {
  static Glib::RefPtr<Gtk::CssProvider> installed;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  // Setting the variant, even to the value it has, makes GTK parse its
  // whole theme again; the launcher usually chose it already.
  if (auto settings = Gtk::Settings::get_default();
      settings && settings->property_gtk_application_prefer_dark_theme().get_value() != theme.dark)
    settings->property_gtk_application_prefer_dark_theme() = theme.dark;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(theme.css());
  if (installed) Gtk::StyleContext::remove_provider_for_screen(screen, installed);
  // Above the GTK theme, below user style sheets.
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  installed = provider;
}

}  // namespace pennalo
