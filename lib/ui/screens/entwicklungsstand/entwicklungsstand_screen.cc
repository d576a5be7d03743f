/*
 * Builds a static page: an app bar on top and, below it, a top-aligned form column of at most 600
 * pixels holding an info box, a heading and one wrapped label per entry of features(). Nothing is
 * loaded and nothing changes after construction.
 */
#include "ui/screens/entwicklungsstand/entwicklungsstand_screen.h"

#include <gtkmm/label.h>

#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/form_page.h"
#include "toolkit/navigator.h"
#include "ui/widgets/info_widget.h"

namespace pennalo {

namespace {
constexpr int kMaxWidth = 600;
}  // namespace

const std::vector<std::string>& EntwicklungsstandScreen::features() {
  // Function-local static: built once and returned by reference; the order here is the order
  // shown.
  static const std::vector<std::string> list = {
      "🛠️ Klausurenplan für Oberstufe",
      "🛠️ Hausaufgaben",
      "✅ Moodle Dateien downloader",
      "✅ Hintergrundprüfung von Vertretung",
      "✅ Vertretungsplan Filter (Nur Oberstufe)",
      "✅ Stundenplan sync mit Vertretungsplan",
      "✅ Offline Unterstützung",
      "✅ Webunterstützung",
      "✅ Stundenplan PDF",
  };
  return list;
}

EntwicklungsstandScreen::EntwicklungsstandScreen() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("entwicklungsstand-screen");
  pack_start(*Gtk::make_managed<toolkit::AppBar>("Entwicklungsstand"), Gtk::PACK_SHRINK);

  toolkit::FormPageLayout layout;
  layout.maxWidth = kMaxWidth;
  // 8 pixels between the column's children; the heading adds its own 20 above.
  layout.spacing = 8;
  auto* page = Gtk::make_managed<toolkit::FormPage>(layout, toolkit::FormPageAlign::top);
  Gtk::Box& column = page->column();
  column.pack_start(*Gtk::make_managed<InfoWidget>(kInfo, 64, 24), Gtk::PACK_SHRINK);
  auto* heading = toolkit::label("Kommende Features", {"headline-medium"});
  heading->set_xalign(0);
  heading->set_margin_top(20);
  column.pack_start(*heading, Gtk::PACK_SHRINK);
  for (const auto& feature : features()) {
    auto* line = toolkit::label(feature, {"label-medium"});
    line->set_xalign(0);
    line->set_line_wrap(true);
    // Word breaks first, single characters when one word is wider than the line, so a long entry
    // stays inside the 600-pixel column.
    line->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    column.pack_start(*line, Gtk::PACK_SHRINK);
  }
  toolkit::setAccessibleName(*page, "Entwicklungsstand");
  // The form page takes all height left under the app bar.
  pack_start(*page, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

toolkit::Page makeEntwicklungsstandScreen() { return toolkit::makePage<EntwicklungsstandScreen>(); }

}  // namespace pennalo
