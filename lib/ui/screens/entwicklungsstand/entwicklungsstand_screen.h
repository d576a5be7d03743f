// EntwicklungsstandScreen, the route "/entwicklungsstand": title bar
// "Entwicklungsstand" over a scrollable column — an InfoWidget saying that
// this major version is still being developed, a gap of 20, the heading
// "Kommende Features" and the fixed feature list (features()), one line
// each, left-aligned; 🛠️ marks work in progress, ✅ a finished feature.
// Static: nothing is loaded and nothing reacts to taps.
#pragma once

#include <gtkmm/box.h>

#include <string>
#include <vector>

#include "toolkit/route.h"

namespace pennalo {

class EntwicklungsstandScreen : public Gtk::Box {
 public:
  static constexpr const char* kInfo =
      "Pennalo V4 befindet sich derzeit noch in Entwicklung und wird fortlaufend aktualisiert.";

  EntwicklungsstandScreen();

  static const std::vector<std::string>& features();
};

// The page of the route "/entwicklungsstand".
toolkit::Page makeEntwicklungsstandScreen();

}  // namespace pennalo
