// DashboardHausaufgabenWidget: the homework card, a placeholder until the
// homework feature exists. The heading "Deine Aufgis" (DashboardHeaderWidget)
// whose button shows the work-in-progress dialog, and a box 50 high with
// the centred grey text "Keine Aufgis gefunden". It never shows data.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "ui/widgets/dashboard_header_widget.h"

namespace pennalo {

class DashboardHausaufgabenWidget : public Gtk::Box {
 public:
  DashboardHausaufgabenWidget();

  DashboardHeaderWidget& header() { return header_; }

 private:
  DashboardHeaderWidget header_;
  Gtk::Box empty_;
  Gtk::Label emptyText_;
};

}  // namespace pennalo
