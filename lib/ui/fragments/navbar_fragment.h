// NavbarFragment: the dashboard's navigation drawer, a column 260 wide.
//
// From top to bottom: a centred title row (the mascot at 56 × 56, not
// loading, and "Pennalo" in the large headline style, "Inter-Bold"), then
// the entries below. Single entries are rows with a leading icon and the
// label (medium label style, "Inter-Medium"), indented 18 pixels; groups
// are rows with the title ("Inter-Bold") and a white expand arrow that show
// their sub-entries when expanded.
//
//   KoGy ▸ Intranet, Website          the two web pages, in the system browser
//   Termine ▸ Termine, Ferien, Klassenarbeiten
//   Moodle, Aufgis, Vertretungsplan, Stundenplan, Account, Über,
//   Einstellungen, Entwicklungsstand
//
// Route entries push their route on top of the dashboard (the drawer stays
// open) when the app has a screen for it (Navigator::canOpen), and show the
// work-in-progress dialog until then; "Aufgis" only shows that dialog; the web entries
// hand their address to the URL platform layer without waiting, and a
// failure there shows nothing. Every row is a button whose accessible name
// is its label.
//
// Needs the root view (navigator) and, for the web entries, the app's URL
// launcher (a service of the root view).
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/revealer.h>

#include <functional>
#include <string>
#include <vector>

#include "async/task.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {

class NavbarFragment : public Gtk::Box {
 public:
  static constexpr int kWidth = 260;
  static constexpr int kIndent = 18;

  // The addresses of the two web entries (build settings).
  static std::string intranetUrl();
  static std::string websiteUrl();

  NavbarFragment();
  ~NavbarFragment() override;

  // Shows the modal work-in-progress dialog (title "👷👩🏭🛠️", the two
  // texts, one button "👍"; a tap outside closes it too) on the root view's
  // navigator. Completes when it has been dismissed.
  static async::Task<void> showWorkInProgressDialog();

  // The row labelled `label` (an entry or a group title); nullptr if none.
  Gtk::Button* row(const std::string& label) const;
  // Whether the group titled `title` shows its sub-entries.
  bool isExpanded(const std::string& title) const;
  // The mascot of the title row.
  PennaloIconWidget& mascot() const { return *mascot_; }

 private:
  struct Group {
    std::string title;
    Gtk::Button* header;
    Gtk::Revealer* revealer;
  };

  Gtk::Button* entryRow(const std::string& label, const std::string& iconName,
                        std::function<void()> action);
  Gtk::Widget* groupRow(const std::string& title, std::vector<Gtk::Button*> entries);

  std::vector<std::pair<std::string, Gtk::Button*>> rows_;
  std::vector<Group> groups_;
  PennaloIconWidget* mascot_ = nullptr;
};

}  // namespace pennalo
