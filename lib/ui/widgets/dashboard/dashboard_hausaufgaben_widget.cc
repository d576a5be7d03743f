/*
 * Builds a fixed homework card: a header whose button starts the work-in-progress dialog without
 * awaiting it, above a 50-high box with centred grey placeholder text. No data source is read.
 */
#include "ui/widgets/dashboard/dashboard_hausaufgaben_widget.h"

#include "async/task.h"
#include "ui/fragments/navbar_fragment.h"

namespace pennalo {

DashboardHausaufgabenWidget::DashboardHausaufgabenWidget()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      header_("Deine Aufgis",
              [] { async::startWithoutWaiting(NavbarFragment::showWorkInProgressDialog()); }),
      empty_(Gtk::ORIENTATION_VERTICAL),
      emptyText_("Keine Aufgis gefunden") {
  get_style_context()->add_class("dashboard-hausaufgaben");
  pack_start(header_, Gtk::PACK_SHRINK);
  // -1 leaves the width natural; only the height is fixed.
  empty_.set_size_request(-1, 50);
  emptyText_.get_style_context()->add_class("label-medium");
  emptyText_.get_style_context()->add_class("font-inter-medium");
  emptyText_.get_style_context()->add_class("text-grey");
  empty_.set_center_widget(emptyText_);
  pack_start(empty_, Gtk::PACK_SHRINK);
  show_all_children();
}

}  // namespace pennalo
